#pragma once
// The simulation visuals: the one object through which the running game
// turns the simulated world into a picture. It exists while a game world is
// shown (created by the game's start-up step, deleted by its unload) and
// keeps one scene-graph node per entity animator, dynamic (moving) and
// static nodes apart.
//
// The entity factory, through EntityVisualsImp, files every new entity's
// animator (the SimVisAnimator the entity carries) here (AddAnimator) and
// takes it out again when the entity is destroyed (RemoveAnimator);
// removing an entity that has no node is a fatal error. A node refers to its animator without owning it: the
// entity deletes the animator, and an animator being deleted drops its
// node (DropAnimator), so no node outlives its animator.
//
// Nodes come from the pool "SceneGraphNodeMem".
//
// Once a frame the game calls Update: it advances the picture's clock,
// which trails the latest simulation tick by up to one tick so that
// animators can be shown between two known ticks, builds the frame's view
// volume from the camera manager's camera (handing it to the cull grid),
// and lets every render handler update. The world view then draws the
// frame through Render, which runs every handler's Render with the same
// camera and view volume. The handlers (passes of drawing) belong to the
// world view of the in-game screen, which adds and removes them here;
// SimVis never deletes one. Main thread only.
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "Simulation/CullGrid.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

class Entity;
class Player;
class SimVisAnimator;
class SimVisHandler;
class SimVisPickList;
struct SimVisFrameContext;

class SimVis {
public:
    // One animator's place in the scene graph.
    class AnimatorNode {
    public:
        static void* operator new(size_t size);
        static void operator delete(void* memory);

        AnimatorNode(SimVisAnimator& animator, bool isStatic);
        ~AnimatorNode();

        SimVisAnimator& GetAnimator() const { return m_animator; }
        bool IsStatic() const { return m_static; }
        bool GetInterpolate() const { return m_interpolate; }
        void SetInterpolate(bool interpolate) { m_interpolate = interpolate; }
        bool GetStaysOnceSeen() const { return m_staysOnceSeen; }
        void SetStaysOnceSeen(bool stays) { m_staysOnceSeen = stays; }

    private:
        SimVisAnimator& m_animator; // the entity's
        bool m_static;
        bool m_interpolate = false;
        bool m_staysOnceSeen = false;
    };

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
    // has dynamics (then `interpolate` decides whether its transform is
    // interpolated between ticks), else a static one; `staysOnceSeen`
    // keeps it drawn once it has been in view. Filing it again replaces its
    // node. A fatal error when the entity carries no SimVisAnimator of its
    // own.
    void AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen);
    // Removes and deletes the node of the entity's animator (the animator
    // stays with the entity); a fatal error "Unable to delete animator for
    // entity '%s' (%d)!" when it has none.
    void RemoveAnimator(Entity& entity);
    // Deletes the animator's node if it has one (the animator's destructor).
    void DropAnimator(const SimVisAnimator& animator);

    // The entity's animator node, or null.
    const AnimatorNode* FindNode(const Entity& entity) const;
    // Every filed node, dynamic ones first, each in filing order.
    template <typename F>
    void ForEachNode(F&& visit) const
    {
        for (const auto& node : m_dynamicNodes) visit(*node);
        for (const auto& node : m_staticNodes) visit(*node);
    }
    size_t GetDynamicCount() const { return m_dynamicNodes.size(); }
    size_t GetStaticCount() const { return m_staticNodes.size(); }
    bool IsDeveloperMode() const { return m_developerMode; }

    // Simulated seconds of one world tick: the simulation library's world
    // runs at a fixed 8 ticks per simulated second.
    static constexpr float kWorldTickSeconds = 1.0f / 8.0f;

    // One frame: the picture's clock advances by realStep times tickRate
    // (the controller's ticks per real second) ticks, but stays within the
    // last tick before the world's latest one; then every handler updates in
    // list order. The camera manager, when there is one, advances by the
    // real step, at most 0.125 s. Without a world the clock stands still
    // (animation step 0) and the camera and the handlers still update. A step or rate that is not a
    // non-negative finite number counts as 0.
    // Inline, as the game calls it every frame: the clock's arithmetic is a
    // few instructions, and only a game with a camera manager or handlers
    // (a headless replay has neither) leaves it.
    void Update(World* world, Player* localPlayer, float realStep, float tickRate)
    {
        m_realStep = ClockInput(realStep);
        const float oldClock = m_animationClock;
        float fraction = m_tickFraction;
        if (world != nullptr) [[likely]] {
            const float tick = kWorldTickSeconds;
            const float latest = static_cast<float>(world->GetGameTicks()) * tick;
            float clock = oldClock + m_realStep * ClockInput(tickRate) * tick;
            // Usually the clock lies between the two ticks: that case comes
            // first, as the straight path.
            if (!(latest < clock) && !(clock < latest - tick)) [[likely]] {
                fraction = (clock - (latest - tick)) / tick;
            } else if (latest < clock) {
                clock = latest;
                fraction = 1.0f;
            } else {
                clock = latest - tick;
                fraction = 0.0f;
            }
            m_animationClock = clock;
        }
        m_animationStep = m_animationClock - oldClock;
        // Moving animators advance every frame, with or without a camera.
        if (ra::CameraManager::Instance() != nullptr || m_walkDue || !m_dynamicNodes.empty())
            UpdateCameraAndHandlers(world, localPlayer);
        // Kept only now: during the frame the previous frame's value holds.
        m_tickFraction = fraction;
    }
    // Of the last Update: the clock's advance, the real step, and where the
    // clock stood between the previous tick (0) and the latest one (1).
    float GetAnimationStep() const { return m_animationStep; }
    float GetAnimationClock() const { return m_animationClock; }
    float GetRealStep() const { return m_realStep; }
    float GetTickFraction() const { return m_tickFraction; }
    // The view volume of the last Update: the camera manager's camera over
    // the whole screen (every plane (0, 1, 0, 0) before the first one).
    const Frustum& GetFrustum() const { return m_frustum; }
    // The camera the frame is seen through: the camera manager's, or a
    // default camera while there is no manager.
    const CameraDesc& GetCamera() const;

    // Draws the frame: every handler's Render in list order, with the
    // camera, the view volume and the steps of the last Update. The world
    // view calls it once per drawn frame, after Update.
    void Render(World* world, Player* localPlayer);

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

    // Visibility cull grid: made with the instance (0 x 0 cells until the
    // terrain sizes it through CullGrid::SetBounds), destroyed with it. The
    // decal code reaches it through Instance() and does nothing without one.
    // The render terrain, a lower library, finds it in TerrainCullGridLink,
    // where the instance registers it while it lives.
    CullGrid* GetCullGrid() const { return m_cullGrid.get(); }

private:
    explicit SimVis(bool developerMode);
    // Takes the animator's node out of `nodes` (the last one fills its
    // place); null when it is not there.
    static std::unique_ptr<AnimatorNode> TakeNode(std::vector<std::unique_ptr<AnimatorNode>>& nodes,
                                                  const SimVisAnimator* animator);
    // The view volume before the first frame: every plane (0, 1, 0, 0).
    static Frustum InitialFrustum()
    {
        Frustum f;
        for (MathPrim::Planef& p : f.planes) p = {{0.0f, 1.0f, 0.0f}, 0.0f};
        return f;
    }
    // A step or rate the clock can use: anything else counts as 0. Two
    // comparisons tell it (NaN fails both, infinity the second).
    static float ClockInput(float value)
    {
        return value > 0.0f && value <= std::numeric_limits<float>::max() ? value : 0.0f;
    }
    // Update's camera and handler part, once the clock has advanced.
    void UpdateCameraAndHandlers(World* world, Player* localPlayer);
    // One pass (Update or Render) of every handler, on the list as it
    // stood when called.
    void WalkHandlers(const SimVisFrameContext& context, void (SimVisHandler::*pass)(const SimVisFrameContext&));
    // The context of a pass, from the last Update's values.
    SimVisFrameContext MakeContext(World* world, Player* localPlayer) const;
    // Out of either list.
    std::unique_ptr<AnimatorNode> TakeNode(const SimVisAnimator* animator);
    // The entity's animator as the visuals' own kind, or null.
    static SimVisAnimator* AnimatorOf(const Entity& entity);

    static SimVis* s_instance; // owned; see Create, Destroy

    bool m_developerMode;
    std::vector<std::unique_ptr<AnimatorNode>> m_dynamicNodes;
    std::vector<std::unique_ptr<AnimatorNode>> m_staticNodes;
    std::vector<SimVisHandler*> m_handlers; // not owned
    // The copy of m_handlers that Update walks, kept from frame to frame:
    // made again only when m_handlersChanged says the list changed since.
    std::vector<SimVisHandler*> m_walkedHandlers;
    bool m_handlersChanged = false;
    // Whether Update has handlers to walk or a kept copy to refresh: one
    // flag for the per-frame test, kept up to date wherever either list
    // changes (the handler list, or the copy made by a walk).
    bool m_walkDue = false;
    // True while Update walks m_walkedHandlers.
    bool m_walking = false;
    float m_animationStep = 0.0f;
    float m_animationClock = 0.0f;
    float m_realStep = 0.0f;
    float m_tickFraction = 0.0f;
    Frustum m_frustum = InitialFrustum();
    // The camera without a camera manager.
    CameraDesc m_defaultCamera;
    // Visibility cull grid: owned; its objects' owners take them out
    // before they go.
    std::unique_ptr<CullGrid> m_cullGrid = std::make_unique<CullGrid>();
    // What picking reads of the nodes: registered with picking while this
    // instance lives.
    std::unique_ptr<SimVisPickList> m_pickList;
};
