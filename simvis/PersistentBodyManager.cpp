/*
 * Keeps frozen looks of fallen entities and draws those in view, ageing and removing them as
 * frames pass. Adding a body copies what it needs from the entity's animator into a list that owns
 * it. The update then refreshes each body's view state and collects a second list of borrowed
 * pointers, which rendering draws from; every removal must therefore clear a body from both lists
 * before deleting it. A new manager has a limit of 0, so it keeps nothing until a level is
 * applied.
 */
#include "simvis/PersistentBodyManager.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "math/Frustum.h"
#include "simvis/Decorator.h"
#include "simvis/GhostManager.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<PersistentBodyManager>& PersistentBodySlot()
{
    // Made on first use; a manager still alive at program exit is deleted along with this static.
    static std::unique_ptr<PersistentBodyManager> instance;
    return instance;
}

} // namespace

// The decal store is a borrowed pointer and must still exist when the body is deleted. An id whose
// decal is no longer found is skipped.
PersistentBody::~PersistentBody()
{
    // The decals the body took over fade with it.
    if (m_decalStore) {
        for (int32_t id : m_decals)
            if (DynamicDecal* decal = m_decalStore->FindDecal(id)) decal->FadeOut();
    }
    m_decals.clear();
}

bool PersistentBodyManager::Create()
{
    if (PersistentBodySlot()) {
        dbTracef("PERSISTENT BODY -- Persistent body manager exists already");
        return false;
    }
    // The constructor is private, so std::make_unique could not call it.
    PersistentBodySlot().reset(new PersistentBodyManager());
    return true;
}

void PersistentBodyManager::Destroy()
{
    // The pointer is emptied before the manager is deleted, so Instance already returns null while
    // the bodies are being destroyed.
    PersistentBodySlot().reset();
}

PersistentBodyManager* PersistentBodyManager::Instance()
{
    return PersistentBodySlot().get();
}

PersistentBodyManager::PersistentBodyManager()
{
    // Starting capacity, not a cap: level 3 allows 2000 bodies and the list simply grows. Growth
    // moves only the pointers, so body addresses stay valid.
    m_bodies.reserve(1024);
    m_visible.reserve(256);
}

PersistentBodyManager::~PersistentBodyManager()
{
    Clear();
}

// Only bodies added later follow the new decal setting; those already kept hold on to the decals
// they took. The limit itself is stored by Trim, and the default case passes 0, which removes
// every body.
void PersistentBodyManager::SetLevel(int32_t level)
{
    uint32_t limit = 0;
    switch (level) {
    case 1:
        limit = 100;
        m_maxHiddenTime = 160.0f;
        m_keepDecals = false;
        break;
    case 2:
        limit = 500;
        m_maxHiddenTime = 600.0f;
        m_keepDecals = true;
        break;
    case 3:
        limit = 2000;
        // No float compares greater than this, so the check in Update never removes a body.
        m_maxHiddenTime = std::numeric_limits<float>::max();
        m_keepDecals = true;
        break;
    default:
        m_maxHiddenTime = 0.0f;
        m_keepDecals = false;
        break;
    }
    Trim(limit);
}

// The pointer returned stays valid only until that body is removed, which a later AddBody at the
// limit, Trim or Update may do.
PersistentBody* PersistentBodyManager::AddBody(const Entity& entity, bool flag)
{
    (void)flag;
    // The simulation's entities carry no controller states or blueprint
    // extensions here, so no entity is refused a body for them.
    if (!m_bodies.empty() && m_bodies.size() >= m_limit) RemoveBody(m_bodies.front());
    if (m_limit == 0) return nullptr;
    auto* animator = dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
    // A body needs a visual, a model and a pose to freeze; the chain is tested in order because
    // each step reads through the one before.
    if (animator == nullptr || animator->GetVisual() == nullptr || animator->GetVisual()->GetModel() == nullptr ||
        animator->GetModelInstance().GetPose() == nullptr)
        return nullptr;

    // Held by a smart pointer until the list takes over, so an exception while the look is copied
    // does not leak the body.
    std::unique_ptr<PersistentBody> body(new PersistentBody());
    // Uses the render transform, which is blended between ticks, so the body lies where the entity
    // was last shown and not at its tick position.
    body->m_look.Take(*animator, animator->GetRenderTransform());
    body->m_blueprint = entity.GetBlueprint();
    if (m_keepDecals && animator->GetDynamicDecals()) {
        DynamicDecals* store = animator->GetDynamicDecals();
        body->m_decalStore = store;
        const int32_t slots = static_cast<int32_t>(animator->GetDecals().size());
        // Decal slots are numbered from 1, and a negative id marks a slot without a decal.
        for (int32_t index = 1; index <= slots; ++index) {
            const int32_t id = animator->GetDecalId(index);
            if (id < 0) continue;
            body->m_decals.push_back(id);
            // The body's destructor now fades this decal, so the animator gives up its slot.
            animator->ForgetDecal(index);
            if (DynamicDecal* decal = store->FindDecal(id)) {
                decal->fade.holdTime = -1.0f;
                decal->scaleEnvelope.holdTime = -1.0f;
            }
        }
    }
    m_bodies.push_back(body.release());
    return m_bodies.back();
}

void PersistentBodyManager::RemoveBody(PersistentBody* body)
{
    if (body == nullptr) {
        dbTracef("PERSISTENT BODY -- Invalid Body Pointer");
        return;
    }
    // Looks the address up without reading through it, so even a pointer to a deleted body is only
    // compared.
    const auto it = std::find(m_bodies.begin(), m_bodies.end(), body);
    if (it == m_bodies.end()) {
        // Not one of ours: deleting it would free what someone else owns
        // (or free it twice).
        dbTracef("PERSISTENT BODY -- Body not in the list");
        return;
    }
    RemoveAt(static_cast<size_t>(it - m_bodies.begin()));
}

// Filling the gap with the last entry avoids shifting the list: removing index 1 from A, B, C, D
// leaves A, D, C. For the last index the copy is onto itself and the pop does the work. The delete
// comes after both lists have dropped the pointer.
void PersistentBodyManager::RemoveAt(size_t index)
{
    PersistentBody* body = m_bodies[index];
    m_bodies[index] = m_bodies.back();
    m_bodies.pop_back();
    // A body removed between an update and the draw is not drawn.
    m_visible.erase(std::remove(m_visible.begin(), m_visible.end(), body), m_visible.end());
    delete body;
}

// The view flags are those of the last Update, and a body added since then counts as out of view.
// With a limit of 2 and A, B, C, D where only B is hidden, B goes first, leaving A, D, C; then the
// front one goes, leaving C, D.
void PersistentBodyManager::Trim(uint32_t limit)
{
    m_limit = limit;
    while (m_bodies.size() > m_limit) {
        const auto hidden =
            std::find_if(m_bodies.begin(), m_bodies.end(), [](const PersistentBody* body) { return !body->m_inView; });
        if (hidden == m_bodies.end()) break;
        RemoveAt(static_cast<size_t>(hidden - m_bodies.begin()));
    }
    while (m_bodies.size() > m_limit) RemoveAt(0);
    // Nothing is drawn after a trim until the next Update rebuilds this list, even if no body was
    // removed.
    m_visible.clear();
}

void PersistentBodyManager::Clear()
{
    // Emptied first, so no borrowed pointer outlives its body. The limit and the other settings
    // stay.
    m_visible.clear();
    for (PersistentBody* body : m_bodies) delete body;
    m_bodies.clear();
}

void PersistentBodyManager::Update(const Frustum& frustum, float dt)
{
    m_visible.clear();
    size_t i = 0;
    while (i < m_bodies.size()) {
        PersistentBody& body = *m_bodies[i];
        const bool nowInView = frustum.IntersectsOBB(body.m_look.box);
        body.m_age += dt;
        // Must run before the flag is overwritten below, as it needs the previous view state. The
        // update in which a body leaves view still counts as 0: with steps of 0.5 s the time then
        // reads 0, 0.5, 1.0. A body never seen starts counting at its first update.
        body.m_hiddenTime = (body.m_inView || nowInView) ? 0.0f : body.m_hiddenTime + dt;
        body.m_inView = nowInView;
        if (body.m_hiddenTime > m_maxHiddenTime) {
            // The body moved into this slot is examined next.
            RemoveAt(i);
            continue;
        }
        if (body.m_inView) m_visible.push_back(&body);
        ++i;
    }
}

// Relies on the list from the last Update, and returns before setting up the draw when that is
// empty.
void PersistentBodyManager::Render(const Terrain* terrain, const SimVisPlayerRelations* relations, const World* world)
{
    if (m_visible.empty()) return;
    FrozenModelDraw draw(terrain, relations, world);
    const bool tinted = terrain && terrain->IsBodyTintOn();
    for (const PersistentBody* body : m_visible) {
        if (!body->m_inView) continue;
        // The tint is written into the materials of the model, which other users of that model
        // share. It is therefore set and undone around each single draw, or one body's tint would
        // show on the next.
        if (tinted)
            TintMaterials(body->m_look,
                          BodyTintColour(terrain->GetBodyTintColour(), terrain->GetBodyTintDuration(), body->m_age));
        draw.Draw(body->m_look);
        if (tinted) RestoreMaterials();
    }
}

uint32_t PersistentBodyManager::BodyTintColour(uint32_t colour, float duration, float age)
{
    // With a duration of 10, age 0 gives 0 (white), age 5 gives 0.25 and age 10 gives 0.5, where
    // it stays. Testing the duration first keeps a zero out of the division.
    const float t = duration > 0.0f && age <= duration ? age / (2.0f * duration) : 0.5f;
    return DecoratorColourLerp(0xFFFFFFFFu, colour, t);
}

void PersistentBodyManager::TintMaterials(const FrozenLook& look, uint32_t tint)
{
    // Blend factors 6 and 7: source alpha, so the tint's alpha shows.
    constexpr int32_t kTintMode = 3;
    constexpr int32_t kTintBlendSource = 6;
    constexpr int32_t kTintBlendDestination = 7;
    RenderModel* model = look.model ? look.model->GetDataAs<RenderModel>() : nullptr;
    MeshGroup* group = model ? model->GetMeshGroup() : nullptr;
    // A look without model data or mesh group is left untinted; with nothing noted,
    // RestoreMaterials then has nothing to do.
    if (group == nullptr) return;
    for (int32_t i = 0; i < group->GetMaterialCount(); ++i) {
        Inv::Resource* holder = group->GetMaterial(i).shader;
        auto* material = holder && holder->GetData() ? holder->GetDataAs<ShaderImp>() : nullptr;
        if (material == nullptr) continue;
        SavedMaterial saved{
            material, 0, 0, material->GetChannelColour(0), material->GetChannelMode(0), material->GetChannelColour(4)};
        // Fills in the two blend factors set to 0 above. Everything must be noted before the first
        // setter below changes the material.
        material->GetBlend(&saved.blendSource, &saved.blendDestination);
        m_savedMaterials.push_back(saved);
        material->SetChannelMode(0, kTintMode);
        material->SetChannelColour(0, tint);
        // Channel 4 gets only a new colour; its mode is untouched and so is not saved.
        material->SetChannelColour(4, tint);
        material->SetBlend(kTintBlendSource, kTintBlendDestination);
    }
}

void PersistentBodyManager::RestoreMaterials()
{
    for (const SavedMaterial& saved : m_savedMaterials) {
        saved.material->SetBlend(saved.blendSource, saved.blendDestination);
        saved.material->SetChannelColour(0, saved.colour0);
        saved.material->SetChannelMode(0, saved.mode0);
        saved.material->SetChannelColour(4, saved.colour4);
    }
    // Emptied so that the next body's tint notes only its own materials.
    m_savedMaterials.clear();
}
