/*
 * Moves effect particles with interchangeable dynamics, each advancing one particle per Step call.
 * FXRegisterStandardDynamics hands configured instances to the manager under fixed ids; Clone and
 * CloneInto copy their settings and motion state into further instances. A Step typically adds
 * forces to its velocity, applies drag, moves its position and writes the result to the object's
 * transform, returning true when the motion has ended. Gravity, wind and weather force live in one
 * shared store read during the steps, so a change reaches running particles at their next step.
 * The leashed variant reuses the Newton step and replaces only its collision stage.
 */
#include "Cross/FX/FXDynamics.h"

#include "Cross/FX/FXUtil.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"

#include <cmath>

namespace {

// One set of forces serves every manager. Newton motion reads gravity and wind, weather particles
// read only the weather force, which stays zero until it is set.
struct FXSharedForces {
    Math::Vector3f gravity{0.0f, -58.86f, 0.0f};
    Math::Vector3f wind{0.0f, 0.0f, 0.0f};
    Math::Vector3f weather{0.0f, 0.0f, 0.0f};
};

FXSharedForces& SharedForces()
{
    // Built on first use, so the setters also work while other files' static objects are still
    // being initialised.
    static FXSharedForces forces;
    return forces;
}

// Must remain the square of kNewtonMaxSpeed (600 * 600 = 360000): one decides when the limit is
// passed, the other what the speed is cut to.
constexpr float kNewtonMaxSpeedSq = 360000.0f; // 600 units per second
constexpr float kNewtonMaxSpeed = 600.0f;
constexpr float kWorldRadiusSq = 4000000.0f;   // 2000 from the world origin
constexpr float kTurnSpeedSq = 0.05f;          // slower particles keep their orientation
constexpr float kWeatherMaxSpeedSq = 40000.0f; // 200 units per second
constexpr float kWeatherFloor = -150.0f;
// Compared with a squared length, so a hit within about 0.00035 units of the start counts as
// starting on the surface.
constexpr float kContactEpsilonSq = 1.1920929e-7f;
constexpr float kGravwellMaxStep = 0.125f;

// The transform standing along direction, at position.
void FaceAlong(FXManager::Object& object, const Math::Vector3f& direction, const Math::Vector3f& position)
{
    // Builds the transform from nothing, so any rotation or scale the object had before is
    // replaced.
    Math::Matrix33f basis;
    Math::BasisFromDirection(basis, direction);
    Math::Matrix43f transform;
    transform.SetBasis(basis);
    transform.SetTranslation(position);
    object.SetTransform(transform);
}

// v times the rows of the rotation (row vector times matrix).
Math::Vector3f TimesRows(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z;
}

// v times the transpose of the rotation: the inverse rotation.
Math::Vector3f TimesRowsTransposed(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    // Undoes TimesRows only while the rows are of unit length and at right angles to each other;
    // with a scaled frame the round trip would change the vector.
    return {v.Dot(m.Row(0)), v.Dot(m.Row(1)), v.Dot(m.Row(2))};
}

// The manager of the particle's type; null for a type outside a manager.
FXManager* ManagerOf(const FXManager::Object& object)
{
    return object.GetType() ? object.GetType()->GetManager() : nullptr;
}

} // namespace

const Math::Vector3f& FXGetGravity()
{
    // A reference into the shared store: a caller holding on to it sees later FXSetGravity calls.
    // Copy the value to keep it.
    return SharedForces().gravity;
}

void FXSetGravity(const Math::Vector3f& gravity)
{
    SharedForces().gravity = gravity;
}

const Math::Vector3f& FXGetWind()
{
    return SharedForces().wind;
}

void FXSetWind(const Math::Vector3f& wind)
{
    SharedForces().wind = wind;
}

const Math::Vector3f& FXGetWeatherForce()
{
    return SharedForces().weather;
}

void FXSetWeatherForce(const Math::Vector3f& force)
{
    SharedForces().weather = force;
}

const char* const kFXDynamicsHelp = "0:Forw, 1:Grav(Die), 2:Grav(Bounce) 3:Grav(Stick), 4:Wind, 5:Water, 6:Local, "
                                    "7:Land, 8:Grav(Ignore), 9:Surface, 10:Gravwell, 11:NewtonLength";

void FXRegisterStandardDynamics(FXManager& manager)
{
    // The values pass through setters that silently ignore anything out of range, so a gravity
    // scale above 5 or a wind scale above 1 in this table would leave the default in place.
    struct NewtonSetting {
        int32_t id;
        float gravityScale;
        float windScale;
        int32_t mode;
    };
    static constexpr NewtonSetting kNewton[] = {
        {FXDyn_Forward, 0.0f, 0.0f, FXDynamicsNewton::Collide_None},
        {FXDyn_GravDie, 1.0f, 0.5f, FXDynamicsNewton::Collide_End},
        {FXDyn_GravBounce, 1.0f, 0.5f, FXDynamicsNewton::Collide_Bounce},
        {FXDyn_GravStick, 1.0f, 0.5f, FXDynamicsNewton::Collide_Stick},
        {FXDyn_Wind, 0.0f, 1.0f, FXDynamicsNewton::Collide_None},
        {FXDyn_GravIgnore, 1.0f, 1.0f, FXDynamicsNewton::Collide_None},
    };
    for (const NewtonSetting& setting : kNewton) {
        auto newton = std::make_shared<FXDynamicsNewton>();
        newton->SetGravityScale(setting.gravityScale);
        newton->SetWindScale(setting.windScale);
        newton->SetDragValue(1.0f);
        newton->SetCollisionMode(setting.mode);
        manager.RegisterDynamics(std::move(newton), setting.id);
    }
    manager.RegisterDynamics(std::make_shared<FXDynamicsPlanar>(), FXDyn_Water);
    manager.RegisterDynamics(std::make_shared<FXDynamicsLocal>(), FXDyn_Local);
    manager.RegisterDynamics(std::make_shared<FXDynamicsPlanar>(), FXDyn_Land);
    manager.RegisterDynamics(std::make_shared<FXDynamicsGravwell>(), FXDyn_Gravwell);

    // With neither gravity nor wind it flies straight until it is more than one unit from its
    // anchor, unless the length is changed.
    auto length = std::make_shared<FXDynamicsNewtonLength>();
    length->SetGravityScale(0.0f);
    length->SetWindScale(0.0f);
    length->SetDragValue(1.0f);
    length->SetCollisionMode(FXDynamicsNewton::Collide_None);
    length->SetLength(1.0f);
    manager.RegisterDynamics(std::move(length), FXDyn_NewtonLength);

    auto weather = std::make_shared<FXWeatherDynamics>();
    weather->SetGravityScale(1.0f);
    weather->SetDragValue(1.0f);
    // Zero sway makes Step skip the view matrix query and the random turn.
    weather->SetSway(0.0f);
    manager.RegisterDynamics(std::move(weather), FXDyn_Weather);
}

// ---- Newton ---------------------------------------------------------------------

FXDynamicsNewton::FXDynamicsNewton() : m_surface(&FXDefaultCollisionSurface()) {}

// Shared by both clone methods here and in the leashed subclass, so a new Newton field has to be
// added here or clones lose it. The surface is copied as a pointer: clones collide with the same
// one.
void FXDynamicsNewton::CopyNewtonFrom(const FXDynamicsNewton& other)
{
    m_gravityScale = other.m_gravityScale;
    m_windScale = other.m_windScale;
    m_drag = other.m_drag;
    m_bounceLoss = other.m_bounceLoss;
    m_position = other.m_position;
    m_velocity = other.m_velocity;
    m_mode = other.m_mode;
    m_surface = other.m_surface;
}

std::unique_ptr<FXManager::Dynamics> FXDynamicsNewton::Clone() const
{
    auto copy = std::make_unique<FXDynamicsNewton>();
    copy->CopyNewtonFrom(*this);
    return copy;
}

// Same copy as Clone, but built in storage supplied by the caller, so the returned pointer carries
// no ownership.
FXManager::Dynamics* FXDynamicsNewton::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXDynamicsNewton>(storage);
    copy->CopyNewtonFrom(*this);
    return copy;
}

void FXDynamicsNewton::SetGravityScale(float scale)
{
    // Out-of-range values are ignored, not clamped: passing 6 keeps the old scale. NaN fails both
    // comparisons and is ignored too.
    if (scale >= 0.0f && scale <= 5.0f) m_gravityScale = scale;
}

void FXDynamicsNewton::SetWindScale(float scale)
{
    if (scale >= 0.0f && scale <= 1.0f) m_windScale = scale;
}

void FXDynamicsNewton::SetDragValue(float drag)
{
    if (drag >= 0.0f) m_drag = drag;
}

void FXDynamicsNewton::SetBounceLoss(float loss)
{
    // The share of speed lost per bounce: 0 keeps it all, 1 leaves the particle without speed.
    if (loss >= 0.0f && loss <= 1.0f) m_bounceLoss = loss;
}

void FXDynamicsNewton::SetCollisionMode(int32_t mode)
{
    // Relies on the enumerator order, Collide_None lowest and Collide_End highest; a mode with a
    // value outside that span would be refused.
    if (mode >= Collide_None && mode <= Collide_End) m_mode = mode;
}

bool FXDynamicsNewton::Step(FXManager::Object& object, float seconds, bool& kill)
{
    // Forces come before drag and movement, so drag also acts on this step's gain and the move
    // uses the new velocity. With gravity at -58.86, scale 1 and 0.1 seconds, y velocity changes
    // by -5.886 before drag.
    m_velocity += (FXGetGravity() * m_gravityScale) * seconds;
    m_velocity += (FXGetWind() * m_windScale) * seconds;
    m_velocity *= FXDragFactor(m_drag, seconds);
    // Ends the motion before any movement: the speed is cut to 600, but position and transform
    // keep their last values.
    if (m_velocity.LengthSquared() > kNewtonMaxSpeedSq) {
        m_velocity = m_velocity * (kNewtonMaxSpeed / m_velocity.Length());
        return true;
    }
    const Math::Vector3f newPos = m_position + m_velocity * seconds;
    if (newPos.LengthSquared() > kWorldRadiusSq) return true;
    // Copies, because Collide writes m_position and m_velocity through its reference parameters
    // while it still reads the old position and new velocity.
    const Math::Vector3f oldPos = m_position;
    const Math::Vector3f newVelocity = m_velocity;
    const bool ended =
        Collide(m_position, m_velocity, oldPos, newPos, newVelocity, seconds, object.GetCollisionRadius(), kill);
    if (m_velocity.LengthSquared() > kTurnSpeedSq) FaceAlong(object, m_velocity, m_position);
    return ended;
}

// Turns a proposed move into the final position and velocity. The caller must have applied forces
// already; returning true ends the motion. Virtual dispatch from Step lets the leashed variant put
// its own test first.
bool FXDynamicsNewton::Collide(Math::Vector3f& position, Math::Vector3f& velocity, const Math::Vector3f& oldPos,
                               const Math::Vector3f& newPos, const Math::Vector3f& newVelocity, float seconds,
                               float radius, bool& kill)
{
    (void)kill;
    if (oldPos == newPos) return false;
    const auto noHit = [&]() {
        position = newPos;
        velocity = newVelocity;
        return false;
    };
    if (m_mode == Collide_None || !m_surface) return noHit();
    const Math::Vector3f n = (newPos - oldPos).Normalised();
    Math::Vector3f hit;
    Math::Vector3f normal;
    // The segment is lengthened by the radius so that the particle's leading edge, not its centre,
    // finds the surface. Falling from y 5 to y 1 with radius 1, it is tested down to y 0.
    if (!m_surface->IntersectSegment(oldPos, newPos + n * radius, hit, normal)) return noHit();
    Math::Vector3f contact;
    const float reachSq = (hit - oldPos).LengthSquared();
    // The particle already touches the surface at the start. Moving away along the normal is let
    // through, or it could never leave; otherwise contact is the old position, since backing off
    // by the radius would put it behind where it began. The epsilon covers a radius of zero.
    if (reachSq < kContactEpsilonSq || reachSq < radius * radius) {
        if (n.Dot(normal) > 0.0f) return noHit();
        contact = oldPos;
    } else {
        contact = hit - n * radius;
    }
    switch (m_mode) {
    case Collide_Bounce: {
        // Mirrors the direction about the normal: (0.6, -0.8, 0) on a floor with normal (0, 1, 0)
        // becomes (0.6, 0.8, 0). Speed is then scaled separately, so 10 with a loss of 0.25 leaves
        // at 7.5.
        const Math::Vector3f mirrored = (n - normal * (2.0f * n.Dot(normal))).Normalised();
        velocity = mirrored * (newVelocity.Length() * (1.0f - m_bounceLoss));
        const float a = std::fabs(normal.Dot(contact - newPos));
        const float b = std::fabs(normal.Dot(contact - oldPos));
        // The part of the step left after contact, from distances along the normal: 3 units before
        // and 1 beyond give 0.25, so the particle spends a quarter of the step on its new course.
        // A zero sum would divide by zero and counts as nothing left.
        const float fraction = a + b > 0.0f ? a / (a + b) : 0.0f;
        position = contact + velocity * (fraction * seconds);
        return false;
    }
    case Collide_Stick:
        // Stays alive at the contact point. Forces build velocity again at the next step, so the
        // surface is tested afresh each time.
        position = contact;
        velocity = Math::Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    // Ends without writing position, which stays where the step began.
    default: return true;
    }
}

// ---- Newton with a leash ---------------------------------------------------------

std::unique_ptr<FXManager::Dynamics> FXDynamicsNewtonLength::Clone() const
{
    // The subclass needs its own clone pair: the inherited ones would build a plain
    // FXDynamicsNewton and drop the leash.
    auto copy = std::make_unique<FXDynamicsNewtonLength>();
    copy->CopyNewtonFrom(*this);
    copy->m_anchor = m_anchor;
    copy->m_maxLength = m_maxLength;
    return copy;
}

FXManager::Dynamics* FXDynamicsNewtonLength::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXDynamicsNewtonLength>(storage);
    copy->CopyNewtonFrom(*this);
    copy->m_anchor = m_anchor;
    copy->m_maxLength = m_maxLength;
    return copy;
}

bool FXDynamicsNewtonLength::Collide(Math::Vector3f& position, Math::Vector3f& velocity, const Math::Vector3f& oldPos,
                                     const Math::Vector3f& newPos, const Math::Vector3f& newVelocity, float seconds,
                                     float radius, bool& kill)
{
    // The leash is tested before the surface, so a move that passes its end never reaches the
    // collision modes. This is also the only path here that sets kill.
    const Math::Vector3f out = newPos - m_anchor;
    const float distance = out.Length();
    if (distance <= m_maxLength)
        return FXDynamicsNewton::Collide(position, velocity, oldPos, newPos, newVelocity, seconds, radius, kill);
    // Pulls the particle back onto the leash's end: 25 units out with a length of 10 scales the
    // offset by 0.4. The tiny-distance case avoids dividing by almost zero when the length itself
    // is about zero.
    position = distance <= 1e-6f ? m_anchor : m_anchor + out * (m_maxLength / distance);
    velocity = newVelocity;
    kill = true;
    return true;
}

// ---- gravity well and local ------------------------------------------------------------

void FXDynamicsFollower::CopyFollowerFrom(const FXDynamicsFollower& other)
{
    // An instance not yet stepped has a null handle, so its clone picks up its own object's parent
    // on the first Step; a clone of a running one keeps the same target.
    m_followed = other.m_followed;
    m_position = other.m_position;
    m_velocity = other.m_velocity;
    m_drag = other.m_drag;
}

std::unique_ptr<FXManager::Dynamics> FXDynamicsGravwell::Clone() const
{
    auto copy = std::make_unique<FXDynamicsGravwell>();
    copy->CopyFollowerFrom(*this);
    return copy;
}

FXManager::Dynamics* FXDynamicsGravwell::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXDynamicsGravwell>(storage);
    copy->CopyFollowerFrom(*this);
    return copy;
}

std::unique_ptr<FXManager::Dynamics> FXDynamicsLocal::Clone() const
{
    auto copy = std::make_unique<FXDynamicsLocal>();
    copy->CopyFollowerFrom(*this);
    return copy;
}

FXManager::Dynamics* FXDynamicsLocal::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXDynamicsLocal>(storage);
    copy->CopyFollowerFrom(*this);
    return copy;
}

bool FXDynamicsGravwell::Step(FXManager::Object& object, float seconds, bool& kill)
{
    (void)kill;
    if (m_followed.IsNull()) m_followed = object.GetParentHandle();
    // Caps a long frame at an eighth of a second, so one slow frame cannot throw the particle far
    // past the attractor.
    const float dt = seconds < kGravwellMaxStep ? seconds : kGravwellMaxStep;
    FXManager* manager = ManagerOf(object);
    Math::Matrix43f attractor;
    // A dead or missing attractor only removes the pull; the particle drifts on under drag and the
    // step still returns false.
    if (manager && !manager->IsDead(m_followed) && manager->GetTransform(m_followed, attractor)) {
        const Math::Vector3f toward = attractor.GetTranslation() - m_position;
        const float distanceSq = toward.LengthSquared();
        // The pull has the same strength at any distance: an offset of (0, 3, 4) becomes the
        // direction (0, 0.6, 0.8). At distance zero there is no direction, so the division is
        // skipped.
        if (distanceSq > 0.0f)
            m_velocity += toward * (1.0f / std::sqrt(distanceSq)) * manager->GetGravwellStrength(m_followed) * dt;
    }
    m_velocity *= FXDragFactor(m_drag, dt);
    m_position += m_velocity * dt;
    // Starts from the object's own transform so that only its position changes and its rotation is
    // kept.
    Math::Matrix43f transform = object.GetTransform();
    transform.SetTranslation(m_position);
    object.SetTransform(transform);
    return false;
}

bool FXDynamicsLocal::Step(FXManager::Object& object, float seconds, bool& kill)
{
    (void)kill;
    // Taken before the handle is filled in, because a null handle is what marks position and
    // velocity as still being in world space.
    const bool first = m_followed.IsNull();
    if (first) m_followed = object.GetParentHandle();
    FXManager* manager = ManagerOf(object);
    Math::Matrix43f frame;
    // Unlike the gravity well, this motion has no meaning without its frame, so losing the
    // followed object ends it.
    if (!manager || manager->IsDead(m_followed) || !manager->GetTransform(m_followed, frame)) return true;
    Math::Vector3f origin;
    // The end point is given in the followed object's space and needs its transform; without one,
    // the object's own position serves as origin.
    if (manager->GetEndPoint(m_followed, origin))
        origin.TransformPoint(frame);
    else
        origin = frame.GetTranslation();
    if (first) {
        // Converts once from world to frame space; later steps keep both values local. With an
        // unrotated frame at x 10, a particle at x 12 is stored as x 2, and when the frame moves
        // to x 20 it appears at x 22.
        m_position = TimesRowsTransposed(m_position - origin, frame);
        m_velocity = TimesRowsTransposed(m_velocity, frame);
    }
    m_velocity *= FXDragFactor(m_drag, seconds);
    m_position += m_velocity * seconds;
    Math::Matrix43f transform = frame;
    transform.SetTranslation(TimesRows(m_position, frame) + origin);
    object.SetTransform(transform);
    return false;
}

// ---- planar ------------------------------------------------------------------------------

void FXDynamicsPlanar::CopyPlanarFrom(const FXDynamicsPlanar& other)
{
    m_keepVelocity = other.m_keepVelocity;
    m_position = other.m_position;
    m_velocity = other.m_velocity;
    m_normal = other.m_normal;
    m_offset = other.m_offset;
}

std::unique_ptr<FXManager::Dynamics> FXDynamicsPlanar::Clone() const
{
    auto copy = std::make_unique<FXDynamicsPlanar>();
    copy->CopyPlanarFrom(*this);
    return copy;
}

FXManager::Dynamics* FXDynamicsPlanar::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXDynamicsPlanar>(storage);
    copy->CopyPlanarFrom(*this);
    return copy;
}

void FXDynamicsPlanar::SetPosition(const Math::Vector3f& point)
{
    // Drops the point onto the plane where normal dot p plus offset is zero, using the plane held
    // at this call. Normal (0, 1, 0) and offset -2 turn (3, 7, 1) into (3, 2, 1). The normal must
    // have unit length.
    m_position = point - m_normal * (m_normal.Dot(point) + m_offset);
}

void FXDynamicsPlanar::SetVelocity(const Math::Vector3f& velocity)
{
    if (m_keepVelocity == 0)
        m_velocity = Math::Vector3f(0.0f, 0.0f, 0.0f);
    else
        m_velocity = velocity - m_normal * m_normal.Dot(velocity);
}

bool FXDynamicsPlanar::Step(FXManager::Object& object, float seconds, bool& kill)
{
    (void)seconds;
    (void)kill;
    // Time plays no part: the particle stays at its projected point and stands along the plane's
    // normal.
    FaceAlong(object, m_normal, m_position);
    return false;
}

// ---- weather ---------------------------------------------------------------------------------

void FXWeatherDynamics::CopyWeatherFrom(const FXWeatherDynamics& other)
{
    m_sway = other.m_sway;
    m_gravityScale = other.m_gravityScale;
    m_drag = other.m_drag;
    m_position = other.m_position;
    m_velocity = other.m_velocity;
    // Copied directly, since going through SetSway would restart the sway from the velocity and
    // lose the direction it has turned to.
    m_swayVector = other.m_swayVector;
}

std::unique_ptr<FXManager::Dynamics> FXWeatherDynamics::Clone() const
{
    auto copy = std::make_unique<FXWeatherDynamics>();
    copy->CopyWeatherFrom(*this);
    return copy;
}

FXManager::Dynamics* FXWeatherDynamics::CloneInto(void* storage) const
{
    auto* copy = FXManager::ConstructDynamics<FXWeatherDynamics>(storage);
    copy->CopyWeatherFrom(*this);
    return copy;
}

void FXWeatherDynamics::SetSway(float sway)
{
    // Written as a negated range test so that NaN is refused as well.
    if (!(sway >= 0.0f && sway <= 1.0f)) return;
    m_sway = sway;
    if (sway > 1e-6f) {
        // Starts along the velocity held at this moment, or straight down without one, with a
        // length equal to sway. Velocity (0, -8, 6) and sway 0.5 give (0, -0.4, 0.3). Set the
        // velocity first if the sway should follow it.
        m_swayVector =
            m_velocity.LengthSquared() > 1e-6f ? m_velocity.Normalised() * sway : Math::Vector3f(0.0f, -sway, 0.0f);
    }
}

void FXWeatherDynamics::SetGravityScale(float scale)
{
    if (scale >= 0.0f && scale <= 1.0f) m_gravityScale = scale;
}

void FXWeatherDynamics::SetDragValue(float drag)
{
    if (drag >= 0.0f) m_drag = drag;
}

bool FXWeatherDynamics::Step(FXManager::Object& object, float seconds, bool& kill)
{
    (void)kill;
    // A paused step has to leave here: the sway offset below is not scaled by time and would still
    // move the particle.
    if (seconds == 0.0f) return false;
    FXManager* manager = ManagerOf(object);
    const bool swaying = m_sway > 1e-6f;
    if (swaying) {
        // Identity when there is no device to ask.
        float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        vxGetMatrix(1, modelView);
        Math::Matrix44f view;
        for (int i = 0; i < 16; ++i) view.m[i / 4][i % 4] = modelView[i];
        // The translation row of the inverted view matrix is the viewer's position in world space.
        view.InvertAffine();
        const Math::Vector3f viewer(view.m[3][0], view.m[3][1], view.m[3][2]);
        const Math::Vector3f axis = (m_position - viewer).Normalised();
        // Without a manager there is no random source, and 0.5 gives an angle of zero.
        const float u = manager ? FXRandomUnit(*manager) : 0.5f;
        // For u from 0 to 1 the turn lies within a quarter of pi times sway either way, so 45
        // degrees at full sway.
        const float angle = (u - 0.5f) * m_sway * 3.14159265f * 0.5f;
        // A particle exactly at the viewer has no line of sight to turn about and keeps its sway
        // direction.
        if (axis.LengthSquared() > 0.0f) {
            m_swayVector.TransformVector(Math::Matrix33f::MakeRotationAxis(axis, angle));
            // Restores the length after each turn, as rounding over many steps would otherwise
            // change the size of the sway.
            if (m_swayVector.LengthSquared() > 0.0f) m_swayVector = m_swayVector.Normalised() * m_sway;
        }
    }
    Math::Vector3f wind(0.0f, 0.0f, 0.0f);
    if (manager) {
        // Looked up afresh each step. A parent that is missing or offers no weather wind makes the
        // cast null, leaving wind at zero; the shared FXGetWind value is not used.
        const auto* source = dynamic_cast<const FXWeatherWindSource*>(manager->GetObject(object.GetParentHandle()));
        if (source) wind = source->GetWeatherWind(FXRandomUnit(*manager));
    }
    m_velocity += wind * seconds + (FXGetWeatherForce() * m_gravityScale) * seconds;
    m_velocity *= FXDragFactor(m_drag, seconds);
    if (m_velocity.LengthSquared() > kWeatherMaxSpeedSq) return true;
    Math::Vector3f next = m_position + m_velocity * seconds;
    // Added to the position only, by m_sway units per step, so it neither builds up in the
    // velocity nor alters the facing.
    if (swaying) next += m_swayVector;
    // Checked before storing, so a particle that leaves the world or drops below the floor keeps
    // its last position inside.
    if (next.LengthSquared() > kWorldRadiusSq || next.y < kWeatherFloor) return true;
    m_position = next;
    if (m_velocity.LengthSquared() > kTurnSpeedSq) FaceAlong(object, m_velocity, m_position);
    return false;
}
