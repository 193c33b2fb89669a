// FXManager: the render pass (cull, sort, draw type by type under grey
// scene light).
#include "Cross/FX/FXManager.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/Frustum.h"

#include <algorithm>

namespace {

constexpr int kCreationBits = 40;
constexpr uint64_t kCreationMask = (uint64_t{1} << kCreationBits) - 1;

} // namespace

void FXManager::Render(const Frustum& frustum, const CameraDesc& camera, Texture* sceneObject, float a, float b,
                       bool factionViewer)
{
    CullPass(frustum);
    m_stats[Stat_Rendered] = static_cast<uint32_t>(m_renderList.size());
    m_stats[Stat_RenderedMax] = std::max(m_stats[Stat_RenderedMax], m_stats[Stat_Rendered]);
    if (m_renderList.empty()) return;
    SortRenderList();

    const bool fog = vxIsFogEnabled();
    if (fog) vxEnableFog(false);
    // Effects are lit by grey light as bright as the scene's.
    vx::LightDesc savedLight;
    vxGetLight(0, &savedLight);
    float savedAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const float* ambient = vxGetAmbientColour()) std::copy(ambient, ambient + 4, savedAmbient);
    vx::LightDesc grey = savedLight;
    const float lightMean = (savedLight.diffuse[0] + savedLight.diffuse[1] + savedLight.diffuse[2]) / 3.0f;
    std::fill(grey.diffuse, grey.diffuse + 4, lightMean);
    vxSetLight(0, &grey);
    const float ambientMean = (savedAmbient[0] + savedAmbient[1] + savedAmbient[2]) / 3.0f;
    const float greyAmbient[4] = {ambientMean, ambientMean, ambientMean, ambientMean};
    vxSetAmbientColour(greyAmbient);

    DrawPass(camera, sceneObject, a, b, factionViewer);
    m_renderList.clear();

    vxSetLight(0, &savedLight);
    vxSetAmbientColour(savedAmbient);
    if (fog) vxEnableFog(true);
}

void FXManager::SubmitStatistics()
{
    // A type without objects drew nothing of its own or of its sub-effects
    // since the last frame's submission: objects end in Update, before the
    // frame's Render and this call.
    std::vector<Type*>& pending = m_statisticsPending;
    std::vector<Type*>& subEffects = m_statisticsSubEffects;
    pending.clear();
    for (const auto& type : m_types)
        if (type->GetInstanceCount() > 0) pending.push_back(type.get());
    while (!pending.empty()) {
        Type* type = pending.back();
        pending.pop_back();
        type->SubmitStatistics();
        subEffects.clear();
        type->AppendSubEffectTypes(subEffects);
        for (Type* sub : subEffects)
            if (sub->GetInstanceCount() > 0) pending.push_back(sub);
    }
}

void FXManager::CullPass(const Frustum& frustum)
{
    // Culled: a visible, drawn object whose bounds miss the view.
    m_stats[Stat_Culled] = 0;
    for (Entry& entry : m_entries) {
        if (entry.flags & Flag_Finished) continue;
        const bool inView = frustum.IntersectsSphere5(MathPrim::Spheref{entry.centre, entry.radius});
        if (entry.flags & Flag_NotDrawn) {
            entry.flags = inView ? uint8_t(entry.flags | Flag_InView) : uint8_t(entry.flags & ~Flag_InView);
            continue;
        }
        entry.flags &= static_cast<uint8_t>(~Flag_InView);
        if (!(entry.flags & Flag_Visible)) continue;
        if (!inView) {
            ++m_stats[Stat_Culled];
            continue;
        }
        if (m_precacheAll && !IsShownAtDetail(entry.handle)) continue;
        entry.flags |= Flag_InView;
        m_renderList.push_back({entry.handle, nullptr, 1.0f});
    }
}

void FXManager::SortRenderList()
{
    // Each type's rank is its first appearance in this pass: a fixed order
    // between types that keeps one type's records together and does not
    // depend on where the types live in memory.
    ++m_renderPass;
    uint32_t nextRank = 0;
    std::vector<RenderRecord>& ordered = m_sortScratch[0];
    std::vector<RenderRecord>& plain = m_sortScratch[1];
    ordered.clear();
    plain.clear();
    bool plainInOrder = true;
    for (RenderRecord& record : m_renderList) {
        const Slot& slot = *m_slots[record.handle.Index()];
        Type* type = slot.type;
        if (type->m_renderPass != m_renderPass) {
            type->m_renderPass = m_renderPass;
            type->m_renderRank = nextRank++;
        }
        record.type = type;
        std::vector<RenderRecord>& group = type->GetSortOrder() != 0 ? ordered : plain;
        record.arrival = static_cast<uint32_t>(group.size());
        // The rank in the top 24 bits (fewer types than that draw in a
        // pass), the creation count in the low 40 (a trillion objects).
        record.sortKey = (uint64_t(type->m_renderRank) << kCreationBits) | (slot.created & kCreationMask);
        if (&group == &plain && !plain.empty() && record.sortKey < plain.back().sortKey) plainInOrder = false;
        group.push_back(record);
    }
    // The order of a stable sort by (sort order, type rank, creation count),
    // without the stable sort's heap buffer every frame. The few records
    // with a sort order: ties fall to the arrival order.
    auto before = [](const RenderRecord& x, const RenderRecord& y) {
        const int32_t ox = x.type->GetSortOrder();
        const int32_t oy = y.type->GetSortOrder();
        if (ox != oy) return ox < oy;
        if (x.sortKey != y.sortKey) return x.sortKey < y.sortKey;
        return x.arrival < y.arrival;
    };
    std::sort(ordered.begin(), ordered.end(), before);
    // The many without: a radix sort of the key, stable, byte by byte from
    // the lowest, skipping bytes that every key shares.
    if (!plainInOrder) {
        std::vector<RenderRecord>& spare = m_sortScratch[2];
        spare.resize(plain.size());
        uint64_t differ = 0;
        for (const RenderRecord& record : plain) differ |= record.sortKey ^ plain.front().sortKey;
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differ >> shift) & 0xFFu) == 0) continue;
            size_t start[257] = {};
            for (const RenderRecord& record : plain) ++start[((record.sortKey >> shift) & 0xFFu) + 1];
            for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
            for (const RenderRecord& record : plain) spare[start[(record.sortKey >> shift) & 0xFFu]++] = record;
            plain.swap(spare);
        }
    }
    if (ordered.empty()) {
        // The usual frame: no type asks for a sort order, and the list is
        // taken over whole (its old room becomes the scratch).
        m_renderList.swap(plain);
        return;
    }
    m_renderList.clear();
    m_renderList.insert(m_renderList.end(), ordered.begin(), ordered.end());
    m_renderList.insert(m_renderList.end(), plain.begin(), plain.end());
}

void FXManager::DrawPass(const CameraDesc& camera, Texture* sceneObject, float a, float b, bool factionViewer)
{
    Type* current = nullptr;
    for (const RenderRecord& record : m_renderList) {
        if (record.type != current) {
            if (current) current->EndRender(camera, sceneObject, a, b);
            current = record.type;
            current->BeginRender();
        }
        if (current->IsHollowKinOnly() && !factionViewer) continue;
        if (Object* object = ObjectOf(record.handle)) object->Render(record.fade);
    }
    if (current) current->EndRender(camera, sceneObject, a, b);
}
