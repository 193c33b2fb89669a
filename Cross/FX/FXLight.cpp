/*
 * Drives one point light in the light manager for each effect object. The type holds curves over a
 * normalised time of 0 to 1, and its objects read them through their type pointer, so all objects
 * of a type share them. An object adds its light on construction, samples the curves and pushes
 * the results to the light on each update, and removes the light when destroyed. Only the light's
 * id is kept; the manager is fetched again for each use, and without a manager or a valid id the
 * light calls are skipped.
 */
#include "Cross/FX/FXLight.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <string>

namespace FXLight {

namespace {

constexpr uint32_t kLightWarningCode = FXManager::kWarningCode;

} // namespace

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

Type::Type()
{
    // Two equal keys at times 0 and 1 make each default curve flat: radius 1, attenuation 1,
    // white, no offset.
    const MathPrim::Colour white = MathPrim::Colour::FromARGB(0xFFFFFFFFu);
    radius = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    attenuation = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    colour = {{0.0f, white}, {1.0f, white}};
    offset = {{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
}

Type::~Type() = default;

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    return FXManager::Construct<Obj>(storage, this, own, parent, creationArgument);
}

void Type::BuildProperties()
{
    AddProperty(std::make_unique<FXPropCurveFloat>("Radius", "", &radius, FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Attenuation", "0.0-Infinity. Start with 0.1", &attenuation,
                                                   FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropTimeColours>("Colour", "", &colour));
    AddProperty(std::make_unique<FXPropCurveVector>("Offset", "", &offset));
    AddProperty(std::make_unique<FXPropBool>("Loop", "", &loop));
    // Update needs a duration above zero: it divides the age by it and, when looping, subtracts it
    // until the age falls below it.
    AddProperty(std::make_unique<FXPropFloatLimit>("Duration", "", &duration, FXPropPredLimit<float>{0.1f, 30.0f}));
    FXManager::Type::BuildProperties();
}

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument), m_light(LightManager::kInvalidId)
{
    LightManager* lights = LightManager::Instance();
    if (!lights) return; // no light manager (headless tools): the effect runs dark
    vx::LightDesc desc;
    desc.type = vx::LightDesc::Point;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(black, black + 4, desc.diffuse);
    std::copy(black, black + 4, desc.specular);
    std::fill(desc.position, desc.position + 3, 0.0f);
    std::fill(desc.direction, desc.direction + 3, 0.0f);
    desc.range = 1.0f;
    desc.falloff = 0.1f;
    desc.attenuation0 = desc.attenuation1 = desc.attenuation2 = 0.0f;
    m_light = lights->AddLight(desc, "FXLight");
    lights->TagLight(m_light, true);
    Math::Vector3f world = m_offset;
    world.TransformPoint(GetTransform());
    lights->SetLightColour(m_light, black);
    lights->SetLightSpecular(m_light, black);
    lights->SetLightAttenuation(m_light, 0.1f);
    lights->SetLightPosition(m_light, world);
    lights->SetLightRange(m_light, 1.0f);
}

Obj::~Obj()
{
    LightManager* lights = LightManager::Instance();
    if (lights && m_light != LightManager::kInvalidId) lights->RemoveLight(m_light);
}

void Obj::SetVisible(bool visible)
{
    FXManager::Object::SetVisible(visible);
    LightManager* lights = LightManager::Instance();
    // Uses IsVisible() after the base call rather than the argument, so the light follows the
    // state the base class reports.
    if (lights && m_light != LightManager::kInvalidId) lights->SetLightEnabled(m_light, IsVisible());
}

bool Obj::Update(float seconds)
{
    const Type& type = LightType();
    // Stopping ends a looping light at once, while one that does not loop plays on to its
    // duration; a kill ends both.
    if ((IsStopped() && type.loop) || IsKilled()) return true;
    m_age += seconds;
    // Wrapping keeps the remainder, so the cycle does not drift: with a duration of 5, an age of
    // 5.2 becomes 0.2. A looping light therefore never ends through the age test below.
    if (type.loop) {
        while (m_age >= type.duration) m_age -= type.duration;
    }
    if (m_age >= type.duration) return true;

    const float t = std::min(m_age / type.duration, 1.0f);
    // A colour curve without keys cannot be sampled: the light keeps its colour.
    if (!type.colour.empty()) m_colour = FXCurveColourValue(type.colour, t);
    m_offset = FXCurveVectorValue(type.offset, t);
    // The scale is applied before the test below, so a curve radius of 1 at scale 0.05 also warns.
    m_radius = FXCurveValue(type.radius, t) * GetScale();
    m_attenuation = FXCurveValue(type.attenuation, t);

    // Warns once per object, since this would otherwise repeat on every update; the names run from
    // this type up through its parents. The light is still updated.
    if (m_radius < 0.1f && !m_warned) {
        std::string names;
        for (const FXManager::Type* t2 = &type; t2; t2 = t2->GetParent()) names += std::string(">") + t2->GetName();
        dbWarningfAux(kLightWarningCode, "FX Light with radius or scale of 0: %s", names.c_str());
        m_warned = true;
    }

    Math::Vector3f world = m_offset;
    world.TransformPoint(GetTransform());
    if (LightManager* lights = LightManager::Instance(); lights && m_light != LightManager::kInvalidId) {
        // Colour channels go from 0..255 to 0..1, so 255 becomes 1.0.
        const float rgba[4] = {m_colour.r / 255.0f, m_colour.g / 255.0f, m_colour.b / 255.0f, m_colour.a / 255.0f};
        lights->SetLightPosition(m_light, world);
        lights->SetLightColour(m_light, rgba);
        lights->SetLightRange(m_light, m_radius);
        lights->SetLightAttenuation(m_light, m_attenuation);
        // The manager visits lights by this value (its priority): larger
        // lights first.
        lights->SetLightPriority(m_light, m_radius + 1.0f);
    }

    // The scale enters a second time here (the radius carries it already):
    // the cull and collision spheres of existing effects were tuned to it.
    const float r = m_radius * GetScale();
    // With a curve radius of 10 at scale 2, the light's range is 20 but both spheres get 40.
    SetCollisionRadius(r);
    SetCullRadius(r);
    return false;
}

} // namespace FXLight
