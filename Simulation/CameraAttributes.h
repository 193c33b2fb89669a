#pragma once
// The feel of a camera (field of view, clip distances, smoothing, limits,
// mouse and keyboard rates, defaults, switches) as data: a set of float
// values over a fixed table of attribute definitions, read from a camera
// attribute file.
//
// File: a Lua chunk run through the sandboxed data loader (LuaConfigSave:
// no libraries, bounded run) whose top-level globals carry one number each;
// a global selects the attribute whose name equals its own without regard
// to case, and its value is read under the name as the table writes it.
// Other globals and values that are not numbers are ignored silently;
// attributes the file does not mention keep their value.
//   FieldOfView = 60
//   DistMax = 400
//
// Failures are warnings (debug library, never fatal): a file that does not
// load ("Failed to load camera file %s!") keeps every value; a value out of
// its row's range ("Camera attribute %s from %s is below min %.3f" / "...
// above max %.3f") is not taken; an ordered pair that fails RequireGap
// ("Camera attribute file '%s': '%s' must be greater or equal to attribute
// '%s'") returns both members to their defaults. Defaults themselves are
// never range-checked (DistMin's default 0 lies below its minimum 0.01).
//
// The game camera uses the 39-row game table, the front end's orbit camera
// the 24-row target table. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CameraAttributeDef {
    int32_t id;
    const char* name;
    float min;
    float max;
    float defaultValue;
};

// Ids of both tables (the target table stops after DeclRateMouse, 23).
enum CameraAttributeId : int32_t {
    CamAttr_FieldOfView = 0,
    CamAttr_ClipNear,
    CamAttr_ClipFar,
    CamAttr_SlideTargetRate,
    CamAttr_SlideTargetBase,
    CamAttr_SlideTargetThreshold,
    CamAttr_SlideDistRate,
    CamAttr_SlideDistBase,
    CamAttr_SlideDistThreshold,
    CamAttr_SlideOrbitRate,
    CamAttr_SlideOrbitBase,
    CamAttr_SlideOrbitThreshold,
    CamAttr_SlideDeclRate,
    CamAttr_SlideDeclBase,
    CamAttr_SlideDeclThreshold,
    CamAttr_DistMin,
    CamAttr_DistMax,
    CamAttr_DistRateMouse,
    CamAttr_DistRateWheelZoomIn,
    CamAttr_DistRateWheelZoomOut,
    CamAttr_DeclMin,
    CamAttr_DeclMax,
    CamAttr_DeclRateMouse,
    CamAttr_OrbitRateMouse,
    CamAttr_DefaultDistance,
    CamAttr_DefaultDeclination,
    CamAttr_DefaultOrbit,
    CamAttr_DistGroundHeight,
    CamAttr_PanScaleMouseDefZ,
    CamAttr_PanScaleKeyboardDefZ,
    CamAttr_PanScaleKeyboardMinZ,
    CamAttr_PanScaleScreenDefZ,
    CamAttr_PanScaleScreenMinZ,
    CamAttr_PanAccelerate,
    CamAttr_PanStartSpeedScalar,
    CamAttr_PanMaxSpeedScalar,
    CamAttr_DeclinationEnabled,
    CamAttr_OrbitEnabled,
    CamAttr_TerrainClip,
};

// The two definition tables (constant data).
extern const CameraAttributeDef kCameraGameAttributes[39];
extern const std::array<CameraAttributeDef, 24> kCameraTargetAttributes;

class CameraAttributes {
public:
    enum SetResult : int32_t { Set_Ok = 0, Set_BelowMin = 1, Set_AboveMax = 2 };

    // Values from the defaults (not owned: the table outlives the set). An
    // id that no row has starts at 0.
    CameraAttributes(const CameraAttributeDef* definitions, size_t count);

    // Reads the file into the values (see the header comment). An empty
    // path does nothing.
    void Load(const char* path);
    // Set_BelowMin / Set_AboveMax leave the value as it was; an id without
    // a row is stored untested.
    SetResult Set(int32_t id, float value);
    const CameraAttributeDef* FindByName(const char* name) const;
    const CameraAttributeDef* FindById(int32_t id) const;
    // When value[upper] - value[lower] < gap: the pair warning, and both
    // return to their defaults.
    void RequireGap(int32_t upperId, int32_t lowerId, float gap);
    // 0 for an id outside the set.
    float Get(int32_t id) const;
    // A switch is off when exactly 0.
    bool IsOn(int32_t id) const { return Get(id) != 0.0f; }
    const std::string& GetPath() const { return m_path; }

private:
    float DefaultOf(int32_t id) const;

    const CameraAttributeDef* m_definitions; // not owned
    size_t m_count;
    std::vector<float> m_values;
    std::string m_path;
};
