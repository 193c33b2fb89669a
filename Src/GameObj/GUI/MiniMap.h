#pragma once
// The minimap: a small square map of the whole terrain in a custom widget
// of the game screen, turned by 45 degrees into a diamond. It shows the
// terrain image under the fog of war, the blips and circles the rules post
// on every refresh, pulsing pings and the camera's view area. A Select
// press on it jumps the camera there (dragging slides the camera, or keeps
// jumping with panning on), a Pan drag moves the map (panning on), the
// wheel zooms it (zoom on), and a DoAction release orders the selection to
// the ground point. While the rules run an entity pick (targeting mode),
// clicks go to that pick instead.
//
// Spaces: world metres (x, z, origin at the terrain's centre); map units
// (u = x * mapScaleX, v = z * mapScaleY, the larger terrain extent spanning
// the squared map rectangle, north up); screen-local units (normalised
// screen units relative to the map's centre), reached from map units by the
// per-frame transform; screen units (screen-local plus the centre).
//
// The game screen owns two: the main minimap over the world view, which
// takes input, keeps the pings, draws the view area and is the Lua library
// "minimap" (the process-wide minimap while it lives); and a follower
// chained behind it, which repeats every blip, circle and clearing of the
// main one but takes no input and has no pings. The drawing itself is in
// MiniMapDraw.h.
//
// What the minimap drives and asks of the running game (the world view's
// state machine, the client camera, the context order, the cursor, the
// terrain, the players' colours) comes through MiniMapControls, which the
// game screen fills over the game's objects; tests hand in their own.
// The world and its terrain should exist when a minimap is made; without a
// terrain it maps a terrain of 1 x 1 metre. Main thread only.
#include "Cross/Vantix/Common/View.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/UI/Widget.h"
#include "Mods/ModApi/MiniMapInterface.h"
#include "Src/GameObj/GUI/MiniMapDraw.h"
#include "Src/GameObj/MinimapPingTarget.h"
#include "Src/GameObj/MinimapPings.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KeyBindings;
class MiniMapImp;
class ScenarioInfo;
class SimTerrain;
struct CameraDesc;

namespace Plat {
struct InputEvent;
}

// The minimap's pings are the game object's minimap pings.
using PingList = MinimapPingList;

// What the minimap drives and asks outside itself. Every operation is
// safe to call while the game's objects are missing (it then does nothing
// and answers zero, null or false).
class MiniMapControls {
public:
    virtual ~MiniMapControls() = default;
    // The running world's terrain; null without one.
    virtual const SimTerrain* GetTerrain() const = 0;
    // The terrain's reveal-all flag (no fog of war).
    virtual bool IsRevealAll() const = 0;
    virtual void SetRevealAll(bool reveal) = 0;
    // The terrain's current fog-of-war texture for this frame's drawing.
    virtual vx::Texture* GetFogOfWarTexture() const = 0;
    virtual bool IsDoubleGrid() const = 0;
    // The scenario the terrain image is named after; may be null.
    virtual const ScenarioInfo* GetScenario() const = 0;
    virtual const Player* GetLocalPlayer() const = 0;
    // The bright interface colour of `player` to the local player.
    virtual uint32_t GetPlayerColour(const Player* player) const = 0;
    // The bright interface colour of a team-colour relation (0 the world,
    // 1 the local player's own, 2 an ally, 3 an enemy).
    virtual uint32_t GetRelationColour(int32_t relation) const = 0;
    virtual const Entity* FindEntity(uint32_t id) const = 0;
    // The fog-of-war ghosts as the ghost manager keeps them; the minimap
    // decides which it shows.
    struct Ghost {
        bool shown = false;
        int32_t state = 0;
        bool hiddenOnce = false; // the second flag, awaited under state bit 8
        float x = 0.0f;
        float z = 0.0f;
        uint32_t colour = 0; // the ghost's own, meant under state bit 64
        const Player* owner = nullptr;
    };
    virtual std::vector<Ghost> GetGhosts() const = 0;

    // The world view's state machine.
    virtual void CancelCameraInput() = 0; // WorldViewSM::CancelModes(1, false)
    virtual void TargetAt(const Math::Vector3f& point) = 0;
    virtual void CancelTargeting() = 0;
    // The client camera and its game camera.
    virtual Math::Vector3f GetCameraTarget() const = 0;
    virtual void SetCameraTarget(const Math::Vector3f& point) = 0;
    virtual void SnapCamera() = 0;
    virtual void StopFollowing() = 0;
    // The camera manager's camera; null without one (no view area).
    virtual const CameraDesc* GetCamera() const = 0;
    // The selection's context order at a world point.
    virtual void OrderAtPoint(const Math::Vector3f& point) = 0;
    virtual void HideCursor() = 0;
    virtual void ShowCursor() = 0;
    virtual const KeyBindings& GetKeyBindings() const = 0;
};

// The whole state of one minimap (the widget library's custom widget it
// draws into, and what it draws). MiniMapImp fills and reads it.
class MiniMapWidget final : public UI::CustomWidget {
public:
    enum DragState : int32_t { kIdle = 0, kCameraDrag = 1, kPanDrag = 2 };
    enum Mode : int32_t { MMAP_FixedPosition = 0, MMAP_LockedToCamera = 1 };
    static constexpr float kStartZoom = 0.65f;
    static constexpr float kVerticalScale = 4.0f / 3.0f;
    static constexpr float kClipMargin = 0.03f;

    // Whether the widget library's widget is the one this draws into.
    bool IsWidget(const UI::Widget* widget) const { return widget != nullptr && widget == GetWidget(); }

    std::vector<MiniMapBlip> blips;
    std::vector<MiniMapCircle> circles;
    MathPrim::Rect2f cursorRect; // the widget's rectangle at binding
    MathPrim::Rect2f mapRect;    // squared, relative to the centre
    MathPrim::Rect2f clipRect;   // mapRect grown by kClipMargin
    float centreX = 0.0f;
    float centreY = 0.0f;
    MiniMapResources resources; // terrain texture, both shaders, view-area texture
    std::vector<MiniMapVertex> quad;
    std::vector<MiniMapVertex> blipVertices;
    MiniMapBlipCache blipCache; // what blipVertices were written from
    vx::View view;
    const KeyBindings* keyBindings = nullptr; // the controls'
    float mapScaleX = 1.0f;
    float mapScaleY = -1.0f;
    float worldScaleX = 1.0f;
    float worldScaleY = -1.0f;
    Math::Matrix43f transform;
    float panU = 0.0f;
    float panV = 0.0f;
    float zoom = kStartZoom;
    float verticalScale = kVerticalScale;
    int32_t dragState = kIdle;
    int32_t mode = MMAP_FixedPosition;
    bool rotateEnabled = false;
    bool zoomEnabled = false;
    bool enabled = true;
    bool panEnabled = false;
    bool showViewArea = true;
    bool blipsDirty = true;
    bool targetingMode = false;
    MiniMapControls* worldView = nullptr; // null on the follower: no input
    MiniMapAspect aspect;
    std::unique_ptr<PingList> pings;
};

// Fills and draws a MiniMapWidget.
class MiniMapImp {
public:
    // Zoom steps of the wheel and their bounds.
    static constexpr float kZoomOut = 0.65f;
    static constexpr float kZoomIn = 1.3f;
    static constexpr float kZoomFloor = 0.5f;
    static constexpr float kZoomCeiling = 2.5f;

    // `controls` is not owned and outlives the minimap; `takesInput` false
    // for a follower.
    MiniMapImp(MiniMapControls& controls, bool takesInput);
    ~MiniMapImp();
    MiniMapImp(const MiniMapImp&) = delete;
    MiniMapImp& operator=(const MiniMapImp&) = delete;

    MiniMapWidget& GetWidget() { return *m_widget; }
    const MiniMapWidget& GetWidget() const { return *m_widget; }
    MiniMapControls& GetControls() { return m_controls; }

    void Bind(const char* screenName, const char* widgetName);
    // Fits the map into a rectangle in screen units (Bind's steps 2 to 7).
    void FitToRect(const MathPrim::Rect2f& rect);
    void CreateResources();

    // Map units from a point in screen units, through the inverse of the
    // current transform.
    Math::Vector3f ScreenToMap(float x, float y) const;
    // World point of a map point, on the ground; x and z kept on the map.
    Math::Vector3f MapToWorld(float u, float v) const;
    Math::Vector3f ScreenToWorld(float x, float y) const;
    // The map's centre point in map units: the camera target when locked
    // to the camera, else the pan offset.
    void GetOrigin(float& u, float& v) const;
    // The transform of this frame (OnRender's steps 1 to 3).
    void UpdateTransform();

    // Whether the event was consumed.
    bool OnInput(const Plat::InputEvent& event);
    void JumpCameraToCursor();
    void CancelDrag();
    void OnRender();

    // Frames drawn so far, and the blips of the last one.
    uint32_t GetFramesDrawn() const { return m_framesDrawn; }
    size_t GetLastFrameBlips() const { return m_lastFrameBlips; }

    // In the header: the rules post one a unit every frame.
    void AddBlip(float x, float z, uint32_t colour)
    {
        MiniMapWidget& w = *m_widget;
        w.blips.push_back({x * w.mapScaleX, z * w.mapScaleY, colour});
        w.blipsDirty = true;
    }
    void AddCircle(float x, float z, float radius, uint32_t colour);
    void ClearBlips();

private:
    bool OnIdleInput(const Plat::InputEvent& event);
    bool OnTargetingInput(const Plat::InputEvent& event);
    bool OnCameraDragInput(const Plat::InputEvent& event);
    bool OnPanDragInput(const Plat::InputEvent& event);
    void StartDrag(int32_t state);
    void KeepCursorInside();
    // (dx, dy) of a mouse motion as map units.
    Math::Vector3f MotionToMap(float dx, float dy) const;

    MiniMapControls& m_controls;
    std::unique_ptr<MiniMapWidget> m_widget;
    uint32_t m_framesDrawn = 0;
    size_t m_lastFrameBlips = 0;
};

class MiniMap final : public MiniMapInterface, public LuaLibrary, public MinimapPingTarget {
public:
    static constexpr const char* kLibraryName = "minimap";

    // The main minimap over the world view: takes input, keeps the pings,
    // and is the Lua library "minimap" (added to the library manager and
    // registered in the global Lua state when it exists) and the
    // process-wide minimap while no other is.
    explicit MiniMap(MiniMapControls& controls);
    // A follower chained behind `leader` (which outlives it or is
    // destroyed after it): no input, no pings, nothing registered.
    explicit MiniMap(MiniMap& leader);
    ~MiniMap() override;
    MiniMap(const MiniMap&) = delete;
    MiniMap& operator=(const MiniMap&) = delete;

    // The process-wide minimap, or null.
    static MiniMap* Instance();

    // MiniMapInterface, in its order.
    void Bind(const char* screenName, const char* widgetName) override;
    void Unbind() override;
    void ClearBlips() override;
    void AddPlayerBlip(float x, float z, const Player* player) override;
    void AddColourBlip(float x, float z, const uint32_t* colour) override;
    void AddCircle(float x, float z, float radius, const uint32_t* colour) override;
    int32_t AddEntityPing(const Entity* entity, float duration, const char* imageFile) override;
    int32_t AddPositionPing(float x, float z, float duration, const char* imageFile) override;
    int32_t AddLocalEntityPing(const Entity* entity, float duration, const char* imageFile) override;
    void RemovePing(int32_t id) override;
    void ClearPings() override;
    void AddGhostBlips() override;
    void SetTargetingMode(bool on) override;
    void SetRevealAll(bool reveal) override;
    void RefreshFogOfWar() override;
    bool IsRevealAll() override;
    uint32_t GetRelationColour(int32_t kind) override;

    // MinimapPingTarget: the game object's (mission scripts') pings.
    int32_t AddPing(float x, float z, float lifetime, const char* pictureName) override
    {
        return AddPositionPing(x, z, lifetime, pictureName);
    }

    // LuaLibrary: the numbers "MiniMapImp::MMAP_FixedPosition" (0) and
    // "MiniMapImp::MMAP_LockedToCamera" (1), then "mm_setmode" (0 or 1;
    // other values are ignored), "mm_setrotate", "mm_setzoom",
    // "mm_setpan" and "mm_setenable" (each a bool).
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

    MiniMapWidget& GetWidget() { return m_imp->GetWidget(); }
    const MiniMapWidget& GetWidget() const { return m_imp->GetWidget(); }
    MiniMapImp& GetImp() { return *m_imp; }
    MiniMap* GetFollower() const { return m_follower; }
    // The pings; null on a follower.
    PingList* GetPings() const { return m_imp->GetWidget().pings.get(); }

    bool HandleInput(const Plat::InputEvent& event);
    // Ends the drags of this minimap and every follower.
    void CancelDrag();
    // Ages the pings of this minimap and every follower.
    void Update(float dt);
    uint32_t GetUpdates() const { return m_updates; }
    void SetShowViewArea(bool show);

private:
    std::unique_ptr<MiniMapImp> m_imp;
    MiniMap* m_follower = nullptr; // not owned
    MiniMap* m_leader = nullptr;   // not owned; the follower unchains itself
    bool m_registered = false;     // the library manager holds this one
    uint32_t m_updates = 0;
    // The players' colours as the controls gave them to this batch of
    // blips: the rules post a blip an entity, and asking the controls costs
    // a relation look-up each time. Forgotten when the blips are cleared and
    // each frame, so a changed colour or alliance shows on the next batch.
    struct PlayerColour {
        const Player* player;
        uint32_t colour;
    };
    static constexpr size_t kColourMemo = 8;
    PlayerColour m_colourMemo[kColourMemo] = {};
    size_t m_colourMemoSize = 0;
    // The memo's colour, inline: the rules post a blip a unit.
    uint32_t PlayerBlipColour(const Player* player)
    {
        for (size_t i = 0; i < m_colourMemoSize; ++i) {
            if (m_colourMemo[i].player == player) return m_colourMemo[i].colour;
        }
        return AskPlayerBlipColour(player);
    }
    uint32_t AskPlayerBlipColour(const Player* player);
};

class SimVisWidget;

// The controls over the running game: the world view's state machine and
// controllers (of `worldView`, not owned, which outlives the controls), the
// running game object's world, terrain, players and scenario, the camera
// manager, the ghost manager, the team colours and the cursor manager.
// Each is looked up at the call, so what is made after the minimap (the
// controllers) is found once it exists.
class MiniMapGameControls final : public MiniMapControls {
public:
    explicit MiniMapGameControls(SimVisWidget& worldView);
    ~MiniMapGameControls() override;

    const SimTerrain* GetTerrain() const override;
    bool IsRevealAll() const override;
    void SetRevealAll(bool reveal) override;
    vx::Texture* GetFogOfWarTexture() const override;
    bool IsDoubleGrid() const override;
    const ScenarioInfo* GetScenario() const override;
    const Player* GetLocalPlayer() const override;
    uint32_t GetPlayerColour(const Player* player) const override;
    uint32_t GetRelationColour(int32_t relation) const override;
    const Entity* FindEntity(uint32_t id) const override;
    std::vector<Ghost> GetGhosts() const override;
    void CancelCameraInput() override;
    void TargetAt(const Math::Vector3f& point) override;
    void CancelTargeting() override;
    Math::Vector3f GetCameraTarget() const override;
    void SetCameraTarget(const Math::Vector3f& point) override;
    void SnapCamera() override;
    void StopFollowing() override;
    const CameraDesc* GetCamera() const override;
    void OrderAtPoint(const Math::Vector3f& point) override;
    void HideCursor() override;
    void ShowCursor() override;
    const KeyBindings& GetKeyBindings() const override;

private:
    SimVisWidget& m_worldView;
    mutable std::unique_ptr<KeyBindings> m_ownBindings; // the defaults, without the application's; made at first use
};
