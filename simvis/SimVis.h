#pragma once
// The simulation visuals: the one object through which the running game
// turns the simulated world into a picture. It exists while a game world is
// shown (created by the game's start-up step "Sim-Vis", deleted by its
// unload). It owns the scene graph of the entities' animators (one node per
// animator, SimVisSceneGraph.h) and the cull grid the nodes are filed in,
// keeps the ordered list of render handlers that draw a frame, and runs the
// frame update.
//
// The entity factory, through EntityVisualsImp, files every new entity's
// animator (the SimVisAnimator the entity carries) here (AddAnimator) and
// takes it out again when the entity is destroyed (RemoveAnimator);
// removing an entity that has no node is a fatal error. A node refers to
// its animator without owning it: the entity deletes the animator, and an
// animator being deleted drops its node (DropAnimator), so no node outlives
// its animator.
//
// Frame (Update, once a frame after the game stepped its controller):
//  1. the animation clock advances by the real step at the controller's
//     tick rate but trails the latest tick by at most one tick, so the
//     picture lies between two known ticks (the tick fraction);
//  2. the camera manager advances (at most 0.125 s);
//  3. the view volume is built from the camera (kept from the last frame
//     while the camera has not changed) and handed to the grid and to the
//     lights' visibility test (SetLightCullFrustum);
//  4. every dynamic node refreshes its box; the nodes of the grid cells in
//     view become this frame's candidates; a cheap box test and the node's
//     own test decide which are drawn (the render list);
//  5. candidates new this frame enter the view, those of the last frame
//     that are no longer candidates leave it;
//  6. the animators of the dynamic candidates that are shown, and every
//     hidden one, are interpolated between ticks and updated; the others
//     only owe the time, which they catch up when they enter the view;
//  7. every handler's Update, then the animators' motion starts and stops
//     reach their listeners (once a frame), then the counts to the stat
//     channels
//     "simvis_dynamiccount", "simvis_staticcount", "simvis_offscreencount"
//     and "simvis_rendercount".
// In developer mode the game rules' visual hook then hears of every drawn
// animator. The world view then draws the frame through Render: every
// handler's Render with the same camera, view volume and render list, then
// the rules' hook's end of the frame. The handlers
// belong to the world view of the in-game screen, which adds and removes
// them here; SimVis never deletes one. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "Engine/Util/StatGraph.h"
#include "Simulation/CullGrid.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Matrix43f.h"
#include "simvis/AddressOrderedList.h"
#include "simvis/SimVisSceneGraph.h"

class Entity;
class Player;
class RulesVisualHook;
class SimVisAnimator;
class SimVisHandler;
class SimVisPickList;
class SimTerrain;
class TerrainHM;
class World;
struct SimVisFrameContext;

// The nodes drawn in a frame, in the order they were found.
using SimVisRenderList = std::vector<SimVisSceneGraphNode*>;

class SimVis {
public:
    struct SceneGraph {
        using Node = SimVisSceneGraphNode;
    };
    using AnimatorNode = SimVisAnimatorNode;

    // Makes the instance (replacing any); true when it exists.
    static bool Create(bool developerMode);
    // Deletes the instance and its nodes; nothing without one.
    static void Destroy();
    // Inline: the game asks every frame.
    static SimVis* Instance() { return s_instance; }

    ~SimVis();
    SimVis(const SimVis&) = delete;
    SimVis& operator=(const SimVis&) = delete;

    // Files the animator the entity carries: a dynamic node when the entity
    // has dynamics or its model has an animation (then `interpolate`
    // decides whether its transform is interpolated between ticks), else a
    // static one; `staysOnceSeen` keeps it drawn once it has been in view.
    // A new node starts out of view. Filing it again replaces its node. A
    // fatal error when the entity carries no SimVisAnimator of its own.
    void AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen);
    // Removes and deletes the node of the entity's animator (the animator
    // stays with the entity) and empties the render list; a fatal error
    // "Unable to delete animator for entity '%s' (%d)!" when it has none.
    void RemoveAnimator(Entity& entity);
    // Deletes the animator's node if it has one (the animator's destructor).
    void DropAnimator(const SimVisAnimator& animator);

    // The entity's animator node, or null.
    const AnimatorNode* FindNode(const Entity& entity) const;
    // The animator of the filed entity with that id, or null.
    SimVisAnimator* FindAnimator(uint32_t entityId) const;
    // Every filed node, dynamic ones first, each in filing order.
    template <typename F>
    void ForEachNode(F&& visit) const
    {
        for (const auto& node : m_dynamicNodes) visit(*node);
        for (const auto& node : m_staticNodes) visit(*node);
    }
    size_t GetDynamicCount() const { return m_dynamicNodes.size(); }
    // Room kept for dynamic nodes (SetWorldBounds makes room for 256).
    size_t GetDynamicCapacity() const { return m_dynamicNodes.capacity(); }
    size_t GetStaticCount() const { return m_staticNodes.size(); }
    bool IsDeveloperMode() const { return m_developerMode; }

    // Simulated seconds of one world tick: the simulation library's world
    // runs at a fixed 8 ticks per simulated second.
    static constexpr float kWorldTickSeconds = 1.0f / 8.0f;
    // The camera moves by at most this much of a long frame.
    static constexpr float kMaxCameraStep = 0.125f;
    // Animators whose blueprint gives no level-of-detail distances use these
    // (squared distances).
    static constexpr float kDefaultGameMeshLodDistSq = 225.0f;
    static constexpr float kDefaultNisMeshLodDistSq = 625.0f;
    static constexpr float kDefaultGameSkinningLodDistSq = 225.0f;
    float GetDefaultGameMeshLodDistSq() const { return kDefaultGameMeshLodDistSq; }
    float GetDefaultNisMeshLodDistSq() const { return kDefaultNisMeshLodDistSq; }
    float GetDefaultGameSkinningLodDistSq() const { return kDefaultGameSkinningLodDistSq; }

    // One frame (see the top of this file). tickRate: the controller's ticks
    // per real second. Without a world the clock stands still (animation
    // step 0) and the camera, the scene and the handlers still update. A
    // step or rate that is not a non-negative finite number counts as 0.
    void Update(World* world, Player* localPlayer, float realStep, float tickRate);
    // Of the last Update: the clock's advance, the real step, and where the
    // clock stood between the previous tick (0) and the latest one (1).
    float GetAnimationStep() const { return m_animationStep; }
    float GetAnimationClock() const { return m_animationClock; }
    float GetRealStep() const { return m_realStep; }
    float GetTickFraction() const { return m_tickFraction; }
    // Whether a mission-scripting event ran in the last Update.
    bool IsEventRunning() const { return m_eventRunning; }
    // The view volume of the last Update: the camera manager's camera over
    // the whole screen (every plane (0, 1, 0, 0) before the first one).
    const Frustum& GetFrustum() const { return m_view.Get(); }
    // The camera the frame is seen through: the camera manager's, or a
    // default camera while there is no manager.
    const CameraDesc& GetCamera() const;

    // Draws the frame: every handler's Render in list order, with the
    // camera, the view volume, the render list and the steps of the last
    // Update. The world view calls it once per drawn frame, after Update.
    void Render(World* world, Player* localPlayer);

    // The game rules' visual hook, asked for anew at every use (the rules'
    // game UI may come and go): the source the game set, or none. The hook
    // is told of every drawn entity in developer mode (during Update, once
    // the render list is known) and of every finished Render.
    void SetRulesVisualHookSource(std::function<RulesVisualHook*()> source) { m_hookSource = std::move(source); }
    RulesVisualHook* GetRulesVisualHook() const { return m_hookSource ? m_hookSource() : nullptr; }
    // The rules precache what they add to the picture; nothing without a
    // hook.
    void PrecacheRulesVisuals();

    // The nodes drawn in the last frame (emptied when an animator goes).
    const SimVisRenderList& GetRenderList() const { return m_renderList; }
    // Counts of the last frame: dynamic candidates, static nodes drawn,
    // candidates not drawn, nodes drawn.
    uint32_t GetDynamicCandidateCount() const { return m_dynamicCount; }
    uint32_t GetStaticDrawnCount() const { return m_staticCount; }
    uint32_t GetOffscreenCount() const { return m_offscreenCount; }
    uint32_t GetRenderCount() const { return m_renderCount; }

    // The render transform between the three last ticks at fraction t:
    // through the uniform quadratic B-spline of older, previous and current
    // when the animator has normal control (t = 0 the midpoint of older and
    // previous, t = 1 that of previous and current), else straight from
    // previous to current. Orientations by slerp.
    static Math::Matrix43f BlendTicks(const Math::Matrix43f& older, const Math::Matrix43f& previous,
                                      const Math::Matrix43f& current, float t, bool normalControl);
    // Sets the animator's render transform from its ticks (BlendTicks).
    static void InterpolateTransform(SimVisAnimator& animator, float t);

    // Handlers, sorted by ascending order value; equal values keep the order
    // in which they were added. Not owned.
    void AddHandler(SimVisHandler* handler);
    // Takes the first entry of the handler out; nothing when absent.
    void RemoveHandler(SimVisHandler* handler);
    // The first handler whose name equals `name`, ignoring case; null when
    // none has it.
    SimVisHandler* FindHandler(const char* name) const;
    // Every handler's name, in list order.
    void GetHandlerNames(std::vector<std::string>& names) const;

    // Sizes the cull grid (one cell per terrain patch) and makes room for
    // 256 dynamic nodes. The render terrain calls it when it is built
    // (through TerrainCullGridLink).
    void SetWorldBounds(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ);
    // Visibility cull grid: made with the instance (0 x 0 cells until the
    // terrain sizes it), destroyed with it. The decal code reaches it
    // through Instance() and does nothing without one. The render terrain,
    // a lower library, finds it in TerrainCullGridLink, where the instance
    // registers it while it lives.
    CullGrid* GetCullGrid() const { return m_cullGrid.get(); }

private:
    using NodeList = std::vector<std::unique_ptr<AnimatorNode>>;

    explicit SimVis(bool developerMode);
    // Out of its list (the last one fills its place) and out of every
    // list of the frame; null when the animator has no node.
    std::unique_ptr<AnimatorNode> TakeNode(const SimVisAnimator* animator);
    // Flags the node's entry in an address-ordered list of the frame (see
    // m_holes); nothing when the list lacks it or it is struck already.
    void StrikeNode(const SimVisRenderList& nodes, std::vector<uint8_t>& gone, const SimVisSceneGraphNode* node);
    // Closes the holes of both lists, keeping the order of the rest.
    void CloseHoles();
    // Whether entry i of the list was struck out.
    bool IsGone(const std::vector<uint8_t>& gone, size_t i) const
    {
        return m_holes != 0 && i < gone.size() && gone[i] != 0;
    }
    // A step or rate the clock can use: anything else counts as 0. Two
    // comparisons tell it (NaN fails both, infinity the second).
    static float ClockInput(float value)
    {
        return value > 0.0f && value <= std::numeric_limits<float>::max() ? value : 0.0f;
    }
    // The scene part of Update, after the clock and the camera.
    void UpdateFrame(World* world, Player* localPlayer, float fraction);
    // Step 4 of the frame: pending un-hides, off-screen time, the
    // cinematic-mode check and the dynamic boxes.
    void PrepareDynamicNodes(World* world);
    // Steps 7 to 9: the candidates' tests and the enter and leave calls.
    void TestCandidates(bool fogOff);
    // Step 10: interpolation and the animators' frame update, on the
    // world's tick counter (0 without a world).
    void UpdateAnimators(const World* world, float fraction);
    // Step 11, developer mode: every drawn animator to the rules' hook.
    void ReportDrawnToRules();
    // One pass (Update or Render) of every handler, on the list as it
    // stood when called.
    void WalkHandlers(const SimVisFrameContext& context, void (SimVisHandler::*pass)(const SimVisFrameContext&));
    // The context of a pass, from the last Update's values.
    SimVisFrameContext MakeContext(World* world, Player* localPlayer) const;
    // The world's terrain as the render terrain, or null (no world, no
    // terrain, or another kind). The cast is made again only when the
    // world's terrain is another object, or an object of another type at
    // the same address, than at the last call.
    const TerrainHM* RenderTerrainOf(const World* world);
    // The entity's animator as the visuals' own kind, or null.
    static SimVisAnimator* AnimatorOf(const Entity& entity);
    static SimVisSceneGraphNode* NodeOf(void* gridObject) { return static_cast<SimVisSceneGraphNode*>(gridObject); }

    static SimVis* s_instance; // owned; see Create, Destroy

    bool m_developerMode;
    bool m_eventRunning = false;
    // Visibility cull grid: owned; made before the nodes and destroyed after
    // them, as every node is filed in it.
    std::unique_ptr<CullGrid> m_cullGrid = std::make_unique<CullGrid>();
    NodeList m_dynamicNodes;
    NodeList m_staticNodes;
    // The dynamic nodes again, in ascending address order, for the walk
    // that visits every one each frame (PrepareDynamicNodes): the filing
    // order is scattered by the removals, and a battle of thousands walked
    // in it jumps over the heap.
    AddressOrderedList m_dynamicWalk;
    SimVisRenderList m_renderList;
    // Each animator's node, for filing and removal in constant time (only
    // looked up, never walked).
    std::unordered_map<const SimVisAnimator*, AnimatorNode*> m_nodeOf;
    // This frame's nodes from the visible grid cells (address-ordered; they
    // keep their storage), read by the tests right after they are filled.
    CullObjectSet m_dynamicCandidates;
    CullObjectSet m_staticCandidates;
    // The dynamic candidates that passed this frame's tests, and those of
    // the last frame, in ascending address order.
    SimVisRenderList m_visibleDynamic;
    SimVisRenderList m_previousDynamic;
    // A node that goes is struck out of the two lists above in place (found
    // by its address, flagged at its place) and the holes are closed in one
    // pass before the lists are read again (CloseHoles): a battle takes out
    // many nodes a frame, and erasing each one shifted the whole list. The
    // flags are as long as their list once a node was struck, else empty;
    // m_holes counts the struck entries of both.
    std::vector<uint8_t> m_visibleGone;
    std::vector<uint8_t> m_previousGone;
    size_t m_holes = 0;
    // Dynamic animator nodes whose animator is hidden, found by step 4.
    std::vector<AnimatorNode*> m_hiddenNodes;
    std::vector<SimVisHandler*> m_handlers; // not owned
    // The copy of m_handlers that a pass walks, kept from frame to frame:
    // made again only when m_handlersChanged says the list changed since.
    std::vector<SimVisHandler*> m_walkedHandlers;
    bool m_handlersChanged = false;
    // True while a pass walks m_walkedHandlers.
    bool m_walking = false;
    float m_animationStep = 0.0f;
    float m_animationClock = 0.0f;
    float m_realStep = 0.0f;
    float m_tickFraction = 0.0f;
    uint32_t m_dynamicCount = 0;
    uint32_t m_staticCount = 0;
    uint32_t m_offscreenCount = 0;
    uint32_t m_renderCount = 0;
    // The view volume, built again only when the camera changed.
    ScreenRectFrustum m_view;
    // What RenderTerrainOf found last: the world's terrain and its dynamic
    // type, and that terrain as the render terrain.
    const SimTerrain* m_terrainSeen = nullptr;
    const std::type_info* m_terrainType = nullptr;
    const TerrainHM* m_renderTerrain = nullptr;
    // The camera without a camera manager.
    CameraDesc m_defaultCamera;
    // Created in this order with the object, destroyed with it.
    StatGraph::Handle m_dynamicChannel;
    StatGraph::Handle m_staticChannel;
    StatGraph::Handle m_offscreenChannel;
    StatGraph::Handle m_renderChannel;
    // What picking reads of the nodes: registered with picking while this
    // instance lives.
    std::unique_ptr<SimVisPickList> m_pickList;
    // Answers the rules' visual hook or null; empty: no hook.
    std::function<RulesVisualHook*()> m_hookSource;
};
