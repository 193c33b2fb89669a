/*
 * Keeps a camera's tunable numbers, each with a name, a range and a default taken from a fixed
 * table of rows. An object starts with its table's defaults, and Load then replaces those that a
 * Lua file names, passing each number through Set, which refuses values out of range. Values sit
 * in a vector indexed by attribute id, while names and limits are looked up in the table. Limits
 * between two attributes are not part of Load: RequireGap checks them in a call of its own and
 * puts both back to their defaults if they clash.
 */
#include "Simulation/CameraAttributes.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr uint32_t kCameraWarnCode = DB_CODE("CAM");
} // namespace

// Angles in degrees, times in seconds, distances in world units.
constexpr CameraAttributeDef kCameraGameAttributes[39] = {
    {CamAttr_FieldOfView, "FieldOfView", 20.0f, 120.0f, 90.0f},
    {CamAttr_ClipNear, "ClipNear", 0.1f, 15.0f, 0.1f},
    {CamAttr_ClipFar, "ClipFar", 15.0f, 100000.0f, 100000.0f},
    {CamAttr_SlideTargetRate, "SlideTargetRate", 0.1f, 50.0f, 20.0f},
    {CamAttr_SlideTargetBase, "SlideTargetBase", 1.01f, 50.0f, 2.0f},
    {CamAttr_SlideTargetThreshold, "SlideTargetThreshold", 1.0f, 50.0f, 1.0f},
    {CamAttr_SlideDistRate, "SlideDistRate", 0.0f, 100.0f, 20.0f},
    {CamAttr_SlideDistBase, "SlideDistBase", 0.0f, 10.0f, 4.0f},
    {CamAttr_SlideDistThreshold, "SlideDistThreshold", 1.0f, 50.0f, 1.0f},
    {CamAttr_SlideOrbitRate, "SlideOrbitRate", 0.0f, 100.0f, 20.0f},
    {CamAttr_SlideOrbitBase, "SlideOrbitBase", 0.0f, 10.0f, 4.0f},
    {CamAttr_SlideOrbitThreshold, "SlideOrbitThreshold", 1.0f, 50.0f, 1.0f},
    {CamAttr_SlideDeclRate, "SlideDeclRate", 0.0f, 100.0f, 20.0f},
    {CamAttr_SlideDeclBase, "SlideDeclBase", 0.0f, 10.0f, 4.0f},
    {CamAttr_SlideDeclThreshold, "SlideDeclThreshold", 1.0f, 50.0f, 4.0f},
    {CamAttr_DistMin, "DistMin", 0.01f, 1000.0f, 0.0f},
    {CamAttr_DistMax, "DistMax", 0.01f, 50000.0f, 25000.0f},
    {CamAttr_DistRateMouse, "DistRateMouse", 0.0f, 100.0f, 10.0f},
    {CamAttr_DistRateWheelZoomIn, "DistRateWheelZoomIn", 0.0f, 100.0f, 6.0f},
    {CamAttr_DistRateWheelZoomOut, "DistRateWheelZoomOut", 0.0f, 100.0f, 6.0f},
    {CamAttr_DeclMin, "DeclMin", -90.0f, 90.0f, 0.0f},
    {CamAttr_DeclMax, "DeclMax", 0.0f, 90.0f, 80.0f},
    {CamAttr_DeclRateMouse, "DeclRateMouse", -5.0f, 10.0f, -0.01f},
    {CamAttr_OrbitRateMouse, "OrbitRateMouse", -4.0f, 10.0f, -0.01f},
    {CamAttr_DefaultDistance, "DefaultDistance", 0.01f, 500.0f, 30.0f},
    {CamAttr_DefaultDeclination, "DefaultDeclination", 0.0f, 500.0f, 30.0f},
    {CamAttr_DefaultOrbit, "DefaultOrbit", 0.0f, 359.0f, 30.0f},
    {CamAttr_DistGroundHeight, "DistGroundHeight", 0.0f, 100.0f, 0.0f},
    {CamAttr_PanScaleMouseDefZ, "PanScaleMouseDefZ", 0.5f, 500.0f, 30.0f},
    {CamAttr_PanScaleKeyboardDefZ, "PanScaleKeyboardDefZ", 0.5f, 500.0f, 20.0f},
    {CamAttr_PanScaleKeyboardMinZ, "PanScaleKeyboardMinZ", 0.5f, 250.0f, 10.0f},
    {CamAttr_PanScaleScreenDefZ, "PanScaleScreenDefZ", 0.5f, 500.0f, 20.0f},
    {CamAttr_PanScaleScreenMinZ, "PanScaleScreenMinZ", 0.5f, 250.0f, 10.0f},
    {CamAttr_PanAccelerate, "PanAccelerate", 0.0f, 20.0f, 0.0f},
    {CamAttr_PanStartSpeedScalar, "PanStartSpeedScalar", 0.0f, 20.0f, 1.0f},
    {CamAttr_PanMaxSpeedScalar, "PanMaxSpeedScalar", 0.0f, 20.0f, 2.0f},
    {CamAttr_DeclinationEnabled, "DeclinationEnabled", 0.0f, 1.0f, 1.0f},
    {CamAttr_OrbitEnabled, "OrbitEnabled", 0.0f, 1.0f, 1.0f},
    {CamAttr_TerrainClip, "TerrainClip", 0.0f, 1.0f, 1.0f},
};

namespace {

// The game table's first 24 rows, with a higher floor for the field of
// view, a slower target slide and distance limits down to 0.
constexpr std::array<CameraAttributeDef, 24> MakeTargetAttributes()
{
    // The changes below use attribute ids as row numbers, so the first 24 rows of the game table
    // must stay in id order. A row moved or inserted among them would change the wrong attribute.
    // The copy ends with OrbitRateMouse, so the defaults and pan settings after it are left out.
    std::array<CameraAttributeDef, 24> rows{};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = kCameraGameAttributes[i];
    rows[CamAttr_FieldOfView].min = 60.0f;
    rows[CamAttr_SlideTargetBase].defaultValue = 4.0f;
    // With the floor at 0, the default of 0 for DistMin lies inside its range here. In the game
    // table the floor is 0.01 and the same default lies below it.
    rows[CamAttr_DistMin].min = 0.0f;
    rows[CamAttr_DistMax].min = 0.0f;
    return rows;
}

} // namespace

constexpr std::array<CameraAttributeDef, 24> kCameraTargetAttributes = MakeTargetAttributes();

// Keeps the pointer and does not copy the rows, so the table must outlive the object. A null table
// counts as having no rows, whatever count is passed.
CameraAttributes::CameraAttributes(const CameraAttributeDef* definitions, size_t count)
    : m_definitions(definitions), m_count(definitions ? count : 0)
{
    // The vector is sized by the highest id and not by the number of rows, so ids may have gaps,
    // whose slots hold 0. With no rows the highest stays -1 and the vector is empty.
    int32_t highest = -1;
    for (size_t i = 0; i < m_count; ++i) highest = std::max(highest, m_definitions[i].id);
    m_values.assign(static_cast<size_t>(highest + 1), 0.0f);
    // Defaults are stored directly and not through Set, which would refuse one that lies outside
    // its own range.
    for (size_t i = 0; i < m_count; ++i) {
        if (m_definitions[i].id >= 0)
            m_values[static_cast<size_t>(m_definitions[i].id)] = m_definitions[i].defaultValue;
    }
}

// Ignores case and returns the first matching row, or null for a null or unknown name.
const CameraAttributeDef* CameraAttributes::FindByName(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < m_count; ++i) {
        if (Win::EqualsNoCase(m_definitions[i].name, name)) return &m_definitions[i];
    }
    return nullptr;
}

const CameraAttributeDef* CameraAttributes::FindById(int32_t id) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (m_definitions[i].id == id) return &m_definitions[i];
    }
    return nullptr;
}

// An id without a slot reads as 0, which a caller cannot tell from a stored 0.
float CameraAttributes::Get(int32_t id) const
{
    return id >= 0 && static_cast<size_t>(id) < m_values.size() ? m_values[static_cast<size_t>(id)] : 0.0f;
}

float CameraAttributes::DefaultOf(int32_t id) const
{
    const CameraAttributeDef* row = FindById(id);
    return row ? row->defaultValue : 0.0f;
}

// Both limits are themselves allowed, and a refused value leaves the old one in place. An id
// without a row has no limits: its value is stored as given, and the vector grows to make room.
// NaN passes both comparisons, so a caller has to keep it out, as Load does.
CameraAttributes::SetResult CameraAttributes::Set(int32_t id, float value)
{
    if (const CameraAttributeDef* row = FindById(id)) {
        if (value < row->min) return Set_BelowMin;
        if (value > row->max) return Set_AboveMax;
    }
    if (id < 0) return Set_Ok; // no slot to keep it in
    if (static_cast<size_t>(id) >= m_values.size()) m_values.resize(static_cast<size_t>(id) + 1, 0.0f);
    m_values[static_cast<size_t>(id)] = value;
    return Set_Ok;
}

// Makes sure that the upper value exceeds the lower by at least the gap. With the game table,
// DistMax 20, DistMin 50 and a gap of 1, the difference is -30, so they return to 25000 and 0.
// Both are reset because keeping one of them could still clash with the other's default.
void CameraAttributes::RequireGap(int32_t upperId, int32_t lowerId, float gap)
{
    if (Get(upperId) - Get(lowerId) >= gap) return;
    const CameraAttributeDef* upper = FindById(upperId);
    const CameraAttributeDef* lower = FindById(lowerId);
    dbWarningf(kCameraWarnCode, "Camera attribute file '%s': '%s' must be greater or equal to attribute '%s'",
               m_path.c_str(), upper ? upper->name : "", lower ? lower->name : "");
    Set(upperId, DefaultOf(upperId));
    Set(lowerId, DefaultOf(lowerId));
    // Set refuses a default outside its own range (DistMin's 0): store it.
    if (upperId >= 0 && static_cast<size_t>(upperId) < m_values.size())
        m_values[static_cast<size_t>(upperId)] = DefaultOf(upperId);
    if (lowerId >= 0 && static_cast<size_t>(lowerId) < m_values.size())
        m_values[static_cast<size_t>(lowerId)] = DefaultOf(lowerId);
}

// Values the file does not name keep what they had, as nothing is reset first. A null or empty
// path changes nothing, while a file that fails to load still becomes the path named in later
// warnings.
void CameraAttributes::Load(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    m_path = path;
    LuaConfig config("CameraAttributes");
    if (!LuaConfigSave::LoadLua(config, path)) {
        dbWarningf(kCameraWarnCode, "Failed to load camera file %s!", path);
        return;
    }
    // Goes through the file's entries rather than the table's rows, so names the table does not
    // know are passed over without a warning.
    for (LuaConfig::Iterator it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        const CameraAttributeDef* row = FindByName(it.GetName());
        if (row == nullptr) continue;
        // Only numbers: a string that happens to read as one is not taken,
        // nor is NaN (0/0), which every range test would let through.
        float value = 0.0f;
        // The value is asked for under the table's spelling of the name, which may differ in case
        // from the file's.
        if (config.GetType(row->name) != LuaConfig::TypeNumber || !LCGetFloat(config, row->name, value) ||
            std::isnan(value))
            continue;
        // A value out of range is reported and dropped, not clamped: a FieldOfView of 10 is below
        // 20, so the camera keeps its earlier value, 90 if nothing has changed it.
        switch (Set(row->id, value)) {
        case Set_BelowMin:
            dbWarningf(kCameraWarnCode, "Camera attribute %s from %s is below min %.3f", row->name, path,
                       static_cast<double>(row->min));
            break;
        case Set_AboveMax:
            dbWarningf(kCameraWarnCode, "Camera attribute %s from %s is above max %.3f", row->name, path,
                       static_cast<double>(row->max));
            break;
        case Set_Ok: break;
        }
    }
}
