/*
 * Turns an emitter's age into a stream of child effects. Type holds the settings and curves and
 * owns the particle type. Each Obj advances its age in Update, expresses the step as a start and
 * end fraction of the duration and passes both to Emit, which reads the curves, works out how many
 * children are due and places them along the path travelled. What must survive between updates
 * (the fraction of a particle still owed, the last position, the spin angle) lives in Obj. The
 * manager's dynamics object is only borrowed: Emit fills it in before each child is made and puts
 * its gravity scale back at the end.
 */
#include "Cross/FX/FXSpray.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXProp.h"
#include "Cross/FX/FXUtil.h"
#include "math/Matrix33f.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace FXSpray {

namespace {

constexpr float kSprayTwoPi = 6.28318530718f;
// Upper bound on a particle's start speed, applied after the inherited velocity has been added.
constexpr float kSprayMaxSpeed = 600.0f;
// Tries allowed for a point of the rounded volume, so that the number of random draws per particle
// stays bounded.
constexpr int kSprayRoundedDraws = 5;

// The dynamics whose gravity scale the spray's "Particle_Gravity" scales:
// the Newton family, every standard number but 5, 6, 7 and 10.
FXDynamicsNewton* GravityScaled(FXManager::Dynamics* dynamics, int32_t number)
{
    if (!dynamics || number == FXDyn_Water || number == FXDyn_Local || number == FXDyn_Land || number == FXDyn_Gravwell)
        return nullptr;
    // A dynamics outside the Newton family gives null here, and Emit then leaves gravity alone.
    return dynamic_cast<FXDynamicsNewton*>(dynamics);
}

// v times the basis rows of m (no translation).
Math::Vector3f RotateByRows(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z;
}

} // namespace

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

Type::Type() = default;

Type::~Type()
{
    // The particle type holds a pointer to us as parent: it goes first.
    m_particle.reset();
}

void Type::SetParticleType(std::unique_ptr<FXManager::Type> particle)
{
    // The move destroys any particle type held before. Null is accepted: the spray then still ages
    // and finishes but creates no children.
    m_particle = std::move(particle);
    if (m_particle) m_particle->SetParent(this);
}

float Type::GetLifetime() const
{
    return loop ? FLT_MAX : duration;
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    // The object is built in the storage the caller supplies, and this type goes in as its Type.
    // Update and Emit rely on that when they static_cast GetType().
    return FXManager::Construct<Obj>(storage, this, own, parent, creationArgument);
}

void Type::Precache(const char* context)
{
    PrecacheSubEffect(m_particle.get(), context);
}

void Type::ReleaseResources()
{
    if (m_particle) m_particle->ReleaseResources();
}

void Type::ListSubEffects(FXManager::SubEffectList& list)
{
    // Whatever the caller left in the list is dropped, so it ends up describing this type alone.
    list.clear();
    ListSubEffect("Particle_Fx", m_particle.get(), list);
}

void Type::BuildProperties()
{
    // Every property is given the address of the member it edits, so the members must stay where
    // they are for as long as the properties exist. A duration of 0 is within the limits, which is
    // why Obj::Update guards its division.
    AddProperty(std::make_unique<FXPropFloatLimit>("Emitter_Duration", "Emitter duration, in seconds", &duration,
                                                   FXPropPredLimit<float>{0.0f, 30.0f}));
    AddProperty(std::make_unique<FXPropBool>("Emitter_Loop", "", &loop));
    AddProperty(std::make_unique<FXPropBool>(
        "Emitter_RandomStartTime",
        "Randomizes the start time so that two instances of the same effect will be offset in time. ONLY works when "
        "looping the effect",
        &randomStartTime));
    AddProperty(std::make_unique<FXPropBool>("Emitter_ScaleSpeed",
                                             "Scale the speed of particles by the fx_scale parameter", &scaleSpeed));
    AddProperty(std::make_unique<FXPropIntLimit>("Emitter_Direction", "0: Normal, 1: World Up, 2: World Down",
                                                 &direction, FXPropPredLimit<int32_t>{0, 2}));
    // A fraction, not a percentage: Emit multiplies the spray's own velocity by it directly, so
    // 0.5 hands on half.
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Emitter_InheritVelocity", "Percentage of parents velocity that is inherited by particles.  0.0 to 1.0",
        &inheritVelocity, FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("Emitter_Drag",
                                                   "Speed at which the velocity of a particle decays.  0.0 to 1.0",
                                                   &drag, FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropBool>("Emitter_Ellipsoidal", "Set to true to use a rounded emitter volume.",
                                             &ellipsoidal));
    AddProperty(std::make_unique<FXPropBool>(
        "Emitter_Surface", "Set to true to emit particles only on the surface of the emitter volume.", &surface));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Rate", "Number of particles emitted in a second", &rate,
                                                   FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Rate_LOD%",
                                                   "Percentage of the rate that we can reduce emission to.", &rateLod,
                                                   FXCurveLimit(0.0f, 100.0f)));
    // The full opening angle of the cone. A particle strays from the axis by at most half of it,
    // so 180 covers a hemisphere and 360 the whole sphere.
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Deviation", "Cone of emission, in degrees", &deviation,
                                                   FXCurveLimit(0.0f, 360.0f)));
    AddProperty(std::make_unique<FXPropCurveVolume>("Emitter_Volume", "", &volume));
    AddProperty(std::make_unique<FXPropCurveVector>("Emitter_Offset", "", &offset));
    AddProperty(std::make_unique<FXPropCurveFloat>("Particle_Speed", "", &speed, FXCurveLimit(0.0f, 1000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_RotRate", "Emitter rotation rate, in degrees / second",
                                                   &rotRate, FXCurveLimit(-720.0f, 720.0f)));
    // Gets the address of the owning pointer itself, the same one SetParticleType fills.
    AddProperty(std::make_unique<FXPropSubFX>("Particle_Fx", "Name of fx to be used as a particle", this, &m_particle));
    // The number Emit passes to GetDynamics, and the one GravityScaled tests to see whether
    // Particle_Gravity applies.
    AddProperty(std::make_unique<FXPropIntLimit>("Particle_Dynamics", kFXDynamicsHelp, &dynamics,
                                                 FXPropPredLimit<int32_t>{0, 11}));
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Particle_Gravity",
        "Modulate gravity applied to particles, 0.0 to 5.0 (default=1.0), particlegravity=gravity*thisvalue",
        &particleGravity, FXPropPredLimit<float>{0.0f, 5.0f}));
    AddProperty(std::make_unique<FXPropCurveFloat>("Gravwell_Strength",
                                                   "The strength at which a Gravwell dynamic is applied",
                                                   &gravwellStrength, FXCurveLimit(-10000.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>(
        "Particle_Scale", "Multiplies the scale of spawned fx depending on the age of the emitter", &particleScale,
        FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropFloatLimit>("Minimum_Cull_Radius",
                                                   "The smallest the culling sphere for the fx can be", &minCullRadius,
                                                   FXPropPredLimit<float>{0.0f, 10000.0f}));
    FXManager::Type::BuildProperties();
}

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument)
{
    FXManager* manager = type->GetManager();
    // Only a looping spray may start part way through, since a single run would lose its
    // beginning. With a duration of 5 and a draw of 0.4 the age starts at 2 seconds.
    if (type->loop && type->randomStartTime && manager) m_age = FXRandomUnit(*manager) * type->duration;
    SetMinCullRadius(type->minCullRadius);
}

bool Obj::Update(float seconds)
{
    // A stopped spray reports itself finished before anything else happens, so it neither ages nor
    // emits again.
    if (IsStopped()) return true;
    const Type& type = *static_cast<const Type*>(GetType());
    const float duration = type.duration;
    // A spray of no duration stands at its end: no fraction divides by 0.
    const auto fraction = [duration](float age) { return duration > 0.0f ? std::min(age / duration, 1.0f) : 1.0f; };
    // Taken before the age moves on: t0 and t1 must bracket this step for Emit to average the rate
    // over it.
    const float t0 = fraction(m_age);
    m_age += seconds;
    if (type.loop) {
        // Only the part beyond whole loops is kept: an age of 5.3 with a duration of 5 becomes
        // 0.3, so t1 is 0.06. The duration test keeps fmod from a divisor of 0.
        if (duration > 0.0f)
            m_age = m_age >= duration ? std::fmod(m_age, duration) : m_age;
        else
            m_age = 0.0f;
    }
    const float t1 = fraction(m_age);
    // Kept for GetGravwellStrength, which has no age to read the curve with.
    m_gravwell = FXCurveValue(type.gravwellStrength, t1);
    Emit(seconds, t0, t1);
    if (type.loop) return false;
    return duration <= m_age;
}

void Obj::Emit(float seconds, float t0, float t1)
{
    const Type& type = *static_cast<const Type*>(GetType());
    FXManager* manager = type.GetManager();
    const Math::Vector3f offset = FXCurveVectorValue(type.offset, t1);
    // The mean over the step, not the value at its end, so that a long step emits what the curve
    // held in between. When the fraction has not advanced there is no interval to average and the
    // rate is 0.
    const float rate = t1 > t0 ? FXCurveMean(type.rate, t0, t1) : 0.0f;
    // Fractions of a particle carry over, or a low rate at a high frame rate would never emit. At
    // 50 a second and steps of 0.016 s, 0.8 is due: none is made and 0.8 is kept. The next step
    // has 1.6 due, makes one and keeps 0.6.
    const float due = rate * seconds + m_remainder;
    const float whole = std::floor(due);
    m_remainder = due - whole;
    // The surplus of a long step is dropped, not carried to the next one.
    const int count = whole >= float(kMaxEmitPerUpdate) ? kMaxEmitPerUpdate : static_cast<int>(whole);

    Math::Matrix43f m = GetTransform();
    if (m_first) m_angle = 0.0f;
    const float turn = FXCurveValue(type.rotRate, t1);
    if (turn != 0.0f) {
        m_angle += turn * seconds;
        const Math::Matrix43f spin = Math::Matrix43f::MakeRotationY(m_angle);
        // The rows of m are overwritten one at a time while each new row needs all three old ones,
        // hence the copy. The spin turns about the emitter's own Y axis and leaves the translation
        // as it was.
        const Math::Matrix43f was = m;
        for (int row = 0; row < 3; ++row) m.SetRow(row, RotateByRows(spin.Row(row), was));
    }
    // Must follow the spin: the offset is taken along the turned axes, so an offset emitter
    // circles as it rotates. It grows with the sum of length and scale.
    if (!(offset == Math::Vector3f(0.0f, 0.0f, 0.0f)))
        m.SetTranslation(m.GetTranslation() + RotateByRows(offset * (GetLength() + GetScale()), m));
    // With no earlier position to come from, the first update starts its path where the emitter
    // stands. Otherwise its particles would be strung out from wherever m_previous began.
    if (m_first) {
        m_previous = m.GetTranslation();
        m_first = false;
    }
    const float cullRadius = std::max(5.0f, GetLength());

    if (count > 0 && manager) {
        const Math::Vector3f extents = FXCurveVectorValue(type.volume, t1) * GetScale();
        float speed = FXCurveValue(type.speed, t1);
        if (type.scaleSpeed) speed *= GetScale();
        const float cone = FXCurveValue(type.deviation, t1) * kSprayTwoPi / 360.0f;
        const float particleScale = FXCurveValue(type.particleScale, t1);
        // One share of the path per particle. The first is made at the old position and the last
        // one share short of the new one, where the next update takes over. Count is above 0 here.
        const Math::Vector3f step = (m.GetTranslation() - m_previous) / float(count);
        m.SetTranslation(m_previous);
        // Row 1 is the emission axis, as it is in the basis RandomDirectionInCone builds. The two
        // world settings ignore the emitter's rotation.
        Math::Vector3f direction = m.Row(1);
        if (type.direction == 1) direction = {0.0f, 1.0f, 0.0f};
        if (type.direction == 2) direction = {0.0f, -1.0f, 0.0f};
        FXManager::Dynamics* dynamics = manager->GetDynamics(type.dynamics);
        FXDynamicsNewton* scaled = GravityScaled(dynamics, type.dynamics);
        const float gravity0 = scaled ? scaled->GetGravityScale() : 0.0f;
        // Changes the manager's own dynamics for the length of the loop, so that the children made
        // from it start with the scaled gravity. The old value goes back below; without that, the
        // factor would pile up from update to update and reach other effects.
        if (scaled) scaled->SetGravityScale(type.particleGravity * gravity0);
        FXManager::Type* particle = type.GetParticleType();
        if (particle) {
            const float interval = rate > 0.0f ? 1.0f / rate : 0.0f;
            // Time left in the step when each particle is born. At 100 a second and a step of 0.05
            // s, five particles are created with 0.05, 0.04, 0.03, 0.02 and 0.01 s, so the
            // earliest has lived longest.
            float remaining = seconds;
            for (int i = 0; i < count; ++i) {
                const Math::Vector3f position =
                    SampleEmitterVolume(*manager, m, type.ellipsoidal, type.surface, extents);
                Math::Vector3f velocity(0.0f, 0.0f, 0.0f);
                // Without a dynamics the velocity stays 0, and the child keeps the spray's
                // orientation further down.
                if (dynamics) {
                    velocity =
                        RandomDirectionInCone(*manager, direction, cone, speed) + GetVelocity() * type.inheritVelocity;
                    // Shortens the vector but keeps its direction: a speed of 800 is multiplied by
                    // 0.75. Comparing squares avoids a square root for the usual slow particle.
                    if (velocity.LengthSquared() > kSprayMaxSpeed * kSprayMaxSpeed)
                        velocity = velocity * (kSprayMaxSpeed / velocity.Length());
                    // These must be set before CreateChild, which is handed the dynamics. The same
                    // object serves each particle in turn, so nothing set here may be left over
                    // from the one before.
                    dynamics->SetVelocity(velocity);
                    dynamics->SetPosition(position);
                    dynamics->SetDrag(type.drag);
                    dynamics->SetAnchor(GetTransform().GetTranslation());
                    dynamics->SetLength(GetLength());
                }
                const FXHandle child = manager->CreateChild(particle, dynamics, GetHandle(), remaining);
                // No child may have been made; the position and the remaining time still move on,
                // so later ones keep their places.
                if (!child.IsNull()) {
                    manager->SetScale(child, GetScale() * particleScale);
                    manager->SetVisible(child, IsVisible());
                    manager->SetMinCullRadius(child, cullRadius);
                    Math::Matrix43f placed = GetTransform();
                    // Points the child along its motion. Below a speed of 0.001 there is no usable
                    // direction, and the spray's own basis stays.
                    if (velocity.LengthSquared() >= 1e-6f) {
                        Math::Matrix33f basis;
                        Math::BasisFromDirection(basis, velocity);
                        placed.SetBasis(basis);
                    }
                    placed.SetTranslation(position);
                    manager->SetTransform(child, placed);
                }
                m.SetTranslation(m.GetTranslation() + step);
                remaining = std::max(remaining - interval, 0.0f);
            }
        }
        if (scaled) scaled->SetGravityScale(gravity0);
    }
    // The loop has walked m along the whole path, so this is where the next update's path begins.
    m_previous = m.GetTranslation();
    SetCullRadius(cullRadius);
    SetCollisionRadius(0.0f);
}

Math::Vector3f SampleEmitterVolume(FXManager& manager, const Math::Matrix43f& m, bool ellipsoidal, bool surface,
                                   const Math::Vector3f& e)
{
    const auto u = [&manager]() { return FXRandomUnit(manager); };
    Math::Vector3f p;
    if (!ellipsoidal && !surface) {
        // Extents are full widths centred on the origin: an x extent of 4 gives points from -2 to
        // 2.
        p.x = (u() - 0.5f) * e.x;
        p.y = (u() - 0.5f) * e.y;
        p.z = (u() - 0.5f) * e.z;
    } else if (ellipsoidal && !surface) {
        Math::Vector3f q;
        for (int draw = 0; draw < kSprayRoundedDraws; ++draw) {
            q.x = u() - 0.5f;
            q.y = u() - 0.5f;
            q.z = u() - 0.5f;
            // Trims the corners of the unit cube: a corner has a squared length of 0.75 and is
            // drawn again, while the middle of an edge, at 0.5, just passes. If no draw passes,
            // the last one is used as it is.
            if (q.LengthSquared() <= 0.5f) break;
        }
        p = {q.x * e.x, q.y * e.y, q.z * e.z};
    } else if (surface && !ellipsoidal) {
        const float yz = e.y * e.z;
        const float xz = e.x * e.z;
        const float area = yz + xz + e.x * e.y;
        // Picks a pair of opposite faces in proportion to its area, so that points are spread
        // evenly over the box. For extents 2, 1, 1 the areas are 1, 2 and 2 of 5: a pick below 0.2
        // gives x, below 0.6 y, otherwise z. A flat line or point has no area and takes z without
        // dividing.
        const float pick = u();
        int axis = 2;
        if (area > 0.0f && yz / area > pick)
            axis = 0;
        else if (area > 0.0f && (yz + xz) / area > pick)
            axis = 1;
        const float side = u() < 0.5f ? 0.5f : -0.5f;
        for (int i = 0; i < 3; ++i) p[i] = i == axis ? side * e[i] : (u() - 0.5f) * e[i];
    } else {
        // A uniform height and a uniform angle cover a sphere evenly; the extents then stretch it
        // into an ellipsoid. The max keeps rounding from passing a negative number to the square
        // root.
        const float z = 2.0f * u() - 1.0f;
        const float phi = kSprayTwoPi * u();
        const float rho = std::sqrt(std::max(1.0f - z * z, 0.0f));
        p = {0.5f * rho * std::cos(phi) * e.x, 0.5f * rho * std::sin(phi) * e.y, 0.5f * z * e.z};
    }
    return p.TransformPoint(m);
}

Math::Vector3f RandomDirectionInCone(FXManager& manager, const Math::Vector3f& d, float cone, float speed)
{
    Math::Matrix33f basis;
    Math::BasisFromDirection(basis, d);
    // The angle itself is drawn evenly, which makes directions denser near the axis than at the
    // rim of the cone.
    const float theta = FXRandomUnit(manager) * cone * 0.5f;
    const float phi = FXRandomUnit(manager) * kSprayTwoPi;
    const Math::Vector3f v = basis.Row(1) * std::cos(theta) +
                             (basis.Row(2) * std::sin(phi) + basis.Row(0) * std::cos(phi)) * std::sin(theta);
    return v.Normalised() * speed;
}

} // namespace FXSpray
