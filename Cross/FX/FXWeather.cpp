/*
 * Emits weather particles in a box around the camera. The type keeps the emitter's curves and, at
 * the end of each render, the camera's view matrix; the object adopts that matrix on its next
 * update, advances its age, and turns the step into a whole number of child effects. Positions are
 * worked out by undoing the view matrix, so the emitter's transform is a view transform rather
 * than a place in the world. Children share the manager's weather dynamics object, which is
 * refilled before each one is created. Ghost offsets belong to the type and are shared by its
 * emitters.
 */
#include "Cross/FX/FXWeather.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/FX/FXRenderedType.h"
#include "Cross/FX/FXSpray.h"
#include "Cross/FX/FXUtil.h"
#include "math/CameraDesc.h"
#include "math/Matrix33f.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FXWeather {

namespace {

constexpr float kWeatherNeverCulled = 1000000.0f;
constexpr float kWeatherMaxSpeed = 200.0f;

// v times the transpose of m's rotation rows.
Math::Vector3f TimesRotationTranspose(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    // For orthonormal rows the transpose is the inverse, so this turns a vector from view axes
    // back to world axes without inverting the matrix.
    return {v.Dot(m.Row(0)), v.Dot(m.Row(1)), v.Dot(m.Row(2))};
}

} // namespace

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

// ---- type --------------------------------------------------------------------------

Type::Type()
{
    // Curve times are fractions of the duration: by default the rate starts at 50 particles a
    // second and reaches 0 at the end, while the cone opens from 0 to 180 degrees.
    rate = {{0.0f, 50.0f}, {1.0f, 0.0f}};
    rateLod = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    deviation = {{0.0f, 0.0f}, {1.0f, 180.0f}};
    volume = {{0.0f, {25.0f, 10.0f, 25.0f}}, {1.0f, {25.0f, 10.0f, 25.0f}}};
    direction = {{0.0f, {0.0f, -1.0f, 0.0f}}, {1.0f, {0.0f, -1.0f, 0.0f}}};
    offset = {{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
    speed = {{0.0f, 10.0f}, {1.0f, 10.0f}};
    rotRate = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    particleScale = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    wind = {{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
}

Type::~Type()
{
    // The particle type names us as its parent: it goes first.
    m_particle.reset();
}

float Type::GetLifetime() const
{
    // A looping emitter has no end of its own, so it reports the largest float instead of one pass
    // of the loop.
    return loop ? std::numeric_limits<float>::max() : duration;
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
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

void Type::EndRender(const CameraDesc& camera, Texture*, float, float)
{
    // Obj::Update reads this later, so the weather follows the view of the last finished render.
    m_view = camera.view;
}

void Type::ListSubEffects(FXManager::SubEffectList& list)
{
    list.clear();
    ListSubEffect("Particle_Fx", m_particle.get(), list);
}

void Type::RebuildGhostOffsets(int count, float radius, float height)
{
    // Rebuilt from nothing; a count of 0 leaves the list empty.
    m_ghosts.clear();
    for (int i = 0; i < count; ++i) {
        const float u1 = FXTypeRandomUnit(*this);
        const float u2 = FXTypeRandomUnit(*this);
        const float u3 = FXTypeRandomUnit(*this);
        // Ghosts spread half the radius to each side in x and z, but only upwards in y, to 1.5
        // times the height. With radius 100 and height 10, u2 = 0.75 gives x = 25 and u1 = 0.5
        // gives y = 7.5.
        m_ghosts.push_back({(u2 - 0.5f) * radius, u1 * height * 1.5f, (u3 - 0.5f) * radius});
    }
}

void Type::BuildProperties()
{
    // The properties are bound to the addresses of this type's fields, so the fields must stay
    // where they are as long as the properties live.
    AddProperty(std::make_unique<FXPropFloatLimit>("Emitter_Duration", "Emitter duration, in seconds", &duration,
                                                   FXPropPredLimit<float>{0.0f, 30.0f}));
    AddProperty(std::make_unique<FXPropBool>("Emitter_Loop", "", &loop));
    AddProperty(std::make_unique<FXPropBool>(
        "Emitter_RandomStartTime",
        "Randomizes the start time so that two instances of the same effect will be offset in time. ONLY works when "
        "looping the effect",
        &randomStartTime));
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Emitter_InheritVelocity", "Percentage of parents velocity that is inherited by particles.  0.0 to 1.0",
        &inheritVelocity, FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("Emitter_Drag",
                                                   "Speed at which the velocity of a particle decays.  0.0 to 1.0",
                                                   &drag, FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Rate", "Number of particles emitted in a second", &rate,
                                                   FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Rate_LOD%",
                                                   "Percentage of the rate that we can reduce emission to.", &rateLod,
                                                   FXCurveLimit(0.0f, 100.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_Deviation", "Cone of emission, in degrees", &deviation,
                                                   FXCurveLimit(0.0f, 360.0f)));
    AddProperty(std::make_unique<FXPropCurveVolume>("Emitter_Volume", "", &volume));
    AddProperty(std::make_unique<FXPropCurveVector>(
        "Emitter_Direction", "Direction of emitter emission,by default is 0,-1,0 (down) ", &direction));
    AddProperty(std::make_unique<FXPropCurveVector>("Emitter_Offset", "", &offset));
    AddProperty(std::make_unique<FXPropCurveFloat>("Particle_Speed", "", &speed, FXCurveLimit(0.0f, 1000.0f)));
    AddProperty(std::make_unique<FXPropBool>("Emitter_RandomizeRate",
                                             "Modulate particles emmitted at random during playback", &randomizeRate));
    AddProperty(
        std::make_unique<FXPropBool>("Particle_RandomizeSpeed", "Modulate particles speed at random", &randomizeSpeed));
    AddProperty(std::make_unique<FXPropCurveFloat>("Emitter_RotRate", "Emitter rotation rate, in degrees / second",
                                                   &rotRate, FXCurveLimit(-720.0f, 720.0f)));
    // The sub-effect property also gets this type, which becomes the particle type's parent; the
    // destructor relies on that relation.
    AddProperty(std::make_unique<FXPropSubFX>("Particle_Fx", "Name of fx to be used as a particle", this, &m_particle));
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Particle_Buoyancy", "Set The buoyancy of particles (0 fall straight, 1 float and swirl a lot)", &buoyancy,
        FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropIntLimit>("Particle_Ghosts",
                                                 "Number of visual duplicates (ghosts) of this particle (between 0-30",
                                                 &ghosts, FXPropPredLimit<int32_t>{0, 40}));
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Particle_GhostsRadius",
        "Maximum distance (0-100) to which ghosts of this particle will appear on the world (randomly) ", &ghostsRadius,
        FXPropPredLimit<float>{0.0f, 200.0f}));
    AddProperty(std::make_unique<FXPropCurveFloat>(
        "Particle_Scale", "Multiplies the scale of spawned fx depending on the age of the emitter", &particleScale,
        FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveVector>("Wind", "Wind factor affecting the weather particles", &wind));
    AddProperty(std::make_unique<FXPropBool>("Wind_RandomizeSpeed", "Change wind speed randomly", &windRandomizeSpeed));
    // The base class adds its properties after the ones above.
    FXManager::Type::BuildProperties();
    // A first set from the current fields; Emit makes a new one when the count no longer matches.
    RebuildGhostOffsets(ghosts, ghostsRadius, kGhostHeight);
}

// ---- object ------------------------------------------------------------------------

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument)
{
    // The emitter travels with the camera, so both the radius and its lower bound are made huge to
    // keep it from being culled.
    SetCullRadius(kWeatherNeverCulled);
    SetMinCullRadius(kWeatherNeverCulled);
}

Math::Vector3f Obj::GetWeatherWind(float randomUnit) const
{
    const Type& type = WeatherType();
    // The wind curve is read at the emitter's age, held at its last key once the duration is over.
    // A duration of 0 reads the end directly and avoids the division.
    const float t = type.duration > 0.0f ? std::min(m_age / type.duration, 1.0f) : 1.0f;
    Math::Vector3f wind = FXCurveVectorValue(type.wind, t);
    // The caller supplies the random number: 0 to 1 becomes a factor of 0.5 to 1.5.
    if (type.windRandomizeSpeed) wind *= randomUnit + 0.5f;
    return wind;
}

bool Obj::Update(float seconds)
{
    const Type& type = WeatherType();
    // True tells the caller that the effect is over, so a stopped emitter makes no more particles.
    if (IsStopped()) return true;
    // The first update keeps the transform the emitter was given; later ones replace it with the
    // saved view.
    if (m_first) {
        m_first = false;
    } else {
        SetTransform(type.GetViewMatrix());
    }
    // This is the view matrix's translation, not a world position; Emit converts it. The spin
    // below changes only the rotation rows, so it stays valid.
    m_emitter = GetTransform().GetTranslation();

    // A duration of 0 would divide by zero and never wrap: such an emitter
    // stands at its end.
    const float d = type.duration;
    const float t0 = d > 0.0f ? std::min(m_age / d, 1.0f) : 1.0f;
    m_age += seconds;
    // The loop handles steps longer than the duration. With a duration of 2, an age of 1.9 and a
    // step of 0.3, t0 is 0.95, the age wraps from 2.2 to 0.2 and t1 is 0.1, so t1 can be smaller
    // than t0.
    if (type.loop && d > 0.0f && m_age >= d) {
        do {
            m_age -= d;
        } while (m_age >= d);
    }
    const float t1 = d > 0.0f ? std::min(m_age / d, 1.0f) : 1.0f;

    const float turn = FXCurveValue(type.rotRate, t1);
    if (turn != 0.0f) {
        Math::Matrix43f m = GetTransform();
        const Math::Matrix43f spin = Math::Matrix43f::MakeRotationY(turn * seconds);
        // The new rows are each mixed from all three old ones, so they are read from a copy while
        // m is overwritten. The result is spin times the old rotation, with the translation kept.
        const Math::Matrix43f was = m;
        for (int row = 0; row < 3; ++row) {
            const Math::Vector3f r = spin.Row(row);
            m.SetRow(row, was.Row(0) * r.x + was.Row(1) * r.y + was.Row(2) * r.z);
        }
        SetTransform(m);
    }
    Emit(seconds, t0, t1);
    // Without this a looping emitter of duration 0 would satisfy the test below and end at once.
    if (type.loop && d <= 0.0f) return false;
    return d <= m_age;
}

void Obj::Emit(float seconds, float t0, float t1)
{
    Type& type = WeatherType();
    FXManager* manager = type.GetManager();
    const Math::Vector3f volume = FXCurveVectorValue(type.volume, t1);
    // The rebuild is triggered by the count alone; the height used is that of the volume at this
    // moment.
    if (type.ghosts != static_cast<int32_t>(type.GetGhostOffsets().size())) {
        type.RebuildGhostOffsets(type.ghosts, type.ghostsRadius, volume.y);
    }
    float rate = FXCurveMean(type.rate, t0, t1);
    // The random factor lies between 0.2 and 1, so it only ever thins the emission.
    if (type.randomizeRate) rate *= 0.2f + 0.8f * FXTypeRandomUnit(type);
    // The fraction is carried over so that low rates still emit: 50 a second over 0.03 s is 1.5,
    // plus 0.7 left over makes 2.2, giving 2 particles and 0.2 for next time. Particles cut by the
    // limit below are dropped, not carried.
    const float g = rate * seconds + m_remainder;
    int n = static_cast<int>(g);
    m_remainder = g - static_cast<float>(n);
    // A weather left off screen for minutes must not make thousands of
    // particles at once.
    n = std::min(n, FXSpray::kMaxEmitPerUpdate);
    SetCollisionRadius(0.0f);
    if (n <= 0 || !manager) return;

    const Math::Matrix43f m = GetTransform();
    // For a view matrix, the negated translation turned back by the rotation is the camera's
    // position in the world.
    const Math::Vector3f anchor = TimesRotationTranspose(-m.GetTranslation(), m);
    float speed = FXCurveValue(type.speed, t1);
    // Drawn once per update, so the particles of one batch share the same speed factor of 0.5 to
    // 1.5.
    if (type.randomizeSpeed) speed *= FXRandomUnit(*manager) + 0.5f;
    const float cone = FXCurveValue(type.deviation, t1) * 3.14159265358979f / 180.0f;
    const float particleScale = FXCurveValue(type.particleScale, t1);
    const Math::Vector3f direction = FXCurveVectorValue(type.direction, t1).Normalised();
    const Math::Vector3f extents = volume * GetScale();

    // Null when the manager has no dynamics of this class; the particles are then created without
    // one.
    auto* dynamics = dynamic_cast<FXWeatherDynamics*>(manager->GetDynamics(FXDyn_Weather));
    if (dynamics) {
        dynamics->SetVelocity(direction);
        dynamics->SetSway(type.buoyancy);
    }
    FXManager::Type* particle = type.GetParticleType();
    if (!particle) return;
    // Particles are spread over the step by giving each a different time already lived. At 50 a
    // second and a step of 0.06 s, three particles get 0.06, 0.04 and 0.02; the floor of 0 below
    // covers one more from the remainder.
    const float interval = rate > 0.0f ? 1.0f / rate : 0.0f;
    float remaining = seconds;
    for (int i = 0; i < n; ++i) {
        Math::Vector3f s{0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            // The offset lies within half the extent on either side, so 25 gives -12.5 to 12.5. An
            // axis of extent 0 stays centred and uses no random number.
            if (extents[k] != 0.0f) s[k] = FXRandomUnit(*manager) * extents[k] - extents[k] * 0.5f;
        }
        // With s at zero this equals the anchor: an unrotated view with translation (0, 0, -10)
        // gives (0, 0, 10). The box is symmetric, so negating s does not change the spread.
        const Math::Vector3f position = -TimesRotationTranspose(m_emitter + s, m);
        Math::Vector3f velocity =
            FXSpray::RandomDirectionInCone(*manager, direction, cone, speed) + GetVelocity() * type.inheritVelocity;
        // Inherited velocity can be large after a camera jump; the speed is capped at 200 with the
        // direction kept.
        if (velocity.LengthSquared() > kWeatherMaxSpeed * kWeatherMaxSpeed) {
            velocity = velocity.Normalised() * kWeatherMaxSpeed;
        }
        if (dynamics) {
            dynamics->SetVelocity(velocity);
            dynamics->SetPosition(position);
            dynamics->SetDrag(type.drag);
            dynamics->SetAnchor(anchor);
            dynamics->SetLength(GetLength());
        }
        const FXHandle child = manager->CreateChild(particle, dynamics, GetHandle(), remaining);
        // Creation can fail; the time still moves on below, so later particles keep their spacing.
        if (!child.IsNull()) {
            manager->SetScale(child, GetScale() * particleScale);
            manager->SetVisible(child, true);
            manager->SetMinCullRadius(child, kWeatherNeverCulled);
            Math::Matrix43f placed;
            // Below a speed of 0.001 there is no usable direction to build a basis from, so the
            // child keeps the default orientation.
            if (velocity.LengthSquared() >= 1e-6f) {
                Math::Matrix33f basis;
                Math::BasisFromDirection(basis, velocity);
                placed.SetBasis(basis);
            }
            placed.SetTranslation(position);
            manager->SetTransform(child, placed);
        }
        remaining = std::max(remaining - interval, 0.0f);
    }
}

} // namespace FXWeather
