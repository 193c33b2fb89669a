/*
 * Runs the world passes for ghosts, remains, ground objects and unit decorations. The first four
 * handlers only forward the frame to a global manager or the terrain animator, if there is one.
 * The decorator handler does its own work: Update moves blink requests from the rendered animators
 * into a list and ages it, and Render draws blinking units, then selected and hovered ones, then
 * the screen-space decorators and hotkey numbers. Circles are gathered in one shared outline
 * builder that is emptied around each group, while rectangles are drawn at once through shared
 * scratch buffers, so these methods must not be nested.
 */
#include "simvis/ObjectHandlers.h"

#include "Cross/Font/FontDB.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/GroundDynamics.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Simulation/SelectionCL.h"
#include "math/CameraDesc.h"
#include "math/MathFunc.h"
#include "simvis/GhostManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <algorithm>
#include <cmath>

void GhostHandler::Update(const SimVisFrameContext& context)
{
    GhostManager* ghosts = GhostManager::Instance();
    // The update needs the view volume and is skipped without one; Render does not ask for it and
    // still draws.
    if (IsEnabled() && ghosts && context.frustum) ghosts->Update(*context.frustum);
}

void GhostHandler::Render(const SimVisFrameContext& context)
{
    if (GhostManager* ghosts = GhostManager::Instance(); IsEnabled() && ghosts)
        ghosts->Render(SimVisTerrainOf(context), m_relations, context.world);
}

void PersistentBodiesHandler::Update(const SimVisFrameContext& context)
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (IsEnabled() && bodies && context.frustum) bodies->Update(*context.frustum, context.animationStep);
}

void PersistentBodiesHandler::Render(const SimVisFrameContext& context)
{
    if (PersistentBodyManager* bodies = PersistentBodyManager::Instance(); IsEnabled() && bodies)
        bodies->Render(SimVisTerrainOf(context), m_relations, context.world);
}

void TerrainDecoratorHandler::Update(const SimVisFrameContext& context)
{
    // No world (nothing ticks): tick 0, so finished objects still go.
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator())
        animator->CollectFinishedObjects(context.world ? context.world->GetGameTicks() : 0);
}

void TerrainDecoratorHandler::Render(const SimVisFrameContext& context)
{
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator(); animator && IsEnabled())
        animator->DrawGroups(context.world);
}

void BuildingDecoratorHandler::Render(const SimVisFrameContext& context)
{
    (void)context;
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator(); animator && IsEnabled()) animator->DrawRecords();
}

// --- DecoratorHandler ---------------------------------------------------------

namespace {

constexpr int32_t kDecoratorLineStrip = 2;
constexpr int32_t kDepthAlways = 7;
constexpr float kOutlineLift = 0.05f;
constexpr size_t kInitialPolylineCapacity = 128;
constexpr float kEdgeSampleStep = 1.0f; // metres between surface samples of a rectangle's edge

// The selection-visual variant by relation (0 world, 1 own, 2 ally, 3
// enemy), without and with the cursor over the unit.
constexpr int32_t kSelectionVariants[4][2] = {{3, 7}, {0, 4}, {1, 5}, {2, 6}};

// The height outlines keep under a floating entity (false: the outline
// follows the terrain): a metre below the entity.
bool FloatingOutlineHeight(const Entity& entity, float& height)
{
    const GroundDynamics* dynamics = entity.GetGroundDynamics();
    if (!dynamics || !dynamics->IsFloating()) return false;
    float x = 0.0f, z = 0.0f;
    entity.GetPosition(x, height, z);
    height -= 1.0f;
    return true;
}

// Null both for an entity without an animator and for one whose animator is of another kind, so
// callers have to test the result.
SimVisAnimator* DecoratedAnimator(const Entity& entity)
{
    return dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
}

bool AnimatorInView(const SimVisAnimator& animator)
{
    return (animator.GetVisualFlags() & SimVisAnimator::Flag_InView) != 0;
}

// Outline colours while no team colours are known.
uint32_t PlainRelationColour(const Player* local, const Player* owner, int32_t variant, int32_t& relation)
{
    // Only the two pointers can be compared here, so an ally cannot be told apart: an owner other
    // than the local player counts as enemy (3). The null test comes first, so an unowned entity
    // is world (0) even when there is no local player.
    relation = owner == nullptr ? 0 : (owner == local ? 1 : 3);
    static constexpr uint32_t kColours[4][2] = {
        {0xffc0c0c0u, 0xffffffffu}, {0xff00ff00u, 0xff80ff80u}, {0xffffff00u, 0xffffff80u}, {0xffff0000u, 0xffff8080u}};
    return kColours[relation][variant != 0 ? 1 : 0];
}

// Calls visit for each animator node of the frame's render list, in list order. Nodes of other
// kinds are passed over, and without a list nothing is visited.
template <typename Visit>
void ForEachRenderedAnimator(const SimVisFrameContext& context, Visit visit)
{
    if (!context.renderList) return;
    for (SimVisSceneGraphNode* node : *context.renderList) {
        if (auto* animatorNode = dynamic_cast<SimVisAnimatorNode*>(node)) visit(animatorNode->GetAnimator());
    }
}

} // namespace

DecoratorHandler::DecoratorHandler()
    : SimVisHandler(kName, kOrder), m_polyline(kInitialPolylineCapacity),
      m_settings(std::make_unique<DecoratorSettings>()), m_iconShader(std::make_unique<DecoratorIconShader>())
{
    LoadDecoratorSettings(*m_settings, kSettingsFile);
    // The settings get a plain pointer while m_iconShader keeps the ownership, so a replaced
    // shader has to be handed over again, as DrawStats does.
    m_settings->SetIconShader(m_iconShader.get());
}

DecoratorHandler::~DecoratorHandler() = default;

void DecoratorHandler::Update(const SimVisFrameContext& context)
{
    // Blinks do not age while the handler is disabled or has no selection controller; they go on
    // from the same age afterwards.
    if (!m_selection || !IsEnabled()) return;
    ForEachRenderedAnimator(context, [this](SimVisAnimator& animator) {
        if (animator.GetPopup() == 0) return;
        AddPopup(animator.GetEntity().GetID(), animator.GetPopup());
        // Clearing the request makes it count once. Left set, it would restart the blink every
        // frame and the entry would never run out.
        animator.ShowPopup(0);
    });
    AgePopups(context.animationStep);
}

void DecoratorHandler::Render(const SimVisFrameContext& context)
{
    if (!m_selection || !IsEnabled()) return;
    // This switch covers the blinking outlines as well as those of selected and hovered units.
    if (m_selectionOutlinesOn) {
        DrawPopups(context);
        DrawSelectionOutlines(context);
    }
    if (m_decoratorsOn) DrawStats(context);
}

// An entity has at most one entry: a second request restarts its age and replaces its count
// instead of adding a duplicate, which would draw the unit twice.
void DecoratorHandler::AddPopup(uint32_t entityId, int32_t count)
{
    for (PopupEntry& entry : m_popups) {
        if (entry.entityId == entityId) {
            entry.age = 0.0f;
            entry.count = count;
            return;
        }
    }
    m_popups.push_back({0.0f, count, entityId});
}

void DecoratorHandler::AgePopups(float dt)
{
    for (PopupEntry& entry : m_popups) entry.age += dt;
    // An entry lives for count times kBlinkSeconds: a count of 5 goes once its age reaches 1.0 s.
    // A count of zero or less goes at the first ageing.
    std::erase_if(m_popups,
                  [](const PopupEntry& entry) { return entry.age >= static_cast<float>(entry.count) * kBlinkSeconds; });
}

bool DecoratorHandler::IsInBlinkList(uint32_t entityId) const
{
    return std::any_of(m_popups.begin(), m_popups.end(),
                       [entityId](const PopupEntry& entry) { return entry.entityId == entityId; });
}

void DecoratorHandler::DrawPopups(const SimVisFrameContext& context)
{
    if (!context.world) return;
    m_outline.Reset();
    for (const PopupEntry& entry : m_popups) {
        const Entity* entity = context.world->GetEntity(entry.entityId);
        SimVisAnimator* animator = entity ? DecoratedAnimator(*entity) : nullptr;
        if (!animator || !AnimatorInView(*animator)) continue;
        // One full wave per kBlinkSeconds, starting at its lowest point: age 0 gives cos(pi) = -1
        // and shade 0, age 0.1 gives shade 1.
        const float phase = entry.age * Math::kTwoPi / kBlinkSeconds + Math::kPi;
        const float shade = std::cos(phase) * 0.5f + 0.5f;
        // The shade is cut to 0 or 1, so the outline switches hard between the normal and the
        // cursor colour instead of fading: within each 0.2 s it has the cursor colour from about
        // 0.05 to 0.15 s.
        DecorateEntity(context, *entity, true, shade < 0.5f ? 0.0f : 1.0f);
    }
    DrawOutlines(context);
}

void DecoratorHandler::DrawSelectionOutlines(const SimVisFrameContext& context)
{
    const EntityGroup& selected = m_selection->GetSelection();
    // Selected units come first, so a unit in both groups gets its cursor outline drawn after the
    // normal one.
    if (!selected.empty()) DrawGroupOutlines(context, selected, false);
    const EntityGroup& hovered = m_selection->GetHovered();
    if (!hovered.empty()) DrawGroupOutlines(context, hovered, true);
}

void DecoratorHandler::DrawGroupOutlines(const SimVisFrameContext& context, const EntityGroup& group, bool hover)
{
    if (!context.world) return;
    m_outline.Reset();
    for (uint32_t id : group) {
        const Entity* entity = context.world->GetEntity(id);
        SimVisAnimator* animator = entity ? DecoratedAnimator(*entity) : nullptr;
        // A blinking unit is left to DrawPopups; a steady outline on top would hide the blinking.
        if (!animator || !AnimatorInView(*animator) || IsInBlinkList(id)) continue;
        DecorateEntity(context, *entity, hover, 1.0f);
    }
    DrawOutlines(context);
}

// The circles gathered for one group, merged where they overlap and draped
// on the terrain in one call.
void DecoratorHandler::DrawOutlines(const SimVisFrameContext& context)
{
    // Rectangles never come through here, so a group made up only of them leaves the builder
    // empty.
    if (m_outline.IsEmpty()) return;
    m_outline.Resolve();
    m_outline.Draw(context.world ? context.world->GetTerrain() : nullptr);
    m_outline.Reset();
}

// Picks the colour or variant for one entity and shows it in one of three ways: a rectangle drawn
// at once, a circle added to m_outline for the caller to draw with DrawOutlines, or a selection
// variant set on the animator. The caller must have reset m_outline before the first entity of its
// group.
void DecoratorHandler::DecorateEntity(const SimVisFrameContext& context, const Entity& entity, bool hover, float fade)
{
    SimVisAnimator* animator = DecoratedAnimator(entity);
    if (!animator) return;
    // Gives the colour and also writes the relation. The outside colours are asked first; if there
    // are none or they return false, the plain colours decide both values.
    auto relationColour = [&](int32_t variant, int32_t& relation) {
        uint32_t colour = 0;
        if (m_relationColours &&
            m_relationColours->GetRelationColour(context.player, entity.GetOwner(), variant, colour, relation))
            return colour;
        return PlainRelationColour(context.player, entity.GetOwner(), variant, relation);
    };
    int32_t relation = 0;
    uint32_t colour = 0;
    // A fade from 0 up to but not including 1 mixes the two variants. A fade of exactly 1 takes
    // the other branch, where hover alone picks the variant.
    if (fade >= 0.0f && fade < 1.0f) {
        const uint32_t c0 = relationColour(0, relation);
        const uint32_t c1 = relationColour(1, relation);
        colour = DecoratorColourLerp(c0, c1, fade);
    } else {
        colour = relationColour(hover ? 1 : 0, relation);
    }
    if (animator->GetSelectionVisualKind() == 0) {
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        if (blueprint && blueprint->m_groundShape == EntityBlueprint::GroundShape_Rectangle)
            DrawRectOutline(context, entity, *animator, colour);
        else
            AddCircleOutline(entity, *animator, colour);
        return;
    }
    // The relation may come from outside code and indexes the table below, so a value out of range
    // falls back to the world row. An enemy (3) under the cursor gets variant 6.
    const int32_t row = relation >= 0 && relation < 4 ? relation : 0;
    animator->SetSelectionVariant(kSelectionVariants[row][hover ? 1 : 0]);
}

void DecoratorHandler::AddCircleOutline(const Entity& entity, SimVisAnimator& animator, uint32_t colour)
{
    float halfX = 0.0f, halfZ = 0.0f;
    animator.GetGroundHalfSizes(halfX, halfZ);
    // The larger half size makes the circle reach the ends of the longer side: halves of 2 and 5
    // give a radius of 5.
    const float radius = std::max(halfX, halfZ);
    float height = 0.0f;
    // The height stays 0 and has no meaning unless floating is true.
    const bool floating = FloatingOutlineHeight(entity, height);
    m_outline.AddCircle(animator.GetGroundCentre(), radius, colour, floating, height);
}

void DecoratorHandler::DrawRectOutline(const SimVisFrameContext& context, const Entity& entity,
                                       SimVisAnimator& animator, uint32_t colour)
{
    // Centre x and z, the two half sizes, then the x and z directions of the two sides.
    float rect[8];
    animator.GetGroundRect(rect);
    const float cx = rect[0], cz = rect[1], hx = rect[2], hz = rect[3];
    const float ax = rect[4] * hx, az = rect[5] * hx; // along the first row
    const float bx = rect[6] * hz, bz = rect[7] * hz; // along the third row
    // The corners go round the rectangle, so neighbours differ in one side only and each pair is
    // an edge. With centre (10, 20), halves 3 and 2 and directions (1, 0) and (0, 1) they are (13,
    // 22), (7, 22), (7, 18) and (13, 18).
    const float corners[4][2] = {{cx + ax + bx, cz + az + bz},
                                 {cx - ax + bx, cz - az + bz},
                                 {cx - ax - bx, cz - az - bz},
                                 {cx + ax - bx, cz + az - bz}};
    float height = 0.0f;
    const bool floating = FloatingOutlineHeight(entity, height);
    const SimTerrain* terrain = context.world ? context.world->GetTerrain() : nullptr;
    for (int edge = 0; edge < 4; ++edge) {
        const float* from = corners[edge];
        const float* to = corners[(edge + 1) % 4];
        m_edgePoints.clear();
        if (terrain) {
            terrain->BuildGroundPath(m_edgePoints, from[0], from[1], to[0], to[1], kEdgeSampleStep);
        } else {
            // Without a terrain the edge is a single straight line at height 0.
            m_edgePoints.push_back({from[0], 0.0f, from[1]});
            m_edgePoints.push_back({to[0], 0.0f, to[1]});
        }
        if (floating)
            for (Math::Vector3f& point : m_edgePoints) point.y = height;
        // Each edge is a strip of its own, so m_edgePoints can be refilled for the next one.
        DrawPolyline(m_edgePoints, colour);
    }
}

void DecoratorHandler::DrawPolyline(const std::vector<Math::Vector3f>& points, uint32_t colour)
{
    // A line needs two points, and the draw call below takes a 16-bit count: 65537 points would
    // wrap to 1. Such an edge is skipped.
    if (points.size() < 2 || points.size() > UINT16_MAX) return;
    // The buffer only grows and may hold more vertices than this line needs, so the draw call uses
    // the number of points, not the buffer's size.
    if (m_polyline.size() < points.size()) m_polyline.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        vx::ImmediateVertex& vertex = m_polyline[i];
        // Clears what an earlier, different line left in the fields not set below.
        vertex = vx::ImmediateVertex{};
        vertex.x = points[i].x;
        // Raised a little so that the line does not lie exactly in the ground surface.
        vertex.y = points[i].y + kOutlineLift;
        vertex.z = points[i].z;
        vertex.diffuse = colour;
    }
    vxDrawPrimitives(nullptr, kDecoratorLineStrip, m_polyline.data(), static_cast<uint16_t>(points.size()));
}

std::u16string DecoratorHandler::HotkeyGroupText(SelectionCL& selection, const Entity& entity)
{
    std::u16string text;
    for (uint32_t group = 0; group < SelectionCL::kHotkeyGroups; ++group) {
        bool holds = selection.IsInHotkeyGroup(entity.GetID(), group);
        // The squad is searched only when the entity itself is not in the group, so one member in
        // it is enough and the digit still appears once.
        if (!holds && entity.GetSquad()) {
            for (const Entity* member : entity.GetSquad()->GetEntities())
                holds = holds || (member && selection.IsInHotkeyGroup(member->GetID(), group));
        }
        if (!holds) continue;
        if (!text.empty()) text += u',';
        // Group indices start at 0 but keys at 1: indices 0, 2 and 9 give "1,3,0", as (9 + 1) % 10
        // is 0.
        text += static_cast<char16_t>(u'0' + (group + 1) % 10);
    }
    return text;
}

// Draws the screen-space part in two rounds under identity matrices: first the decorators of all
// rendered animators in one batch, then the hotkey numbers of selected units. Depth testing passes
// everywhere and depth is not written, so the world does not cover them and they leave no depth
// behind.
void DecoratorHandler::DrawStats(const SimVisFrameContext& context)
{
    if (!context.camera) return;
    if (!m_iconShader->GetShader()) {
        // Made before the device was: try again now that one draws.
        m_iconShader = std::make_unique<DecoratorIconShader>();
        // The assignment above has destroyed the old shader, so the settings need the new pointer
        // before anything is drawn with them.
        m_settings->SetIconShader(m_iconShader.get());
    }
    const vx::DisplayMode* mode = vxGetMode();
    DecoratorView view;
    view.camera = context.camera;
    view.windowWidth = mode ? static_cast<float>(mode->width) : 0.0f;
    view.windowHeight = mode ? static_cast<float>(mode->height) : 0.0f;

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    vxPushMatrix(kProjectionStack);
    vxPushMatrix(kModelViewStack);
    vxLoadMatrix(kProjectionStack, identity);
    vxLoadMatrix(kModelViewStack, identity);
    vx::ScopedStates saved{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite};
    vxSetDepthFunc(kDepthAlways);
    vxSetDepthWrite(false);

    vxBeginBatch();
    ForEachRenderedAnimator(context, [&](SimVisAnimator& animator) { animator.DrawDecorators(*m_settings, view); });
    vxEndBatch();

    if (context.world) {
        for (uint32_t id : m_selection->GetSelection()) {
            const Entity* entity = context.world->GetEntity(id);
            SimVisAnimator* animator = entity ? DecoratedAnimator(*entity) : nullptr;
            // Numbers appear only for selected units in view whose animator asks for them with
            // this flag.
            if (!animator || !AnimatorInView(*animator) ||
                (animator->GetVisualFlags() & SimVisAnimator::Flag_ShowHotkeyGroups) == 0)
                continue;
            const std::u16string text = HotkeyGroupText(*m_selection, *entity);
            if (!text.empty()) DrawHotkeyText(*context.camera, *animator, text);
        }
    }

    // The states go back first, then the matrix stacks in the reverse of the order they were
    // pushed.
    saved.Restore();
    vxPopMatrix(kModelViewStack);
    vxPopMatrix(kProjectionStack);
}

void DecoratorHandler::DrawHotkeyText(const CameraDesc& camera, SimVisAnimator& animator, const std::u16string& text)
{
    FontDB* fonts = FontDB::Instance();
    if (!fonts) return;
    float halfX = 0.0f, halfZ = 0.0f;
    animator.GetGroundHalfSizes(halfX, halfZ);
    // The camera's up direction in world space, read from the second column of the view matrix.
    // Going against it moves the anchor down on the screen from whichever side the camera looks,
    // so the text lands below the unit.
    const Math::Vector3f up{camera.view.m[0][1], camera.view.m[1][1], camera.view.m[2][1]};
    const Math::Vector3f anchor = animator.GetGroundCentre() - up * std::max(halfX, halfZ);
    Math::Vector3f projected;
    CameraDesc::ProjectPoint(projected, camera, anchor);

    const DecoratorSettings::TextStyle& style = m_settings->GetTextStyle();
    TextFormat format;
    format.SetFontName(style.font.substr(0, 31).c_str());
    // Turns -1..1 into 0..1 and centres a box one window wide on the point: a projected x of 0
    // gives left 0 and right 1. The box may reach past the window's edges.
    format.left = (projected.x + 1.0f) / 2.0f - 0.5f;
    format.right = format.left + 1.0f;
    // Text coordinates run downwards, so the projected y is flipped: 1 gives the height offset
    // alone, and 0 gives the offset plus 0.5.
    format.top = style.heightOffset + 1.0f - (projected.y + 1.0f) / 2.0f;
    format.bottom = format.top + 0.1f;
    format.horizontalAlignment = 2;
    format.textColourTop = style.colourTop;
    format.textColourBottom = style.colourBottom;
    format.dropShadow = style.dropShadow ? 1 : 0;
    fonts->BeginRender();
    fonts->RenderText(text.c_str(), format);
    fonts->EndRender();
}
