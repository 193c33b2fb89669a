#pragma once
// The debug views of the world, all off until switched on (the Lua
// library's toggle, the developer console):
// - MarkersHandler ("markers_handler", order 1.0): the mission scripts'
//   markers with their names;
// - ZarvGroupsHandler ("zarvgroups_handler", 1.0): the scripts' entity
//   groups (green) and squad groups (red), each member tied to the group's
//   centre;
// - BoundVolumeHandler ("BoundVolumeHandler", 11.0, last): the boxes of the
//   drawn entities, or with the sub-volume switch their models' bounds.
// They draw into the debug-render proxy the world view hands them (not
// owned; nothing is drawn without one), which the world view draws after
// the frame. Main thread only.
#include "simvis/SimVisHandler.h"

class DebugRenderProxy;

// The proxy a debug view draws into.
class DebugViewPass {
public:
    void SetDebugRender(DebugRenderProxy* proxy) { m_debugRender = proxy; }
    DebugRenderProxy* GetDebugRender() const { return m_debugRender; }

private:
    DebugRenderProxy* m_debugRender = nullptr;
};

class MarkersHandler final : public SimVisHandler, public DebugViewPass {
public:
    static constexpr const char* kName = "markers_handler";
    static constexpr float kOrder = 1.0f;
    // The drawn size of a marker.
    static constexpr float kMarkerSize = 2.0f;
    static constexpr const char* kDisplay = "markers";
    MarkersHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

class ZarvGroupsHandler final : public SimVisHandler, public DebugViewPass {
public:
    static constexpr const char* kName = "zarvgroups_handler";
    static constexpr float kOrder = 1.0f;
    static constexpr const char* kDisplay = "zarvgroups";
    ZarvGroupsHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

class BoundVolumeHandler final : public SimVisHandler, public DebugViewPass {
public:
    static constexpr const char* kName = "BoundVolumeHandler";
    static constexpr float kOrder = 11.0f;
    static constexpr const char* kDisplay = "boundvolumes";
    // Off from the start.
    BoundVolumeHandler() : SimVisHandler(kName, kOrder) { SetEnabled(false); }
    void Render(const SimVisFrameContext& context) override;
    // On: the models' bounds and their mesh slices' instead of the boxes
    // (Lua subvolume_toggle); off.
    void SetSubVolumes(bool on) { m_subVolumes = on; }
    bool GetSubVolumes() const { return m_subVolumes; }

private:
    bool m_subVolumes = false;
};
