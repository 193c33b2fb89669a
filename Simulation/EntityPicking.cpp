#include "Simulation/EntityPicking.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityFilter.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/TerrainHM.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

namespace {

PickVisualList* g_pickVisualList = nullptr; // not owned
PickGhostList* g_pickGhostList = nullptr;   // not owned

constexpr float kExpansionStep = 0.25f;
// A click is a rectangle of no width: widened by this many screen units.
constexpr float kDegenerateWidening = 0.0005f;
constexpr float kFootprintSlabHalfHeight = 0.05f;

using HitList = boost::container::small_vector<PickHit, 32>;

MathPrim::OBBf Grown(const MathPrim::OBBf& box, float e)
{
    MathPrim::OBBf out = box;
    if (e > 0.0f) out.extents = out.extents + Math::Vector3f(e, e, e);
    return out;
}

// The ray against the box. The shared slab test sets no bound for an axis
// the ray runs parallel to, so a ray beside the box along that axis (a
// camera looking straight down past a unit) would count as a hit: such a
// ray meets the box only when its origin lies within that slab.
bool RayMeetsBox(const MathPrim::OBBf& box, const MathPrim::Rayf& ray, Math::Vector3f& hit)
{
    // Most boxes miss: the slab test first, the parallel sides only on a hit.
    if (!box.IntersectRay(ray, hit)) return false;
    const Math::Vector3f toOrigin = ray.origin - box.centre;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ray.vector.Dot(box.axis[i])) <= 1e-6f && std::fabs(box.axis[i].Dot(toOrigin)) > box.extents[i]) {
            return false;
        }
    }
    return true;
}

// A stable sort in place that allocates nothing.
template <typename List, typename Before>
void InsertionSort(List& list, Before before)
{
    for (size_t i = 1; i < list.size(); ++i) {
        auto item = list[i];
        size_t j = i;
        for (; j > 0 && before(item, list[j - 1]); --j) list[j] = list[j - 1];
        list[j] = item;
    }
}

// The ray against the box grown by e (the box itself while e is 0).
bool RayMeetsGrownBox(const MathPrim::OBBf& box, float e, const MathPrim::Rayf& ray, Math::Vector3f& hit)
{
    return e > 0.0f ? RayMeetsBox(Grown(box, e), ray, hit) : RayMeetsBox(box, ray, hit);
}

// An allowance that is not a finite number would keep the passes going for
// ever; it counts as none.
float Allowance(float allowance)
{
    return std::isfinite(allowance) ? allowance : 0.0f;
}

// Whether the ground point lies in the footprint grown by e.
bool InFootprint(const MathPrim::OBB2f& footprint, float e, const Math::Vector3f& ground)
{
    MathPrim::OBB2f grown = footprint;
    if (e > 0.0f) {
        grown.extents[0] += e;
        grown.extents[1] += e;
    }
    return grown.ContainsPoint(Math::Vector2f(ground.x, ground.z));
}

// A thin slab at the foot of the box: a building counts where it stands,
// not where its roof shows.
MathPrim::OBBf FootSlab(const MathPrim::OBBf& box)
{
    MathPrim::OBBf slab = box;
    slab.centre = slab.centre - slab.axis[1] * slab.extents.y;
    slab.extents.y = kFootprintSlabHalfHeight;
    return slab;
}

// The volume seen through a screen rectangle; a rectangle of no width (a
// click) is widened to cover its line of the screen.
Frustum RectFrustum(const CameraDesc& camera, const MathPrim::Rect2f& rect)
{
    MathPrim::Rect2f r = rect;
    if (r.x0 == r.x1) r.x1 = r.x0 + kDegenerateWidening;
    if (r.y0 == r.y1) r.y1 = r.y0 + kDegenerateWidening;
    Frustum frustum;
    Frustum::FromScreenRect(frustum, camera, r);
    return frustum;
}

// What every pick starts from: the cursor's ray, the eye and the ground
// point under the cursor (when the ground was hit).
struct PickRay {
    MathPrim::Rayf ray;
    Math::Vector3f eye;
    Math::Vector3f ground;
    bool groundHit = false;
};

} // namespace

PickVisualList* GetPickVisualList()
{
    return g_pickVisualList;
}

void SetPickVisualList(PickVisualList* list)
{
    g_pickVisualList = list;
}

PickGhostList* GetPickGhostList()
{
    return g_pickGhostList;
}

void SetPickGhostList(PickGhostList* list)
{
    g_pickGhostList = list;
}

bool PickHitBefore(const PickHit& a, const PickHit& b)
{
    if (a.kind != b.kind) return a.kind > b.kind;
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.distanceSquared < b.distanceSquared;
}

bool GroundPointUnderCursor(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor,
                            Math::Vector3f& point)
{
    if (world == nullptr || world->GetTerrain() == nullptr) return false;
    MathPrim::Rayf ray;
    CameraDesc::ScreenPointToRay(ray, camera, cursor);
    TerrainRayResult result;
    world->GetTerrain()->RayCast(result, ray.origin, ray.vector, true, false, 0.0f);
    if (result.kind == SimTerrain::Surface_None) return false;
    point = result.point;
    return true;
}

namespace {

PickRay MakePickRay(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor)
{
    PickRay pick;
    CameraDesc::ScreenPointToRay(pick.ray, camera, cursor);
    pick.eye = camera.GetPosition();
    pick.groundHit = GroundPointUnderCursor(world, camera, cursor, pick.ground);
    return pick;
}

} // namespace

Entity* PickEntity(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor, EntityFilter* filter,
                   bool expand)
{
    const PickVisualList* list = g_pickVisualList;
    if (list == nullptr) return nullptr;
    const PickRay pick = MakePickRay(world, camera, cursor);

    HitList hits;
    float e = 0.0f;
    for (;;) {
        size_t considered = 0;
        const size_t count = list->GetPickVisualCount();
        for (size_t i = 0; i < count; ++i) {
            const PickVisual& v = list->GetPickVisual(i);
            if (v.skip || v.entity == nullptr || Allowance(v.expansionAllowance) < e) continue;
            ++considered;
            int32_t priority = 0;
            if (filter != nullptr) {
                if (!filter->IsPickable(*v.entity)) continue;
                priority = filter->GetPickPriority(*v.entity);
            }
            if (pick.groundHit && (v.pickFlags & PickFlags::Footprint) != 0) {
                if (InFootprint(v.footprint, e, pick.ground)) {
                    hits.push_back({v.entity, (pick.ground - pick.eye).LengthSquared(), PickHit::kFootprint, priority});
                    continue; // a footprint hit needs no box test
                }
            }
            // The camera inside the entity never picks it by box.
            if (v.bounds.ContainsPoint(pick.eye)) continue;
            Math::Vector3f boxHit;
            if (!RayMeetsGrownBox(v.worldBox, e, pick.ray, boxHit)) continue;
            if ((v.pickFlags & PickFlags::Parts) != 0) {
                for (const PickVisual::Part& part : v.parts) {
                    Math::Vector3f partHit;
                    if (part.valid && RayMeetsGrownBox(part.box, e, pick.ray, partHit)) {
                        hits.push_back({v.entity, (partHit - pick.eye).LengthSquared(), PickHit::kPart, priority});
                    }
                }
            }
            if ((v.pickFlags & PickFlags::WholeBox) != 0) {
                hits.push_back({v.entity, (boxHit - pick.eye).LengthSquared(), PickHit::kBox, priority});
            }
        }
        if (!hits.empty() || !expand || considered == 0) break;
        e += kExpansionStep;
    }
    if (hits.empty()) return nullptr;
    if (hits.size() == 1) return hits.front().entity;
    // Stable, so hits that rank alike keep the list's order on every run,
    // and without the buffer a library stable sort takes: hits are few.
    InsertionSort(hits, PickHitBefore);
    if (filter == nullptr) return hits.front().entity; // nobody prunes the ranking
    EntityGroup ranked;
    for (const PickHit& hit : hits) ranked.Insert(hit.entity->GetID());
    filter->PruneGroup(ranked);
    // The filter may reject every hit: then nothing is picked.
    if (ranked.empty()) return nullptr;
    const uint32_t first = ranked.front();
    for (const PickHit& hit : hits) {
        if (hit.entity->GetID() == first) return hit.entity;
    }
    return nullptr; // the filter added an entity that was not hit
}

const PickGhostEntry* PickGhost(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor, bool expand)
{
    const PickGhostList* list = g_pickGhostList;
    if (list == nullptr) return nullptr;
    const PickRay pick = MakePickRay(world, camera, cursor);
    struct GhostHit {
        const PickGhostEntry* ghost;
        int32_t kind;
        float distanceSquared;
    };
    boost::container::small_vector<GhostHit, 32> hits;
    float e = 0.0f;
    for (;;) {
        size_t considered = 0;
        const size_t count = list->GetPickGhostCount();
        for (size_t i = 0; i < count; ++i) {
            const PickGhostEntry& g = list->GetPickGhost(i);
            if (!g.IsPickable() || Allowance(g.expansionAllowance) < e) continue;
            if (!g.selectable && std::string_view(g.blueprintName) != "strategic_point_flag") continue;
            ++considered;
            if (pick.groundHit && (g.pickFlags & PickFlags::Footprint) != 0) {
                if (InFootprint(g.footprint, e, pick.ground)) {
                    hits.push_back({&g, PickHit::kFootprint, (pick.ground - pick.eye).LengthSquared()});
                    continue;
                }
            }
            if (g.box.ContainsPoint(pick.eye)) continue;
            Math::Vector3f boxHit;
            if ((g.pickFlags & PickFlags::WholeBox) != 0 && RayMeetsGrownBox(g.box, e, pick.ray, boxHit)) {
                hits.push_back({&g, PickHit::kBox, (boxHit - pick.eye).LengthSquared()});
            }
        }
        if (!hits.empty() || !expand || considered == 0) break;
        e += kExpansionStep;
    }
    if (hits.empty()) return nullptr;
    InsertionSort(hits, [](const GhostHit& a, const GhostHit& b) {
        if (a.kind != b.kind) return a.kind > b.kind;
        return a.distanceSquared < b.distanceSquared;
    });
    return hits.front().ghost;
}

void EntitiesInRect(const World* world, const CameraDesc& camera, const MathPrim::Rect2f& rect, EntityFilter* filter,
                    EntityGroup& out, bool useFootprints)
{
    (void)world;
    out.Clear();
    const PickVisualList* list = g_pickVisualList;
    if (list == nullptr) return;
    const Frustum frustum = RectFrustum(camera, rect);
    const Math::Vector3f eye = camera.GetPosition();
    const size_t count = list->GetPickVisualCount();
    for (size_t i = 0; i < count; ++i) {
        const PickVisual& v = list->GetPickVisual(i);
        if (v.skip || v.entity == nullptr) continue;
        if (filter != nullptr && !filter->IsPickable(*v.entity)) continue;
        if (useFootprints && (v.pickFlags & PickFlags::Footprint) != 0) {
            if (frustum.IntersectsOBB(FootSlab(v.bounds))) out.Insert(v.entity->GetID());
        } else if (!v.bounds.ContainsPoint(eye) && frustum.IntersectsOBB(v.bounds)) {
            out.Insert(v.entity->GetID());
        }
    }
    if (filter != nullptr) filter->PruneGroup(out);
}

void GhostsInRect(const CameraDesc& camera, const MathPrim::Rect2f& rect, std::vector<const PickGhostEntry*>& out,
                  bool useFootprints)
{
    out.clear();
    const PickGhostList* list = g_pickGhostList;
    if (list == nullptr) return;
    const Frustum frustum = RectFrustum(camera, rect);
    const Math::Vector3f eye = camera.GetPosition();
    const size_t count = list->GetPickGhostCount();
    for (size_t i = 0; i < count; ++i) {
        const PickGhostEntry& g = list->GetPickGhost(i);
        if (!g.IsPickable() || !g.selectable) continue;
        if (useFootprints && (g.pickFlags & PickFlags::Footprint) != 0) {
            if (frustum.IntersectsOBB(FootSlab(g.box))) out.push_back(&g);
        } else if (!g.box.ContainsPoint(eye) && frustum.IntersectsOBB(g.box)) {
            out.push_back(&g);
        }
    }
}

void EntitiesOnScreen(const World* world, const CameraDesc& camera, EntityFilter* filter, EntityGroup& out)
{
    EntitiesInRect(world, camera, MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f), filter, out, false);
}
