#pragma once
// The particle dynamics: the motion models an emitter (spray, weather)
// attaches to the particles it creates, and the standard prototypes the
// manager keeps under small numbers.
//
// An emitter fetches a prototype (FXManager::GetDynamics), writes the next
// particle's start position, velocity, drag, anchor and length into it and
// creates the child with it; the manager keeps a Clone in the child's entry
// and Steps it before the child's own Update. The prototype's per-particle
// fields are scratch values between two creations.
//
// Every moving model damps its velocity once per step by FXDragFactor.
// Newton particles end above a speed of 600 or beyond 2000 from the world
// origin; weather particles above a speed of 200, beyond 2000 or below a
// height of -150. Accessors ignore values out of their range.
//
// The gravity, wind and weather force vectors are shared by every particle
// of the process; nothing in the program replaces them but tests may.
//
// Main thread only.
#include "Cross/FX/FXHandle.h"
#include "Cross/FX/FXManager.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <memory>

class FXCollisionSurf;

// ---- shared forces ----------------------------------------------------------

// (0, -58.86, 0) until replaced.
const Math::Vector3f& FXGetGravity();
void FXSetGravity(const Math::Vector3f& gravity);
// (0, 0, 0) until replaced.
const Math::Vector3f& FXGetWind();
void FXSetWind(const Math::Vector3f& wind);
// (0, 0, 0) until replaced.
const Math::Vector3f& FXGetWeatherForce();
void FXSetWeatherForce(const Math::Vector3f& force);

// ---- standard prototype numbers ----------------------------------------------

enum FXDynamicsId : int32_t {
    FXDyn_Forward = 0,
    FXDyn_GravDie = 1,
    FXDyn_GravBounce = 2,
    FXDyn_GravStick = 3,
    FXDyn_Wind = 4,
    FXDyn_Water = 5,
    FXDyn_Local = 6,
    FXDyn_Land = 7,
    FXDyn_GravIgnore = 8,
    FXDyn_Surface = 9, // never registered
    FXDyn_Gravwell = 10,
    FXDyn_NewtonLength = 11,
    FXDyn_Weather = 13,
};

// The spray's help text for its "Particle_Dynamics" property (0 to 11).
extern const char* const kFXDynamicsHelp;

// Registers the standard prototypes with the manager (ids 0-8, 10, 11, 13).
void FXRegisterStandardDynamics(FXManager& manager);

// ---- Newton -------------------------------------------------------------------

// Free flight under gravity and wind with drag; collides with a surface.
class FXDynamicsNewton : public FXManager::Dynamics {
public:
    enum CollisionMode : int32_t { Collide_None = 0, Collide_Bounce = 1, Collide_Stick = 2, Collide_End = 3 };

    FXDynamicsNewton();

    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    void SetPosition(const Math::Vector3f& point) override { m_position = point; }
    void SetVelocity(const Math::Vector3f& velocity) override { m_velocity = velocity; }
    void SetDrag(float drag) override { m_drag = drag; }
    bool Step(FXManager::Object& object, float seconds, bool& kill) override;

    // Writes the final position and velocity of a step from oldPos to
    // newPos; true ends the particle.
    virtual bool Collide(Math::Vector3f& position, Math::Vector3f& velocity, const Math::Vector3f& oldPos,
                         const Math::Vector3f& newPos, const Math::Vector3f& newVelocity, float seconds, float radius,
                         bool& kill);

    void SetGravityScale(float scale);   // 0 to 5
    void SetWindScale(float scale);      // 0 to 1
    void SetDragValue(float drag);       // 0 or above
    void SetBounceLoss(float loss);      // 0 to 1
    void SetCollisionMode(int32_t mode); // 0 to 3
    void SetSurface(const FXCollisionSurf* surface) { m_surface = surface; }

    float GetGravityScale() const { return m_gravityScale; }
    float GetWindScale() const { return m_windScale; }
    float GetDrag() const { return m_drag; }
    float GetBounceLoss() const { return m_bounceLoss; }
    int32_t GetCollisionMode() const { return m_mode; }
    const FXCollisionSurf* GetSurface() const { return m_surface; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    const Math::Vector3f& GetVelocity() const { return m_velocity; }

protected:
    void CopyNewtonFrom(const FXDynamicsNewton& other);

    float m_gravityScale = 1.0f;
    float m_windScale = 1.0f;
    float m_drag = 0.0f;
    float m_bounceLoss = 0.2f;
    Math::Vector3f m_position;
    Math::Vector3f m_velocity;
    int32_t m_mode = Collide_None;
    const FXCollisionSurf* m_surface;
};

// As Newton, leashed to an anchor: a particle beyond the maximum length is
// put on the sphere's surface and ends at once.
class FXDynamicsNewtonLength : public FXDynamicsNewton {
public:
    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    void SetAnchor(const Math::Vector3f& point) override { m_anchor = point; }
    void SetLength(float length) override { m_maxLength = length; }
    bool Collide(Math::Vector3f& position, Math::Vector3f& velocity, const Math::Vector3f& oldPos,
                 const Math::Vector3f& newPos, const Math::Vector3f& newVelocity, float seconds, float radius,
                 bool& kill) override;

    const Math::Vector3f& GetAnchor() const { return m_anchor; }
    float GetMaxLength() const { return m_maxLength; }

private:
    Math::Vector3f m_anchor;
    float m_maxLength = 1.0f;
};

// ---- gravity well and local -----------------------------------------------------

// What the gravity-well and local models share: the object they follow
// (the particle's parent, fixed at the first step), position, velocity
// and drag.
class FXDynamicsFollower : public FXManager::Dynamics {
public:
    void SetPosition(const Math::Vector3f& point) override { m_position = point; }
    void SetVelocity(const Math::Vector3f& velocity) override { m_velocity = velocity; }
    void SetDrag(float drag) override { m_drag = drag; }

    const Math::Vector3f& GetPosition() const { return m_position; }
    const Math::Vector3f& GetVelocity() const { return m_velocity; }
    float GetDrag() const { return m_drag; }

protected:
    void CopyFollowerFrom(const FXDynamicsFollower& other);

    FXHandle m_followed;
    Math::Vector3f m_position;
    Math::Vector3f m_velocity;
    float m_drag = 1.0f;
};

// Pulled toward an attractor (the particle's parent) with the attractor's
// gravity-well strength; never ends by itself.
class FXDynamicsGravwell : public FXDynamicsFollower {
public:
    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    bool Step(FXManager::Object& object, float seconds, bool& kill) override;

    FXHandle GetAttractor() const { return m_followed; }
};

// Moves in the frame of its parent and follows it; ends when the parent
// has gone. Position and velocity are in the frame's space once the first
// step has run.
class FXDynamicsLocal : public FXDynamicsFollower {
public:
    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    bool Step(FXManager::Object& object, float seconds, bool& kill) override;

    FXHandle GetFrame() const { return m_followed; }
};

// ---- planar -----------------------------------------------------------------------

// Lies still on the plane normal . p + offset = 0 (y = 0 by default),
// standing along the normal.
class FXDynamicsPlanar : public FXManager::Dynamics {
public:
    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    void SetPosition(const Math::Vector3f& point) override;
    void SetVelocity(const Math::Vector3f& velocity) override;
    void SetDrag(float drag) override { (void)drag; }
    bool Step(FXManager::Object& object, float seconds, bool& kill) override;

    void SetKeepVelocity(int32_t keep) { m_keepVelocity = keep; }

    int32_t GetKeepVelocity() const { return m_keepVelocity; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    const Math::Vector3f& GetVelocity() const { return m_velocity; }
    const Math::Vector3f& GetNormal() const { return m_normal; }
    float GetOffset() const { return m_offset; }

private:
    void CopyPlanarFrom(const FXDynamicsPlanar& other);

    int32_t m_keepVelocity = 0;
    Math::Vector3f m_position;
    Math::Vector3f m_velocity;
    Math::Vector3f m_normal{0.0f, 1.0f, 0.0f};
    float m_offset = 0.0f;
};

// ---- weather ------------------------------------------------------------------------

// What a weather particle asks of the emitter that made it (its parent
// object): the wind of this moment, randomised with randomUnit (0 to 1)
// when the emitter's type asks for it.
class FXWeatherWindSource {
public:
    virtual ~FXWeatherWindSource() = default;
    virtual Math::Vector3f GetWeatherWind(float randomUnit) const = 0;
};

// Weather particles: the weather force, the emitter's wind, drag and a
// random sway about the line of sight.
class FXWeatherDynamics : public FXManager::Dynamics {
public:
    std::unique_ptr<FXManager::Dynamics> Clone() const override;
    FXManager::Dynamics* CloneInto(void* storage) const override;
    void SetPosition(const Math::Vector3f& point) override { m_position = point; }
    void SetVelocity(const Math::Vector3f& velocity) override { m_velocity = velocity; }
    void SetDrag(float drag) override { m_drag = drag; }
    bool Step(FXManager::Object& object, float seconds, bool& kill) override;

    // 0 to 1; also points the sway vector along the velocity (down when
    // there is none), so set the velocity first.
    void SetSway(float sway);
    void SetGravityScale(float scale); // 0 to 1
    void SetDragValue(float drag);     // 0 or above

    float GetSway() const { return m_sway; }
    float GetGravityScale() const { return m_gravityScale; }
    float GetDrag() const { return m_drag; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    const Math::Vector3f& GetVelocity() const { return m_velocity; }
    const Math::Vector3f& GetSwayVector() const { return m_swayVector; }

private:
    void CopyWeatherFrom(const FXWeatherDynamics& other);

    float m_sway = 0.0f;
    float m_gravityScale = 1.0f;
    float m_drag = 0.0f;
    Math::Vector3f m_position;
    Math::Vector3f m_velocity;
    Math::Vector3f m_swayVector;
};
