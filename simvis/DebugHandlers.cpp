/*
 * Turns simulation state into debug shapes, drawn anew at each render call. Each view first checks
 * that it is switched on, has a proxy and finds the world or render list it needs in the frame
 * context, and otherwise draws nothing. It then collects positions and sizes and passes them to
 * the small helpers, which fill one shape each and add it to the proxy under the view's display
 * name. Entity groups and squad groups go through the same group drawing and differ only in how a
 * member's position and radius are found. Nothing is kept between frames.
 */
#include "simvis/DebugHandlers.h"

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "math/Vector3f.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kEntityGroupColour = 0xFF00FF00u;
constexpr uint32_t kSquadGroupColour = 0xFFFF0000u;

void AddCircle(DebugRenderProxy& proxy, const char* display, const Math::Vector3f& at, float radius, uint32_t colour)
{
    DebugRender::Circle3D circle;
    circle.x = at.x;
    circle.y = at.y;
    circle.z = at.z;
    circle.radius = radius;
    circle.colour = colour;
    proxy.AddCircle3D(circle, display);
}

// The name as 3D text half a unit above the point.
void AddLabel(DebugRenderProxy& proxy, const char* display, const Math::Vector3f& at, const std::string& name)
{
    DebugRender::Text3D text;
    text.x = at.x;
    text.y = at.y + 0.5f;
    text.z = at.z;
    // The "%s" keeps a percent sign in a name from being read as a format, and the size cuts a
    // name that is longer than the shape's text buffer.
    std::snprintf(text.text, sizeof(text.text), "%s", name.c_str());
    text.colour = kWhite;
    proxy.AddText3D(text, display);
}

// The ground (or the water over it) under x, z.
float GroundOrWater(const SimTerrain* terrain, float x, float z)
{
    if (!terrain) return 0.0f;
    // The higher of the two, so that a line across a lake runs on the water and not along the
    // bottom.
    return std::max(terrain->GetHeight(x, z), terrain->GetWaterHeight());
}

// A line that follows the ground: split at its midpoint while depth is 2 or
// more, each piece lifted 0.3 above the ground at its ends.
void DrawTerrainLine(DebugRenderProxy& proxy, const char* display, const SimTerrain* terrain,
                     const Math::Vector3f& from, const Math::Vector3f& to, uint32_t colour, int depth)
{
    // Depth 3, as DrawGroup passes it, halves the line twice and gives four pieces; depth 1 or
    // less draws a single one. Neighbouring pieces read the ground at the same shared point, so
    // they join without a step.
    if (depth >= 2) {
        const Math::Vector3f middle = (from + to) * 0.5f;
        DrawTerrainLine(proxy, display, terrain, from, middle, colour, depth - 1);
        DrawTerrainLine(proxy, display, terrain, middle, to, colour, depth - 1);
        return;
    }
    DebugRender::Line line;
    line.x0 = from.x;
    // The height of the end points themselves is not used, only their x and z.
    line.y0 = GroundOrWater(terrain, from.x, from.z) + 0.3f;
    line.z0 = from.z;
    line.x1 = to.x;
    line.y1 = GroundOrWater(terrain, to.x, to.z) + 0.3f;
    line.z1 = to.z;
    line.colour = colour;
    proxy.AddLine3D(line, display);
}

Math::Vector3f PositionOf(const Entity& entity)
{
    Math::Vector3f p;
    entity.GetPosition(p.x, p.y, p.z);
    return p;
}

// One member of a group: where it stands and the radius drawn around it.
struct GroupMember {
    Math::Vector3f position;
    float radius = 0.0f;
};

// The centre is the mean of the member positions, so each member must be complete before the call.
// An empty group skips the division, which would be by zero, and still gets its centre circle and
// label.
void DrawGroup(DebugRenderProxy& proxy, const SimTerrain* terrain, const std::string& name,
               const std::vector<GroupMember>& members, uint32_t colour)
{
    const char* display = ZarvGroupsHandler::kDisplay;
    Math::Vector3f centre;
    for (const GroupMember& member : members) centre = centre + member.position;
    if (!members.empty()) centre = centre * (1.0f / static_cast<float>(members.size()));
    for (const GroupMember& member : members) {
        AddCircle(proxy, display, member.position, member.radius, colour);
        DrawTerrainLine(proxy, display, terrain, member.position, centre, colour, 3);
    }
    AddCircle(proxy, display, centre, 2.0f, colour);
    AddLabel(proxy, display, centre, name);
}

// The box of half extents around the origin, placed by the transform.
void AddPlacedBox(DebugRenderProxy& proxy, const Math::Matrix43f& transform, const Math::Vector3f& half,
                  uint32_t colour)
{
    DebugRender::Cube cube;
    // Corners 0-3 on the +x face, 4-7 on the -x face, corner i + 4
    // opposite corner i.
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 8; ++i) {
        const float sx = i < 4 ? 1.0f : -1.0f;
        // For example, corner 5 takes the -x side and signs[1], which gives (-half.x, +half.y,
        // -half.z), the partner of corner 1 across the x axis.
        const Math::Vector3f local{sx * half.x, signs[i % 4][0] * half.y, signs[i % 4][1] * half.z};
        // The matrix rows are the box's axes in the world, so the point is their sum weighted by
        // the local coordinates, plus the translation.
        const Math::Vector3f world = transform.Row(0) * local.x + transform.Row(1) * local.y +
                                     transform.Row(2) * local.z + transform.GetTranslation();
        cube.corners[i][0] = world.x;
        cube.corners[i][1] = world.y;
        cube.corners[i][2] = world.z;
    }
    cube.colour = colour;
    proxy.AddCube(cube, BoundVolumeHandler::kDisplay);
}

} // namespace

void MarkersHandler::Render(const SimVisFrameContext& context)
{
    DebugRenderProxy* proxy = GetDebugRender();
    if (!IsEnabled() || !proxy || !context.world) return;
    for (const auto& [name, point] : context.world->GetZarv().GetMarkerManager().GetMarkers()) {
        const Math::Vector3f at{point.x, point.y, point.z};
        // kMarkerSize is a diameter: 2 gives a circle of radius 1.
        AddCircle(*proxy, kDisplay, at, kMarkerSize * 0.5f, kWhite);
        AddLabel(*proxy, kDisplay, at, name);
    }
}

void ZarvGroupsHandler::Render(const SimVisFrameContext& context)
{
    DebugRenderProxy* proxy = GetDebugRender();
    if (!IsEnabled() || !proxy || !context.world) return;
    World& world = *context.world;
    const SimTerrain* terrain = world.GetTerrain();
    std::vector<GroupMember> members;
    for (const auto& [name, group] : world.GetZarv().GetEGroupManager().GetGroups()) {
        // The vector is shared by all groups to reuse its memory; without the clear, the last
        // group's members would pull this group's centre away.
        members.clear();
        for (uint32_t id : group.GetIds()) {
            const Entity* entity = world.GetEntity(id);
            // An id that finds no entity is left out altogether, so it does not count in the
            // centre either.
            if (!entity) continue;
            const EntityBlueprint* blueprint = entity->GetBlueprint();
            // The circle is 2 units wider than the blueprint's x extent: an extent of 1.5 gives a
            // radius of 3.5, and an entity without a blueprint gets 2.
            members.push_back({PositionOf(*entity), (blueprint ? blueprint->m_extents[0] : 0.0f) + 2.0f});
        }
        DrawGroup(*proxy, terrain, name, members, kEntityGroupColour);
    }
    for (const auto& [name, group] : world.GetZarv().GetSGroupManager().GetGroups()) {
        members.clear();
        for (uint32_t id : group.GetIds()) {
            const Squad* squad = world.GetSquad(id);
            GroupMember member;
            if (!squad || !squad->GetPosition(member.position.x, member.position.y, member.position.z)) continue;
            // The squad's reach: its farthest entity.
            for (const Entity* entity : squad->GetEntities()) {
                // The distance includes the height difference. The radius stays 0 if no entity
                // stands away from the squad's position.
                if (entity) member.radius = std::max(member.radius, (PositionOf(*entity) - member.position).Length());
            }
            members.push_back(member);
        }
        DrawGroup(*proxy, terrain, name, members, kSquadGroupColour);
    }
}

void BoundVolumeHandler::Render(const SimVisFrameContext& context)
{
    DebugRenderProxy* proxy = GetDebugRender();
    if (!IsEnabled() || !proxy || !context.renderList) return;
    for (SimVisSceneGraphNode* node : *context.renderList) {
        // The cast below is valid only for nodes of this kind, so the check must come first.
        if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        SimVisAnimator& animator = static_cast<SimVisAnimatorNode*>(node)->GetAnimator();
        if (m_subVolumes) {
            // The model's own bounds and each mesh slice's, under the
            // render transform (an animator without a model has none).
            animator.GetModelInstance().DebugDrawBounds(animator.GetRenderTransform(), false, false, *proxy, kDisplay);
            continue;
        }
        const Entity& entity = animator.GetEntity();
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        const Math::Vector3f half =
            blueprint ? Math::Vector3f{blueprint->m_extents[0], blueprint->m_extents[1], blueprint->m_extents[2]}
                      : Math::Vector3f{0.5f, 0.5f, 0.5f};
        // The simulation's box where the entity is, where it was a tick ago
        // and two ticks ago, then the animator's own bound volume.
        AddPlacedBox(*proxy, animator.GetCurrentTransform(), half, 0x80800000u);
        // All boxes have half alpha: red for the current transform, green for the previous, blue
        // for the older one and grey for the bound volume. On an entity at rest the first three
        // coincide.
        AddPlacedBox(*proxy, animator.GetPreviousTransform(), half, 0x80008000u);
        AddPlacedBox(*proxy, animator.GetOlderTransform(), half, 0x80000080u);
        const BoundVolume volume = animator.GetWorldBoundVolume();
        // The volume's axes become the rows and its centre the translation, the form AddPlacedBox
        // expects.
        Math::Matrix43f placed;
        for (int i = 0; i < 3; ++i)
            placed.SetRow(i, {volume.boxAxes[i][0], volume.boxAxes[i][1], volume.boxAxes[i][2]});
        placed.SetTranslation({volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]});
        AddPlacedBox(*proxy, placed, {volume.boxExtents[0], volume.boxExtents[1], volume.boxExtents[2]}, 0x80808080u);
    }
}
