// SimVisAnimator: the visual physics on top of the simulated position (a
// vehicle's body and treads, the sway of infantry), the dynamic decals that
// follow the entity, and what each viewing player sees of it (opacity and
// tint).
#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Simulation/DynamicDecals.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimatorEventSink.h"
#include "simvis/VehiclePhysics.h"
#include "math/MathFunc.h"

#include <cmath>

namespace {

constexpr float kTreadDeadZone = 0.2f;

uint32_t LerpColour(uint32_t from, uint32_t to, float e)
{
    uint32_t out = from & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xFFu);
        const float b = static_cast<float>((to >> shift) & 0xFFu);
        out |= (static_cast<uint32_t>(a + (b - a) * e) & 0xFFu) << shift;
    }
    return out;
}

} // namespace

// --- Vehicle physics ---

void SimVisAnimator::EnablePhysics(bool enable)
{
    if (!m_vehicle) return;
    if (enable && !m_vehicle->IsEnabled()) m_vehicle->Resync(*m_current);
    m_vehicle->SetEnabled(enable);
}

bool SimVisAnimator::IsPhysicsEnabled()
{
    return m_vehicle && m_vehicle->IsEnabled();
}

void SimVisAnimator::UpdateVehiclePhysics(float dt)
{
    if (!m_vehicle) return;
    const Math::Matrix43f input = (m_flags & Flag_Drawn) ? m_render : *m_current;
    if (dt > 0.0f) {
        m_vehicle->Update(input, dt);
        SetRenderTransform(m_vehicle->GetBodyTransform());
    } else if (m_flags & Flag_InView) {
        // A paused frame: only a small settling shows.
        const float dy = m_vehicle->GetBodyTransform().m[3][1] - input.m[3][1];
        if (dy != 0.0f && std::fabs(dy) <= 1.0f) SetRenderTransform(m_vehicle->GetBodyTransform());
    }
    if (AnimPose* pose = m_instance.GetPose()) {
        if (m_vehicle->GetLeftTreadBone() != -1)
            pose->SetBoneTransform(m_vehicle->GetLeftTreadBone(), m_vehicle->GetLeftTreadTransform());
        if (m_vehicle->GetRightTreadBone() != -1)
            pose->SetBoneTransform(m_vehicle->GetRightTreadBone(), m_vehicle->GetRightTreadTransform());
    }
    const float speeds[2] = {m_vehicle->GetLeftTreadSpeed(), m_vehicle->GetRightTreadSpeed()};
    for (int side = 0; side < 2; ++side) {
        float v = speeds[side];
        if (v > -kTreadDeadZone && v < kTreadDeadZone) v = 0.0f;
        SetFloatVariable(m_treadVariables[side * 2], v > 0.0f ? v : 0.0f);
        SetFloatVariable(m_treadVariables[side * 2 + 1], v > 0.0f ? 0.0f : std::fabs(v));
    }
}

// --- Infantry sway ---

SimVisAnimator::InfantrySway::InfantrySway(float time, float swayRadius)
    : updateTime(std::max(time, 0.1f)), radius(swayRadius)
{
    NewTarget();
    NewTarget();
}

void SimVisAnimator::InfantrySway::NewTarget()
{
    previous[0] = next[0];
    previous[1] = next[1];
    float x = static_cast<float>(AnimRandom::GetUnitInclusive()) - 0.5f;
    float z = static_cast<float>(AnimRandom::GetUnitInclusive()) - 0.5f;
    const float length = std::sqrt(x * x + z * z);
    if (length > 1e-6f) {
        x /= length;
        z /= length;
    } else {
        x = 1.0f;
        z = 0.0f;
    }
    next[0] = x * radius;
    next[1] = z * radius;
}

void SimVisAnimator::InfantrySway::Step(const Math::Matrix43f& input, float dt, const SimTerrain* terrain)
{
    output = input;
    if (!enabled) return;
    const Math::Vector3f at = input.GetTranslation();
    // The sway moves on only while the entity walks.
    if (at.x != last[0] || at.z != last[2]) {
        last[0] = at.x;
        last[1] = at.y;
        last[2] = at.z;
        timer += dt;
    }
    if (timer > updateTime) {
        timer = 0.0f;
        NewTarget();
    }
    const float h = timer / updateTime;
    float x = at.x + previous[0] + (next[0] - previous[0]) * h;
    float z = at.z + previous[1] + (next[1] - previous[1]) * h;
    float y = at.y;
    if (terrain) {
        // Kept on the map (centred on the origin), and on the ground where
        // it is close.
        const float halfWidth = terrain->GetWidth() * 0.5f, halfDepth = terrain->GetDepth() * 0.5f;
        x = std::clamp(x, -halfWidth, halfWidth);
        z = std::clamp(z, -halfDepth, halfDepth);
        const float ground = terrain->GetHeight(x, z);
        if (std::fabs(ground - y) < 0.5f) y = ground;
    }
    output.SetTranslation({x, y, z});
}

void SimVisAnimator::EnableInfantrySway(bool enable)
{
    if (!m_sway) return;
    m_sway->enabled = enable;
    if (!enable) return;
    m_sway->next[0] = m_sway->next[1] = 0.0f;
    m_sway->NewTarget();
}

void SimVisAnimator::UpdateInfantrySway(float dt)
{
    if (!m_sway || m_override) return;
    m_sway->Step((m_flags & Flag_Drawn) ? m_render : *m_current, dt, m_terrain);
    SetRenderTransform(m_sway->output);
}

// --- Attached decals ---

int32_t SimVisAnimator::AddDecal(int32_t id)
{
    // The next view test shows or hides the new decal with the others.
    m_inViewShown = -1;
    for (size_t i = 0; i < m_decals.size(); ++i) {
        if (m_decals[i].inUse) continue;
        m_decals[i] = {id, true};
        return static_cast<int32_t>(i + 1);
    }
    m_decals.push_back({id, true});
    return static_cast<int32_t>(m_decals.size());
}

int32_t SimVisAnimator::GetDecalId(int32_t index) const
{
    if (index < 1 || index > static_cast<int32_t>(m_decals.size())) return -1;
    const AttachedDecal& decal = m_decals[static_cast<size_t>(index - 1)];
    return decal.inUse ? decal.id : -1;
}

void SimVisAnimator::ForgetDecal(int32_t index)
{
    if (index >= 1 && index <= static_cast<int32_t>(m_decals.size()))
        m_decals[static_cast<size_t>(index - 1)].inUse = false;
}

DynamicDecals* SimVisAnimator::GetDynamicDecals() const
{
    // The decal events make their decals in the render terrain's set when
    // the animator names none: follow them there.
    return m_decalStore ? m_decalStore : SimVisAnimatorEventSink::DecalsFor(nullptr);
}

void SimVisAnimator::UpdateDecals()
{
    // Most entities carry no decal: the store is not even looked up.
    if (m_decals.empty()) return;
    // An entity that will leave its body leaves its decals where they lie
    // for the body to take over.
    const PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (bodies && bodies->KeepsBodies() && (GetEntity().GetState() & 0x10u) == 0) return;
    DynamicDecals* store = GetDynamicDecals();
    if (store == nullptr) return;
    const Math::Matrix43f& render = GetRenderTransform();
    const float yaw = std::atan2(render.m[0][2], render.m[0][0]);
    const Math::Vector3f at = render.GetTranslation();
    for (const AttachedDecal& slot : m_decals) {
        if (!slot.inUse) continue;
        DynamicDecal* decal = store->FindDecal(slot.id);
        if (decal == nullptr) continue; // gone from the decals
        decal->SetPosition(at.x, at.z);
        if (!decal->HasFixedRotation()) decal->SetAngle(yaw);
    }
}

bool SimVisAnimator::ShowDecals(bool show)
{
    if (m_decals.empty()) return true;
    DynamicDecals* store = GetDynamicDecals();
    if (store == nullptr) return false;
    for (const AttachedDecal& slot : m_decals) {
        if (!slot.inUse) continue;
        DynamicDecal* decal = store->FindDecal(slot.id);
        if (decal == nullptr || !decal->LivesWithOwner() || decal->visible == show) continue;
        decal->visible = show;
        decal->dirty = true;
    }
    return true;
}

void SimVisAnimator::ReleaseDecals()
{
    if (m_decals.empty()) return;
    DynamicDecals* store = GetDynamicDecals();
    if (store == nullptr) return;
    for (const AttachedDecal& slot : m_decals) {
        if (!slot.inUse) continue;
        DynamicDecal* decal = store->FindDecal(slot.id);
        if (decal && decal->LivesWithOwner()) decal->Release();
    }
    m_decals.clear();
}

void SimVisAnimator::FadeDecals(float seconds)
{
    if (m_decals.empty()) return;
    DynamicDecals* store = GetDynamicDecals();
    if (store == nullptr) return;
    for (const AttachedDecal& slot : m_decals) {
        if (!slot.inUse) continue;
        if (DynamicDecal* decal = store->FindDecal(slot.id)) decal->FadeOutOver(seconds);
    }
}

// --- What each player sees ---

float SimVisAnimator::GetOpacityFor(const Player* viewer, bool related) const
{
    return viewer && GetEntity().GetOwner() && related ? m_opacity[1] : m_opacity[0];
}

bool SimVisAnimator::GetPlayerTint(const Player* viewer, bool related, uint32_t& colour) const
{
    const Player* owner = GetEntity().GetOwner();
    if (!m_tint || !viewer || !owner || related) return false;
    colour = owner == viewer ? m_tint->own : m_tint->other;
    return true;
}

void SimVisAnimator::SetPlayerTint(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float period)
{
    if (!m_tint) m_tint = std::make_unique<PlayerTint>();
    m_tint->c1 = c1;
    m_tint->c2 = c2;
    m_tint->c3 = c3;
    m_tint->c4 = c4;
    m_tint->period = period;
    m_tint->own = c2;
    m_tint->other = c4;
}

void SimVisAnimator::UpdateTintPulse(uint32_t worldTicks, float tickRate)
{
    if (!m_tint || !(m_tint->period > 0.0f) || !(tickRate > 0.0f)) return;
    const float gameTime = static_cast<float>(worldTicks) / tickRate;
    const float e = (std::sin(gameTime * Math::kTwoPi / m_tint->period) + 1.0f) * 0.5f;
    // A period too short for a float makes the phase infinite: the colours
    // stay as they were rather than become bytes of no number.
    if (!std::isfinite(e)) return;
    m_tint->own = LerpColour(m_tint->c1, m_tint->c2, e);
    m_tint->other = LerpColour(m_tint->c3, m_tint->c4, e);
}

void SimVisAnimator::SetTerrain(const SimTerrain* terrain)
{
    m_terrain = terrain;
    // The vehicle's wheels feel the same ground as the sway.
    if (m_vehicle) m_vehicle->SetTerrain(terrain);
}
