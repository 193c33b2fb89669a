// SimVisAnimator: the visual blueprint's attributes, read once while the
// animator is made. A number attribute that exists overrides its default;
// every number is read only after its existence was tested, so the map's
// "missing" value never gets in.
#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/GameAttributeMap.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "math/NumberParse.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/VehiclePhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The visuals' default LOD distances, squared, for blueprints that give
// none.
constexpr float kDefaultGameMeshLodDistSq = 225.0f;
constexpr float kDefaultNisMeshLodDistSq = 625.0f;
constexpr float kDefaultGameSkinningLodDistSq = 225.0f;

bool IsTrue(const GameAttributeMap& attributes, const char* name)
{
    return attributes.HasFloat(name) && attributes.GetFloat(name) > 0.0f;
}

float NumberOr(const GameAttributeMap& attributes, const char* name, float fallback)
{
    return attributes.HasFloat(name) ? attributes.GetFloat(name) : fallback;
}

// The attribute's distance squared, at least 1; the default when absent.
float LodDistSq(const GameAttributeMap& attributes, const char* name, float fallback)
{
    if (!attributes.HasFloat(name)) return fallback;
    const float d = attributes.GetFloat(name);
    return std::max(d * d, 1.0f);
}

// Ratio of a percentage in 0..100, else the fallback with the message.
float Percent(const GameAttributeMap& attributes, const char* name, float fallback, const char* message)
{
    if (!attributes.HasFloat(name)) return fallback;
    const float value = attributes.GetFloat(name);
    if (value < 0.0f || value > 100.0f) {
        dbTracef("%s", message);
        return fallback;
    }
    return value / 100.0f;
}

float Unit()
{
    return static_cast<float>(AnimRandom::GetUnitInclusive());
}

} // namespace

void SimVisAnimator::ReadAttributes(const GameAttributeMap& attributes)
{
    // Visibility and occlusion. The decals and light level follow the
    // in-view state, which ends up off: only the always-visible bit stays.
    m_flags &= ~Flag_AlwaysVisible;
    if (attributes.HasFloat("always_visible")) {
        SetInView(true);
        SetFlag(Flag_AlwaysVisible, attributes.GetFloat("always_visible") > 0.0f);
    }
    m_flags &= ~(Flag_Occluder | Flag_Occludee);
    SetFlag(Flag_Occluder, IsTrue(attributes, "occluder"));
    SetFlag(Flag_Occludee, IsTrue(attributes, "occludee"));

    // Picking.
    m_selectionSloppiness = NumberOr(attributes, "selection_sloppiness", 0.0f);
    m_selectionFlags = 0;
    if (IsTrue(attributes, "selection_ground")) m_selectionFlags |= 4;
    if (IsTrue(attributes, "selection_child")) m_selectionFlags |= 2;
    if (IsTrue(attributes, "selection_volume")) m_selectionFlags |= 1;
    if (m_selectionFlags == 0) m_selectionFlags = 1;

    m_lodDistSq[0] = LodDistSq(attributes, "distance_game_mesh_lod", kDefaultGameMeshLodDistSq);
    m_lodDistSq[1] = LodDistSq(attributes, "distance_nis_mesh_lod", kDefaultNisMeshLodDistSq);
    m_lodDistSq[2] = LodDistSq(attributes, "distance_game_skinning_lod", kDefaultGameSkinningLodDistSq);
    SetInView(false);

    m_velocityVariable = GetFloatVariable("velocity");
    // Ten variables that vary the look of entities of one type; there is
    // no "random_display_1".
    for (int i = 1; i <= 10; ++i) {
        char name[24];
        if (i == 1)
            std::snprintf(name, sizeof(name), "random_display");
        else
            std::snprintf(name, sizeof(name), "random_display_%d", i);
        const int32_t index = GetFloatVariable(name);
        SetFloatVariable(index, Unit());
    }

    m_melee = MeleeValues();
    if (attributes.HasFloat("melee_size")) {
        // Range-checked before it becomes an integer: a huge, infinite or
        // NaN size from the file is out of range like 3 is.
        int32_t size = 0;
        if (TryNumberToInt<int32_t>(attributes.GetFloat("melee_size"), size, 0, 2))
            m_melee.size = size;
        else
            dbTracef("SIMVIS -- Melee size must be 0 (small), 1 (medium) or 2 (large)!");
    }
    m_melee.blockRatio =
        Percent(attributes, "melee_block_ratio", 0.25f, "SIMVIS -- Melee block ratio must be between 0 and 100%!");
    m_melee.unsyncedDamageRatio = Percent(attributes, "melee_unsynced_damage_ratio", 0.0f,
                                          "SIMVIS -- Unsycned damage ratio must be between 0 and 100%!");

    // The shadow manager makes the shadow of a type other than 0.
    // A type that no integer holds (NaN, infinite, beyond 32 bits) is no
    // shadow type at all: no shadow.
    m_shadowType = 0;
    int32_t shadowType = 0;
    if (attributes.HasFloat("shadow_type") && TryNumberToInt<int32_t>(attributes.GetFloat("shadow_type"), shadowType))
        m_shadowType = shadowType;
    if (EntityShadowManager* shadows = EntityShadowManager::Instance(); shadows && m_shadowType != 0) {
        const float shadowScale = attributes.HasFloat("shadow_scale") ? attributes.GetFloat("shadow_scale") : 0.027f;
        std::string shadowTexture;
        if (attributes.HasString("shadow_texture")) attributes.GetString("shadow_texture", shadowTexture);
        m_shadow = shadows->CreateShadow(m_shadowType, this, shadowTexture.empty() ? nullptr : shadowTexture.c_str(),
                                         shadowScale, IsTrue(attributes, "shadow_force_update_bbox"));
    }

    float scale = 1.0f;
    if (attributes.HasFloat("vis_scale_min") && attributes.HasFloat("vis_scale_max")) {
        const float a = attributes.GetFloat("vis_scale_min");
        const float b = attributes.GetFloat("vis_scale_max");
        const float low = std::min(a, b), high = std::max(a, b);
        scale = high - low > 0.0f ? low + Unit() * (high - low) : low;
    }
    SetVisScale(scale);

    if (attributes.HasFloat("vehicle_physics")) ReadVehiclePhysics(attributes);
    if (attributes.HasFloat("infantry_physics")) {
        m_sway = std::make_unique<InfantrySway>(NumberOr(attributes, "infantry_sway_update_time", 4.0f),
                                                NumberOr(attributes, "infantry_sway_random_radius", 0.25f));
    }
}

void SimVisAnimator::ReadVehiclePhysics(const GameAttributeMap& attributes)
{
    VehiclePhysics::Settings s;
    s.width = NumberOr(attributes, "vehicle_width", s.width);
    s.length = NumberOr(attributes, "vehicle_length", s.length);
    // The physics holds the count to its own few wheels; a count beyond
    // any integer is held first (NaN keeps the default).
    if (attributes.HasFloat("vehicle_nr_wheels"))
        s.wheelsPerSide =
            ClampNumberToInt<int32_t>(attributes.GetFloat("vehicle_nr_wheels"), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(), s.wheelsPerSide);
    s.springConstant = NumberOr(attributes, "vehicle_spring_constant", s.springConstant);
    s.damperConstant = NumberOr(attributes, "vehicle_damper_constant", s.damperConstant);
    s.wheelTravel = NumberOr(attributes, "vehicle_wheel_travel", s.wheelTravel);
    s.accelerationFactor = NumberOr(attributes, "vehicle_acceleration_factor", s.accelerationFactor);
    s.gravity = NumberOr(attributes, "vehicle_gravity", s.gravity);
    s.maxAngle = NumberOr(attributes, "vehicle_max_angle", s.maxAngle);
    s.heightOffset = NumberOr(attributes, "vehicle_height_offset", s.heightOffset);
    s.renderOffset = NumberOr(attributes, "vehicle_render_offset", s.renderOffset);
    // These two are on only for exactly 1.
    s.floatOnWater = NumberOr(attributes, "vehicle_float_on_water", 0.0f) == 1.0f;
    s.debugRender = NumberOr(attributes, "vehicle_debug_render", 0.0f) == 1.0f;
    m_vehicle = std::make_unique<VehiclePhysics>(s, m_terrain);

    const RenderModel* model = m_instance.GetModel();
    const BoneList* bones = model ? model->GetSkeleton() : nullptr;
    auto bone = [bones](const char* name, Math::Matrix43f& bind) {
        const int32_t index = bones ? bones->Find(KeyFromName(name).value) : -1;
        bind = index >= 0
                   ? Math::Matrix43f::FromQuatTranslation(bones->GetOrientation(index), bones->GetPosition(index))
                   : Math::Matrix43f::Identity();
        return index;
    };
    Math::Matrix43f bind;
    const int32_t left = bone("Left_Tread", bind);
    m_vehicle->SetLeftTreadBone(bind, left);
    const int32_t right = bone("Right_Tread", bind);
    m_vehicle->SetRightTreadBone(bind, right);
}

void SimVisAnimator::SetVisScale(float scale)
{
    m_visScale = std::max(scale, 0.1f);
    m_instance.SetBoundsScale(m_visScale);
    m_inverseScale = m_visScale == 1.0f ? Math::Matrix43f::Identity()
                                        : Math::Matrix43f::MakeScale(Math::Vector3f(1.0f, 1.0f, 1.0f) / m_visScale);
}
