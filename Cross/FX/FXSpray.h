#pragma once
// The spray effect (style 0, "SPRAY"): the emitter of the effect system. It
// draws nothing; while it runs it creates children of its particle type
// ("Particle_Fx"), each with a copy of one of the manager's standard
// particle dynamics ("Particle_Dynamics", FXDynamics.h), and leaves them to
// live on their own.
//
// The rate, volume, speed and other curves run over the emitter's age as a
// fraction of "Emitter_Duration". Particles emitted in one update are
// spread along the emitter's path since the last one and pre-aged by their
// share of the step, so a long off-screen update still looks continuous;
// at most kMaxEmitPerUpdate are made in one update and the surplus is
// dropped rather than carried (a spray left off screen for minutes must not
// make tens of thousands of objects at once). A duration of 0 is taken as
// a spray at its end: the curves are read at 1, a non-looping one finishes
// at its first update and a looping one emits nothing.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXValue.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <memory>
#include <vector>

namespace FXSpray {

constexpr int kMaxEmitPerUpdate = 256;

class Type final : public FXManager::Type {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Spray; }
    bool IsDrawn() const override { return false; }
    // FLT_MAX when looping, else the duration.
    float GetLifetime() const override;
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char* context) override;
    void ReleaseResources() override;
    void BeginRender() override {}
    void EndRender(const CameraDesc&, Texture*, float, float) override {}
    void ListSubEffects(FXManager::SubEffectList& list) override;
    void AppendSubEffectTypes(std::vector<FXManager::Type*>& out) override
    {
        if (m_particle) out.push_back(m_particle.get());
    }
    void BuildProperties() override;

    FXManager::Type* GetParticleType() const { return m_particle.get(); }
    // Tools and tests: a particle type made elsewhere, owned from now on.
    void SetParticleType(std::unique_ptr<FXManager::Type> particle);

    float duration = 5.0f;
    bool loop = false;
    bool randomStartTime = false;
    bool scaleSpeed = false;
    int32_t direction = 0;
    float inheritVelocity = 0.0f;
    float drag = 1.0f;
    bool ellipsoidal = false;
    bool surface = false;
    FXTimeFloats rate{{0.0f, 50.0f}, {1.0f, 0.0f}};
    FXTimeFloats rateLod{{0.0f, 0.0f}, {1.0f, 0.0f}};
    FXTimeFloats deviation{{0.0f, 0.0f}, {1.0f, 180.0f}};
    FXTimeVectors volume{{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
    FXTimeVectors offset{{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
    FXTimeFloats speed{{0.0f, 10.0f}, {1.0f, 10.0f}};
    FXTimeFloats rotRate{{0.0f, 0.0f}, {1.0f, 0.0f}};
    int32_t dynamics = 0;
    float particleGravity = 1.0f;
    FXTimeFloats gravwellStrength{{0.0f, 9.81f}, {1.0f, 9.81f}};
    FXTimeFloats particleScale{{0.0f, 1.0f}, {1.0f, 1.0f}};
    float minCullRadius = 5.0f;

private:
    std::unique_ptr<FXManager::Type> m_particle;
};

class Obj final : public FXManager::Object {
public:
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);

    float GetGravwellStrength() const override { return m_gravwell; }
    // True once the spray has finished (its age reached the duration, or
    // it was stopped); its particles live on.
    bool Update(float seconds) override;
    void Render(float) override {}

    float GetAge() const { return m_age; }
    float GetEmissionRemainder() const { return m_remainder; }

private:
    void Emit(float seconds, float t0, float t1);

    float m_age = 0.0f;
    float m_remainder = 0.0f;
    float m_gravwell = 0.0f;
    Math::Vector3f m_previous;
    bool m_first = true;
    float m_angle = 0.0f;
};

// A point of the emitter volume of extents e placed by m: box or rounded,
// inside or on the surface.
Math::Vector3f SampleEmitterVolume(FXManager& manager, const Math::Matrix43f& m, bool ellipsoidal, bool surface,
                                   const Math::Vector3f& e);
// A direction within half the cone (radians) of d, of length speed.
Math::Vector3f RandomDirectionInCone(FXManager& manager, const Math::Vector3f& d, float cone, float speed);

// The style factory the manager registers (FXManager::RegisterStyle).
std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXSpray
