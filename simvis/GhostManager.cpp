/*
 * Keeps frozen copies of entities' looks, draws them and lists them for picking. A ghost takes its
 * look from the entity's animator through FrozenLook::Take, and from then on drawing and picking
 * read that copy and not the live animator. GhostManager::Update must run before Render in a
 * frame: it deletes the queued ghosts, then rebuilds the visible list and the pick entries that
 * Render and picking use. FrozenModelDraw holds the device state for as long as one ghost is being
 * drawn.
 */
#include "simvis/GhostManager.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/Terrain.h"
#include "math/Frustum.h"
#include "math/Matrix44f.h"
#include "simvis/AnimatorHandlerRelations.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<GhostManager>& GhostManagerSlot()
{
    static std::unique_ptr<GhostManager> instance;
    return instance;
}

// The device's controls around a frozen model: 8 the overlay (an int), 13
// a model draw (one byte).
constexpr int32_t kGhostControlOverlay = 8;
constexpr int32_t kGhostControlModelDraw = 13;

void GhostControlInt(int32_t operation, int32_t value)
{
    vxControl(operation, &value);
}

// The control is given the address of a single byte, so the flag goes through a uint8_t and not
// through the int of GhostControlInt.
void GhostControlByte(int32_t operation, bool value)
{
    uint8_t byte = value ? 1 : 0;
    vxControl(operation, &byte);
}

// Splits 0xAARRGGBB into red, green, blue, alpha, each from 0 to 1. For example 0x80FF4000 gives
// 1.0, 0.251, 0.0, 0.502: alpha sits in the top byte but comes out last.
void ColourToFloats(uint32_t argb, float out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFFu) / 255.0f;
}

} // namespace

// The overlay control is raised before the terrain test, so the destructor's lowering of it is
// matched on both paths. Without a terrain the lights and the ambient colour are left untouched.
FrozenModelDraw::FrozenModelDraw(const Terrain* terrain, const SimVisPlayerRelations* relations, const World* world)
    : m_relations(relations), m_world(world)
{
    GhostControlInt(kGhostControlOverlay, 1);
    if (ShadowVolumeManager* volumes = ShadowVolumeManager::Instance()) volumes->BeginModel(nullptr);
    if (terrain == nullptr) return;
    vx::LightDesc sun;
    sun.type = vx::LightDesc::Directional;
    ColourToFloats(terrain->GetSunColour(), sun.diffuse);
    const Math::Vector3f& direction = terrain->GetSunDirection();
    sun.direction[0] = direction.x;
    sun.direction[1] = direction.y;
    sun.direction[2] = direction.z;
    vxSetLightMask(1);
    vxSetLightTransformed(0, &sun);
    float ambient[4];
    ColourToFloats(terrain->GetAmbientColour(), ambient);
    vxSetAmbientColour(ambient);
}

FrozenModelDraw::~FrozenModelDraw()
{
    ShaderImp::ClearActiveVariant();
    GhostControlInt(kGhostControlOverlay, 0);
}

// The matrix push and pop and the model-draw control are paired around the one Render call, so the
// early return has to stay above them.
void FrozenModelDraw::Draw(const FrozenLook& look) const
{
    const RenderModel* render = look.model ? look.model->GetDataAs<RenderModel>() : nullptr;
    if (render == nullptr || look.pose == nullptr) return;
    int32_t variant = -1;
    if (m_relations && m_relations->FindTeamColour(m_world, look.teamColour, variant)) {
        ShaderImp::SetActiveVariant(variant);
    } else {
        // Several looks can be drawn through one object, so a look without a variant must drop the
        // one set for the look before it.
        ShaderImp::ClearActiveVariant();
    }
    const Math::Matrix44f placed = Math::Matrix44f::FromMatrix43(look.transform);
    vxPushMatrix(1);
    vxMultMatrix(1, &placed.m[0][0]);
    GhostControlByte(kGhostControlModelDraw, true);
    render->Render(*look.pose, 0, nullptr, nullptr, 0.0f, 0.0f, false);
    GhostControlByte(kGhostControlModelDraw, false);
    vxPopMatrix(1);
}

FrozenLook::~FrozenLook()
{
    // Members are destroyed after this body, so without the reset the pose would outlive the
    // look's reference to the model it was taken from.
    pose.reset();
    if (model) model->Release();
}

void FrozenLook::Take(SimVisAnimator& animator, const Math::Matrix43f& placed)
{
    teamColour = animator.GetStoredInt();
    Inv::Resource* held = animator.GetVisual() ? animator.GetVisual()->GetModel() : nullptr;
    // The new reference is taken before the old one is released. When both are the same resource
    // and this look holds its last count, the other order could destroy the model about to be
    // kept.
    if (held) held->AddRef();
    if (model) model->Release();
    model = held;
    if (const AnimPose* current = animator.GetModelInstance().GetPose())
        pose = std::make_unique<AnimPose>(*current);
    else
        pose.reset();
    transform = placed;
    box = animator.GetWorldOBB();
}

// --- Ghost ---------------------------------------------------------------------

GhostInterface::Ghost::Ghost(const Entity& entity) : m_entity(&entity), m_blueprint(entity.GetBlueprint())
{
    auto* animator = dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
    // Leaves a ghost with an empty look and default selection values. CreateGhost turns such
    // entities away before it gets here.
    if (animator == nullptr) return;
    // This first look does not clear m_needsSnapshot, so the first Update with an entity takes
    // another one.
    Snapshot(entity);
    m_selectionSloppiness = animator->GetSelectionSloppiness();
    m_selectionFlags = animator->GetSelectionFlags();
    // The stand-in entities carry no flag byte: a ghost is selectable
    // exactly when its entity's visual is.
    m_selectable = !animator->IsUnselectable();
}

void GhostInterface::Ghost::Snapshot(const Entity& entity)
{
    auto* animator = dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
    // An entity that no longer has such an animator leaves the earlier owner and look in place.
    if (animator == nullptr) return;
    m_owner = entity.GetOwner();
    m_look.Take(*animator, animator->GetCurrentTransform());
}

void GhostInterface::Ghost::Update(const Entity* entity, bool show)
{
    // After Hide, m_shown is false, so Update(entity, true) takes a snapshot; a second
    // Update(entity, true) finds show equal to m_shown and keeps it.
    if ((show && show != m_shown) || m_needsSnapshot) {
        if (entity != nullptr) {
            if (auto* animator = dynamic_cast<SimVisAnimator*>(entity->GetAnimator())) {
                // The pose as of now, not as of the animator's last frame.
                RenderModelInstance& instance = animator->GetModelInstance();
                if (instance.GetModel()) {
                    // A step of zero seconds brings the motions up to date without moving them on
                    // in time.
                    instance.UpdateMotions(0.0f);
                    instance.UpdatePoseEvents();
                    instance.FlushMotionNotifications();
                }
            }
            Snapshot(*entity);
        }
        // Cleared for a null entity as well: the ghost then keeps the look it has, and the request
        // does not wait for a later call.
        m_needsSnapshot = false;
    }
    m_shown = show;
    // Once set, the flag stays set, so state bit 0x8 holds a ghost back only until its first hide.
    if (!m_hiddenOnce && !show) m_hiddenOnce = true;
}

void GhostInterface::Ghost::Hide()
{
    // Dropping the request loses nothing: the next showing takes a snapshot anyway, because
    // m_shown is false by then.
    m_needsSnapshot = false;
    m_hiddenOnce = true;
    m_shown = false;
}

// Worked out from the model on each call, unlike m_look.box, which is the animator's box at the
// time of the snapshot. Without a model it is a default box under the transform.
MathPrim::OBBf GhostInterface::Ghost::GetWorldOBB() const
{
    const RenderModel* model = m_look.model ? m_look.model->GetDataAs<RenderModel>() : nullptr;
    MathPrim::OBBf box = model ? model->GetBox() : MathPrim::OBBf();
    box.TransformBy(m_look.transform);
    return box;
}

void GhostInterface::Ghost::GetGroundRect(float out[8]) const
{
    GroundRectOf(m_look.model ? m_look.model->GetDataAs<RenderModel>() : nullptr, m_look.transform, out);
}

void GhostInterface::Ghost::Render(const Terrain* terrain, const SimVisPlayerRelations* relations,
                                   const World* world) const
{
    // m_inView is as the manager's last Update left it, while IsSeen is asked anew, so a ghost
    // hidden since then is not drawn.
    if (!IsSeen() || !m_inView || m_look.pose == nullptr) return;
    FrozenModelDraw draw(terrain, relations, world);
    draw.Draw(m_look);
}

// --- GhostManager ----------------------------------------------------------------

bool GhostManager::Create()
{
    if (GhostManagerSlot()) {
        dbTracef("GHOST -- Ghost manager exists already");
        return false;
    }
    GhostManagerSlot().reset(new GhostManager());
    SetPickGhostList(GhostManagerSlot().get());
    return true;
}

void GhostManager::Destroy()
{
    // Picking holds a plain pointer to the manager, so it is taken back before the delete, and
    // only if the registered list is still this one.
    if (GhostManagerSlot() && GetPickGhostList() == GhostManagerSlot().get()) SetPickGhostList(nullptr);
    GhostManagerSlot().reset();
}

GhostManager* GhostManager::Instance()
{
    return GhostManagerSlot().get();
}

GhostManager::GhostManager()
{
    // Starting capacities, not limits: the vectors grow beyond them.
    m_ghosts.reserve(1024);
    m_visible.reserve(256);
    m_toDelete.reserve(32);
}

GhostManager::~GhostManager()
{
    // The queued ghosts are still in the list of all ghosts.
    for (Ghost* ghost : m_ghosts) delete ghost;
}

// Tests for null and nothing else, so callers must not use a handle once its ghost has been
// deleted.
bool GhostManager::Valid(const Ghost* ghost)
{
    if (ghost != nullptr) return true;
    dbTracef("GHOST -- Invalid ghost ID");
    return false;
}

GhostManager::Ghost* GhostManager::CreateGhost(const Entity* entity)
{
    if (entity == nullptr || dynamic_cast<SimVisAnimator*>(entity->GetAnimator()) == nullptr) {
        dbTracef("GHOST -- No visual to make a ghost of");
        return nullptr;
    }
    m_ghosts.push_back(new Ghost(*entity));
    return m_ghosts.back();
}

void GhostManager::DestroyGhost(Ghost** handle)
{
    // Only the caller's handle is cleared here. The ghost itself lives on in m_ghosts until the
    // next Update.
    if (handle == nullptr || !Valid(*handle)) return;
    // A second copy of a handle already queued must not delete it twice.
    if (std::find(m_toDelete.begin(), m_toDelete.end(), *handle) == m_toDelete.end()) m_toDelete.push_back(*handle);
    *handle = nullptr;
}

void GhostManager::HideGhost(Ghost* ghost)
{
    if (Valid(ghost)) ghost->Hide();
}

void GhostManager::UpdateGhost(const Entity* entity, Ghost** handle)
{
    if (handle == nullptr || !Valid(*handle)) return;
    (*handle)->Update(entity, true);
}

void GhostManager::SetGhostState(Ghost* ghost, int32_t state)
{
    if (Valid(ghost)) ghost->SetState(state);
}

int32_t GhostManager::GetGhostState(Ghost* ghost)
{
    return Valid(ghost) ? ghost->GetState() : 0;
}

void GhostManager::SetGhostColour(Ghost* ghost, const Colour& colour)
{
    if (Valid(ghost)) ghost->GetColour() = colour;
}

GhostInterface::Colour& GhostManager::GetGhostColourRef(Ghost* ghost)
{
    if (Valid(ghost)) return ghost->GetColour();
    // Reset on each call, so that what one caller wrote through the reference is not read by the
    // next.
    m_noColour = Colour();
    return m_noColour;
}

const Math::Matrix43f& GhostManager::GetGhostTransform(Ghost* ghost)
{
    return Valid(ghost) ? ghost->GetTransform() : m_noTransform;
}

void GhostManager::Update(const Frustum& frustum)
{
    // Emptied before the deletions, since it holds plain pointers to ghosts that may be about to
    // go.
    m_visible.clear();
    // Removal moves the last ghost into the gap, so the list's order is not kept: with A, B, C, D
    // listed and B queued, the result is A, D, C.
    for (auto queued = m_toDelete.rbegin(); queued != m_toDelete.rend(); ++queued) {
        const auto it = std::find(m_ghosts.begin(), m_ghosts.end(), *queued);
        // Only a ghost still listed is ours to delete (a stale handle
        // queued after its ghost went is dropped).
        if (it == m_ghosts.end()) continue;
        Ghost* ghost = *it;
        *it = m_ghosts.back();
        m_ghosts.pop_back();
        delete ghost;
    }
    m_toDelete.clear();
    for (Ghost* ghost : m_ghosts) {
        // Tested for unseen ghosts too, so m_inView is current for every listed ghost; m_visible
        // takes just those that are also seen.
        ghost->m_inView = frustum.IntersectsOBB(ghost->m_look.box);
        if (ghost->m_inView && ghost->IsSeen()) m_visible.push_back(ghost);
    }
    m_pickEntries.clear();
    for (const Ghost* ghost : m_visible) {
        PickGhostEntry& entry = m_pickEntries.emplace_back();
        entry.shown = ghost->m_shown;
        entry.flags = static_cast<uint32_t>(ghost->m_state);
        entry.secondFlag = ghost->m_hiddenOnce;
        entry.selectable = ghost->m_selectable;
        entry.blueprintName = ghost->m_blueprint ? ghost->m_blueprint->GetName().c_str() : "";
        const Entity* entity = ghost->GetEntity();
        // Zero stands for no entity. A new ghost has state 4, in which bit 0x1 is clear, so it
        // reports 0 until SetGhostState sets that bit.
        entry.entityId = entity ? entity->GetID() : 0;
        entry.pickFlags = ghost->m_selectionFlags;
        // Infinity is held too; NaN stays, and picking counts it as none.
        const float sloppiness = ghost->m_selectionSloppiness;
        // With the limit of 4.0, a sloppiness of 6.5 becomes 4.0 and 1.5 stays as it is.
        entry.expansionAllowance = sloppiness > kMaxPickAllowance ? kMaxPickAllowance : sloppiness;
        entry.box = ghost->m_look.box;
        float rect[8];
        ghost->GetGroundRect(rect);
        entry.footprint.centre = Math::Vector2f(rect[0], rect[1]);
        entry.footprint.extents[0] = rect[2];
        entry.footprint.extents[1] = rect[3];
        entry.footprint.axis[0] = Math::Vector2f(rect[4], rect[5]);
        entry.footprint.axis[1] = Math::Vector2f(rect[6], rect[7]);
    }
}

void GhostManager::Render(const Terrain* terrain, const SimVisPlayerRelations* relations, const World* world)
{
    // Ghosts queued by DestroyGhost since the last Update are still alive here. One first shown
    // since then has to wait for the next Update to be listed.
    for (const Ghost* ghost : m_visible) ghost->Render(terrain, relations, world);
}
