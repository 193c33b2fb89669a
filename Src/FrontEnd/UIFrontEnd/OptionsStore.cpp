/*
 * Moves game options between three places: the on-screen row states, the persistent settings and
 * the running engine. Loading turns a stored number into a slider position, list index or radio
 * choice, storing does the reverse, and applying pushes the stored value into the engine. Applying
 * reads the settings again, not the row state, so a row has to be stored before it is applied.
 * Graphics and the first sound rows live in the ini file, volumes and camera controls in the
 * player profile's tables, and module rows in a list of options held by the store. A row's
 * position within its tab selects its setting throughout.
 */
#include "Src/FrontEnd/UIFrontEnd/OptionsStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Util/ConfigFile.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVis.h"

namespace {

using Store = GameOptionsStore;

// The device layer's control operation that sets the display gamma (the
// data is a float).
constexpr int32_t kStoreControlGamma = 21;

// The scroll rate's slider runs over 0.1 .. 2.1 (single-precision ends).
constexpr double kScrollRateBase = 0.10000000149011612;
// Together with the base this maps a slider to a rate and back: slider 0.45 gives 0.45 * 2 + 0.1 =
// 1.0, the default rate, and slider 1 gives 2.1.
constexpr double kScrollRateSpan = 1.9999999031424522;

// The running game's render terrain and camera pan input; null outside a
// game (or before its terrain or camera exist).
Terrain* RunningGameTerrain()
{
    // Each link can be missing independently, so all are tested before use. The terrain holder
    // alone is not enough: without a running game the result is null even if a holder exists.
    ApplicationServices* app = ApplicationServices::Instance();
    TerrainHolder* holder = TerrainHolder::Instance();
    if (app == nullptr || app->GetRunningGameObj() == nullptr || holder == nullptr) return nullptr;
    return holder->GetRenderTerrain();
}

CameraGamePan* RunningGamePan()
{
    ApplicationServices* app = ApplicationServices::Instance();
    GameObj* game = app != nullptr ? app->GetRunningGameObj() : nullptr;
    // The game hands its camera controller out as the CameraInterface.
    auto* camera = game != nullptr ? static_cast<CameraInterface*>(game->GetCameraController()) : nullptr;
    // The cast yields null both for a null camera and for a controller that is not a CameraCL, so
    // one test below covers no application, no game, no camera and a camera of another kind.
    auto* client = dynamic_cast<CameraCL*>(camera);
    return client != nullptr ? client->GetGamePan() : nullptr;
}

// Builds one row description; the two flags are stored as 0 or 1. The text ids name the label and
// its tooltip.
constexpr Store::RowDesc OptionRow(int32_t row, uint32_t nameId, uint32_t toolTipId, int32_t kind, bool restart,
                                   bool inGame)
{
    Store::RowDesc d;
    d.row = row;
    d.nameId = nameId;
    d.toolTipId = toolTipId;
    d.kind = kind;
    d.needsRestart = restart ? 1 : 0;
    d.shownInGame = inGame ? 1 : 0;
    return d;
}

// A slider row that also carries a sound sample and the tooltip for testing it. Such rows need no
// restart and are shown in a game.
constexpr Store::RowDesc OptionTestRow(int32_t row, uint32_t nameId, uint32_t toolTipId, uint32_t testToolTipId,
                                       const char* sample)
{
    Store::RowDesc d = OptionRow(row, nameId, toolTipId, Store::kSlider, false, true);
    d.hasTest = true;
    d.testToolTipId = testToolTipId;
    d.sample = sample;
    return d;
}

// The position in this table is the row number that the load, store and apply switches and the
// radio table use. Inserting or moving a row means renumbering all of them. Rows that need a
// restart are also hidden during a game here.
constexpr Store::RowDesc kOptionGraphicsRows[] = {
    OptionRow(0, 300, 350, Store::kSlider, false, true),
    OptionRow(1, 301, 351, Store::kList, true, false),
    OptionRow(2, 302, 352, Store::kLowMedHigh, true, false),
    OptionRow(3, 303, 353, Store::kLowMedHigh, true, false),
    OptionRow(4, 304, 354, Store::kLowMedHigh, false, true),
    OptionRow(5, 306, 356, Store::kLowMedHigh, false, false),
    OptionRow(6, 307, 357, Store::kLowMedHighNone, false, false),
    OptionRow(7, 308, 358, Store::kLowMedHigh, false, true),
    OptionRow(8, 309, 359, Store::kLowMedHigh, false, false),
    OptionRow(9, 310, 360, Store::kOnOff, false, false),
    OptionRow(10, 311, 361, Store::kOnOff, false, true),
    OptionRow(11, 312, 362, Store::kLowMedHighNone, false, true),
    OptionRow(12, 313, 363, Store::kLowMedHigh, false, true),
};

// Rows 0 to 2 are radio rows backed by the ini file; rows 3 to 6 are volume sliders backed by the
// profile. The split is kStoreFirstVolumeRow, which must move if a radio row is added.
constexpr Store::RowDesc kOptionSoundRows[] = {
    OptionRow(0, 401, 451, Store::kOnOff, true, false),
    OptionRow(1, 402, 452, Store::kLowMedHigh, true, false),
    OptionRow(2, 403, 453, Store::kLowMedHigh, true, false),
    OptionTestRow(3, 404, 454, 458, "Data:Sound\\Samples\\ambient_sample"),
    OptionTestRow(4, 405, 455, 459, "Data:Sound\\Samples\\fx_sample"),
    OptionTestRow(5, 407, 457, 460, "Data:Sound\\Samples\\voice_sample"),
    OptionRow(6, 406, 456, Store::kSlider, false, true),
};

// The fixed controls rows come first; rows supplied by the game module are appended after them, so
// their option index is the row minus kFixedControlsRows.
constexpr Store::RowDesc kOptionControlsRows[] = {
    OptionRow(0, 501, 551, Store::kSlider, false, true),
    OptionRow(1, 502, 552, Store::kOnOff, false, true),
    OptionRow(2, 503, 553, Store::kOnOff, false, true),
};

// An integer setting shown as radio buttons: the stored value of each
// choice (the first `count`), the choice for an absent key's default and
// for a value no choice stores.
struct OptionRadioSetting {
    const char* key;
    // This is a stored value, not a choice index: an absent sound_nrchannels reads as 32, which
    // the value list then turns into choice 1.
    int32_t absent;
    int32_t count;
    int32_t values[4];
    int32_t otherChoice;
};

constexpr int32_t kNoRadioSetting = -1;

// Graphics rows 0..12 (kNoRadioSetting entries are the rows with their own rules).
constexpr OptionRadioSetting kOptionGraphicsRadio[] = {
    {nullptr, 0, 0, {}, kNoRadioSetting},
    {nullptr, 0, 0, {}, kNoRadioSetting},
    {"modeldetail", 2, 3, {0, 1, 2}, Store::kHigh},
    {"texturedetail", 1, 3, {0, 1, 2}, Store::kHigh},
    {"terrainenablefowblur", 0, 3, {0, 1, 2}, Store::kHigh},
    {"event_detail_level", 2, 3, {0, 1, 2}, Store::kHigh},
    {nullptr, 0, 0, {}, kNoRadioSetting},
    {"dynamiclights", 2, 3, {1, 2, 3}, Store::kMed},
    {"fx_detail_level", 2, 3, {0, 1, 2}, Store::kHigh},
    {"cameradetail", 1, 2, {1, 0}, Store::kOn},
    {"unit_occlusion", 0, 2, {1, 0}, Store::kOn},
    {"persistent_bodies", 0, 4, {1, 2, 3, 0}, Store::kNone},
    {"persistent_decals", 0, 3, {0, 1, 2}, Store::kLow},
};

// Indexed directly by sound row, 0 to 2. A channel count of 48 matches none of 16, 32 and 64, so
// it is shown as the middle choice, and storing the row then writes 32.
constexpr OptionRadioSetting kOptionSoundRadio[] = {
    {"sound_limitsamples", 0, 2, {0, 1}, Store::kOn},
    {"sound_quality", 2, 3, {0, 1, 2}, Store::kMed},
    {"sound_nrchannels", 32, 3, {16, 32, 64}, Store::kMed},
};

// The sound rows 3..6: profile key and the sound group it sets.
struct OptionVolumeSetting {
    const char* key;
    int32_t group;
};
// Indexed by row minus kStoreFirstVolumeRow, so the order must follow the sound rows: row 5 takes
// entry 2, the voice volume.
constexpr OptionVolumeSetting kOptionVolumes[] = {
    {"VolumeAmbient", ApplicationServices::kSoundAmbient},
    {"VolumeSfx", ApplicationServices::kSoundSfx},
    {"VolumeVoice", ApplicationServices::kSoundVoice},
    {"VolumeMusic", ApplicationServices::kSoundMusic},
};
constexpr int32_t kStoreFirstVolumeRow = 3;
constexpr int32_t kStoreMusicRow = 6;
constexpr float kStoreDefaultVolume = 0.75f;

// Gives the absent value both when there is no ini file and when the key cannot be read. The local
// is dropped on failure, so whatever a failed read left in it does not reach the caller.
int32_t ReadIniInt(const ConfigFile* ini, const char* key, int32_t absent)
{
    int value = absent;
    if (ini == nullptr || !ini->GetInt(key, value)) return absent;
    return value;
}

void WriteIniInt(ConfigFile* ini, const char* key, int32_t value)
{
    if (ini != nullptr) ini->SetInt(key, value);
}

// Finds the position of the stored value among the first count entries. For persistent_bodies,
// with values 1, 2, 3, 0, a stored 0 gives choice 3, while a stored 7 matches nothing and gives
// otherChoice. The unused tail of values is zero, so searching beyond count could match a false
// choice.
int32_t OptionRadioChoice(const OptionRadioSetting& s, int32_t value)
{
    for (int32_t i = 0; i < s.count; ++i)
        if (s.values[i] == value) return i;
    return s.otherChoice;
}

void SetGroupVolume(int32_t group, float volume)
{
    if (ApplicationServices* app = ApplicationServices::Instance()) app->SetSoundVolume(group, volume);
}

} // namespace

// Reads an integer from the profile and repairs it on the way: a key that is absent, not a number
// or not readable as an integer is written back with the fallback. Reading can therefore change
// the profile. A null or empty table name reads at the config's current level.
int32_t GetProfileInt(LuaConfig& config, const char* table, const char* key, int32_t fallback)
{
    const bool inTable = table != nullptr && table[0] != 0;
    if (inTable) config.PushTable(table);
    int32_t value = fallback;
    if (config.GetType(key) != LuaConfig::TypeNumber || !LCGetInt(config, key, value)) {
        // The failed read may have touched the value, so it is set back before it is returned.
        value = fallback;
        config.SetNumber(key, fallback);
    }
    // The push and pop must balance on every path, or later reads would look in the wrong table;
    // hence the single exit.
    if (inTable) config.PopTable();
    return value;
}

float GetProfileFloat(LuaConfig& config, const char* table, const char* key, float fallback, float minimum,
                      float maximum)
{
    float value = fallback;
    ReadFloatPreference(config, table, key, value, fallback, minimum, maximum);
    return value;
}

GameOptionsStore::GameOptionsStore()
{
    m_tabs[kGraphics].descs.assign(std::begin(kOptionGraphicsRows), std::end(kOptionGraphicsRows));
    m_tabs[kSound].descs.assign(std::begin(kOptionSoundRows), std::end(kOptionSoundRows));
    m_tabs[kControls].descs.assign(std::begin(kOptionControlsRows), std::end(kOptionControlsRows));
    // States run parallel to the descriptions: entry n of one belongs to entry n of the other.
    // Module rows added later extend both together.
    for (TabRows& tab : m_tabs) tab.states.resize(tab.descs.size());
}

ConfigFile* GameOptionsStore::Ini() const
{
    // An ini file set on the store takes precedence over the application's local one.
    return m_ini != nullptr ? m_ini : AppConfig::GetLocalIni();
}

LuaConfig* GameOptionsStore::Profile() const
{
    // The no-profile flag wins even over a profile set on the store. Callers treat null as nothing
    // to do: a load leaves the row state as it was, and a store or apply is skipped.
    if (m_noProfile) return nullptr;
    return m_profile != nullptr ? m_profile : GameInfoServices::Get().GetCurrentProfileConfig();
}

void GameOptionsStore::LoadRow(int32_t tab, int32_t row)
{
    // Out-of-range tabs and rows are ignored here, which lets the per-tab methods index their
    // tables without checking the row again.
    if (tab < 0 || tab >= kTabCount || row < 0 || row >= RowCount(tab)) return;
    RowState& state = State(tab, row);
    if (tab == kGraphics) LoadGraphics(row, state);
    if (tab == kSound) LoadSound(row, state);
    if (tab == kControls) LoadControls(row, state);
}

// Writes the row's state to its setting. For most rows the engine does not change until ApplyRow
// runs.
void GameOptionsStore::StoreRow(int32_t tab, int32_t row)
{
    if (tab < 0 || tab >= kTabCount || row < 0 || row >= RowCount(tab)) return;
    const RowState& state = State(tab, row);
    if (tab == kGraphics) StoreGraphics(row, state);
    if (tab == kSound) StoreSound(row, state);
    if (tab == kControls) StoreControls(row, state);
}

void GameOptionsStore::ApplyRow(int32_t tab, int32_t row)
{
    if (tab < 0 || tab >= kTabCount || row < 0 || row >= RowCount(tab)) return;
    if (tab == kGraphics) ApplyGraphics(row);
    if (tab == kSound) ApplySound(row);
    if (tab == kControls) ApplyControls(row);
}

// Loading has a side effect for the music row, which also sets the music volume in the engine.
void GameOptionsStore::LoadAll()
{
    for (int32_t tab = 0; tab < kTabCount; ++tab)
        for (int32_t row = 0; row < RowCount(tab); ++row) LoadRow(tab, row);
}

void GameOptionsStore::StoreAndApplyAll()
{
    for (int32_t tab = 0; tab < kTabCount; ++tab) {
        for (int32_t row = 0; row < RowCount(tab); ++row) {
            // The order matters because ApplyRow reads what StoreRow has just written; reversed,
            // the engine would get the previous setting.
            StoreRow(tab, row);
            ApplyRow(tab, row);
        }
    }
}

void GameOptionsStore::LoadGraphics(int32_t row, RowState& state)
{
    const ConfigFile* ini = Ini();
    switch (row) {
    case 0: {
        // The ini holds gamma in tenths. A missing key gives 10 and slider 0.5; a stored 20 is
        // limited to 15 and gives slider 1.0.
        const int32_t v = std::clamp(ReadIniInt(ini, "screengamma", 10), 5, 15);
        state.slider = static_cast<float>(v - 5) / 10.0f;
        return;
    }
    case 1: {
        // An absent width or height never matches: the list holds no mode
        // below 800 x 600.
        const Resolution stored{ReadIniInt(ini, "screenwidth", 640), ReadIniInt(ini, "screenheight", 480),
                                ReadIniInt(ini, "screendepth", 16)};
        const auto found = std::find(m_resolutions.begin(), m_resolutions.end(), stored);
        // Falls back to the first entry when the stored mode is not in the list or the list is
        // empty. The list has to be built before this row is loaded for the stored mode to be
        // found.
        state.listIndex = found != m_resolutions.end() ? static_cast<int32_t>(found - m_resolutions.begin()) : 0;
        return;
    }
    case 6: {
        // The three flags are read as a ladder, and the first one that is off decides. Blob 1, map
        // 1, volume 0 gives the medium choice; with blob 0 the other two are not looked at.
        if (ReadIniInt(ini, "shadowblob", 0) < 1) {
            state.choice = kNone;
        } else if (ReadIniInt(ini, "shadowmap", 0) < 1) {
            state.choice = kLow;
        } else if (ReadIniInt(ini, "shadowvolume", 0) < 1) {
            state.choice = kMed;
        } else {
            state.choice = kHigh;
        }
        return;
    }
    default: {
        // Rows 0, 1 and 6 have a null key in this table and must keep their own cases above, here
        // and in StoreGraphics.
        const OptionRadioSetting& s = kOptionGraphicsRadio[row];
        state.choice = OptionRadioChoice(s, ReadIniInt(ini, s.key, s.absent));
        return;
    }
    }
}

void GameOptionsStore::StoreGraphics(int32_t row, const RowState& state)
{
    ConfigFile* ini = Ini();
    switch (row) {
    case 0: {
        // NaN is handled apart because clamp would pass it through, and converting it to an
        // integer is undefined.
        const float slider = std::isnan(state.slider) ? 0.0f : std::clamp(state.slider, 0.0f, 1.0f);
        // The conversion truncates to whole steps: slider 0.58 becomes 5 and writes 10, which
        // loads back as 0.5.
        WriteIniInt(ini, "screengamma", 5 + static_cast<int32_t>(slider * 10.0f));
        return;
    }
    case 1: {
        const int32_t index = state.listIndex;
        // An index outside the list, as with an empty list, writes nothing and leaves the stored
        // mode and the changed flag alone.
        if (index < 0 || index >= static_cast<int32_t>(m_resolutions.size())) return;
        const Resolution& r = m_resolutions[static_cast<size_t>(index)];
        WriteIniInt(ini, "screenwidth", r.width);
        WriteIniInt(ini, "screenheight", r.height);
        WriteIniInt(ini, "screendepth", r.depth);
        // A changed mode also turns windowed display off. The flag is used up here, so storing the
        // row again leaves screenwindowed untouched until the flag is set once more.
        if (m_resolutionChanged) {
            WriteIniInt(ini, "screenwindowed", 0);
            m_resolutionChanged = false;
        }
        return;
    }
    case 6: {
        // One line per choice, in the order low, medium, high, none; the columns are blob, map and
        // volume. This is the inverse of the ladder in LoadGraphics, so the two must change
        // together.
        static constexpr int32_t kShadows[4][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}};
        if (state.choice < 0 || state.choice > kNone) return;
        WriteIniInt(ini, "shadowblob", kShadows[state.choice][0]);
        WriteIniInt(ini, "shadowmap", kShadows[state.choice][1]);
        WriteIniInt(ini, "shadowvolume", kShadows[state.choice][2]);
        return;
    }
    default: {
        const OptionRadioSetting& s = kOptionGraphicsRadio[row];
        if (state.choice < 0 || state.choice >= s.count) return;
        WriteIniInt(ini, s.key, s.values[state.choice]);
        // The effects detail reaches the engine while storing, in or out of a game, since
        // ApplyGraphics has no case for this row. Choice 1 sets level 0.5.
        if (row == 8) {
            static constexpr float kFxLevels[3] = {0.0f, 0.5f, 1.0f};
            if (FXManager* fx = FXManager::Instance()) fx->SetDetailLevel(kFxLevels[state.choice]);
        }
        return;
    }
    }
}

// Pushes the stored graphics settings into the engine. Gamma and the light count take effect
// outside a game too; rows with no case here do nothing.
void GameOptionsStore::ApplyGraphics(int32_t row)
{
    const ConfigFile* ini = Ini();
    switch (row) {
    case 0: {
        // Turns the stored tenths into the device's factor: 5 to 15 becomes 0.5 to 1.5.
        float gamma = static_cast<float>(ReadIniInt(ini, "screengamma", 10)) / 10.0f;
        vxControl(kStoreControlGamma, &gamma);
        return;
    }
    case 7:
        // The light manager clamps the count to what the device can light.
        if (LightManager* lights = LightManager::Instance()) {
            lights->SetMaxLightsPerReceiver(ReadIniInt(ini, "dynamiclights", 2));
        }
        return;
    default: break;
    }
    // The rest change the running game only; the next game reads them.
    if (!m_inGame) return;
    switch (row) {
    case 4:
        if (Terrain* terrain = RunningGameTerrain()) {
            // The engine's blur is a plain switch, so both stored levels above 0 turn it on.
            terrain->SetFogOfWarBlur(ReadIniInt(ini, "terrainenablefowblur", 0) > 0);
        }
        return;
    case 10: {
        SimVis* visuals = SimVis::Instance();
        auto* animators =
            visuals ? dynamic_cast<AnimatorHandler*>(visuals->FindHandler(AnimatorHandler::kName)) : nullptr;
        // Skipped when there is no visual simulation or its animator handler is not found.
        if (animators != nullptr) animators->SetUnitOcclusion(ReadIniInt(ini, "unit_occlusion", 0) != 0);
        return;
    }
    case 11:
        if (PersistentBodyManager* bodies = PersistentBodyManager::Instance()) {
            bodies->SetLevel(ReadIniInt(ini, "persistent_bodies", 0));
        }
        return;
    case 12:
        if (Terrain* terrain = RunningGameTerrain()) {
            const int32_t level = ReadIniInt(ini, "persistent_decals", 0);
            // Level 1 keeps 500 decals and level 2 keeps 1000; level 0 and any unlisted value give
            // 100, in line with the load, which shows unlisted values as low.
            terrain->GetDynamicDecals().SetCapacity(level == 1 ? 500u : level == 2 ? 1000u : 100u);
        }
        return;
    default: return;
    }
}

void GameOptionsStore::LoadSound(int32_t row, RowState& state)
{
    if (row < kStoreFirstVolumeRow) {
        const OptionRadioSetting& s = kOptionSoundRadio[row];
        state.choice = OptionRadioChoice(s, ReadIniInt(Ini(), s.key, s.absent));
        return;
    }
    LuaConfig* profile = Profile();
    if (profile == nullptr) return;
    const OptionVolumeSetting& v = kOptionVolumes[row - kStoreFirstVolumeRow];
    state.slider = GetProfileFloat(*profile, "Sound", v.key, kStoreDefaultVolume, 0.0f, 1.0f);
    // Music is set at load time as well, so loading the row brings the audible volume back to the
    // stored one.
    if (row == kStoreMusicRow) SetGroupVolume(v.group, state.slider);
}

void GameOptionsStore::StoreSound(int32_t row, const RowState& state)
{
    if (row < kStoreFirstVolumeRow) {
        const OptionRadioSetting& s = kOptionSoundRadio[row];
        if (state.choice >= 0 && state.choice < s.count) WriteIniInt(Ini(), s.key, s.values[state.choice]);
        return;
    }
    LuaConfig* profile = Profile();
    if (profile == nullptr) return;
    profile->PushTable("Sound");
    profile->SetNumber(kOptionVolumes[row - kStoreFirstVolumeRow].key, state.slider);
    profile->PopTable();
}

void GameOptionsStore::ApplySound(int32_t row)
{
    // The radio rows have no live effect; they are written to the ini and marked as needing a
    // restart.
    if (row < kStoreFirstVolumeRow) return;
    LuaConfig* profile = Profile();
    if (profile == nullptr) return;
    const OptionVolumeSetting& v = kOptionVolumes[row - kStoreFirstVolumeRow];
    SetGroupVolume(v.group, GetProfileFloat(*profile, "Sound", v.key, kStoreDefaultVolume, 0.0f, 1.0f));
}

void GameOptionsStore::LoadControls(int32_t row, RowState& state)
{
    if (row >= kFixedControlsRows) {
        const GameUIOption& option = m_moduleOptions[static_cast<size_t>(row - kFixedControlsRows)];
        // Kind 0 is an on/off option, where any nonzero value is on. Other kinds have three
        // levels, and a value other than 0 or 1 shows as high.
        if (option.kind == 0) {
            state.choice = option.value != 0 ? kOn : kOff;
        } else {
            state.choice = option.value == 0 ? kLow : option.value == 1 ? kMed : kHigh;
        }
        return;
    }
    LuaConfig* profile = Profile();
    if (profile == nullptr) return;
    switch (row) {
    case 0: {
        const double v = GetProfileFloat(*profile, "Controls", "scrollRate", 1.0f, 0.0f, 3.0f);
        // The profile accepts rates from 0 to 3, wider than the slider's range, so the result is
        // clamped: a rate of 3.0 shows as slider 1, and storing that row writes 2.1.
        state.slider = std::clamp(static_cast<float>((v - kScrollRateBase) / kScrollRateSpan), 0.0f, 1.0f);
        return;
    }
    case 1: state.choice = GetProfileInt(*profile, "Controls", "invertPan", 1) != 0 ? kOn : kOff; return;
    default: state.choice = GetProfileInt(*profile, "Controls", "invertDeclination", 0) != 0 ? kOn : kOff; return;
    }
}

void GameOptionsStore::StoreControls(int32_t row, const RowState& state)
{
    if (row >= kFixedControlsRows) {
        GameUIOption& option = m_moduleOptions[static_cast<size_t>(row - kFixedControlsRows)];
        if (option.kind == 0) {
            option.value = state.choice == kOn ? 1 : 0;
        } else {
            // A choice outside low to high is stored as 0, the low level.
            option.value = state.choice >= kLow && state.choice <= kHigh ? state.choice : 0;
        }
        return;
    }
    LuaConfig* profile = Profile();
    if (profile == nullptr) return;
    // The switch leaves by break, not return, so that the table pushed here is popped again.
    profile->PushTable("Controls");
    switch (row) {
    case 0: profile->SetNumber("scrollRate", state.slider * kScrollRateSpan + kScrollRateBase); break;
    case 1: profile->SetNumber("invertPan", state.choice == kOn ? 1 : 0); break;
    default: profile->SetNumber("invertDeclination", state.choice == kOn ? 1 : 0); break;
    }
    profile->PopTable();
}

void GameOptionsStore::ApplyControls(int32_t row)
{
    // The fixed rows need a running game with a camera pan as well as a profile. Module rows skip
    // this block and are applied outside a game too.
    if (row < kFixedControlsRows) {
        LuaConfig* profile = Profile();
        CameraGamePan* pan = m_inGame ? RunningGamePan() : nullptr;
        if (profile == nullptr || pan == nullptr) return;
        switch (row) {
        case 0: pan->SetScrollRate(GetProfileFloat(*profile, "Controls", "scrollRate", 1.0f, 0.0f, 3.0f)); return;
        case 1: pan->SetInvertPan(GetProfileInt(*profile, "Controls", "invertPan", 1) == 1); return;
        default: pan->SetInvertDeclination(GetProfileInt(*profile, "Controls", "invertDeclination", 0) == 1); return;
        }
    }
    const GameUIOption& option = m_moduleOptions[static_cast<size_t>(row - kFixedControlsRows)];
    // The setter gets the value StoreControls left in the option; an option without a setter is
    // just stored.
    if (option.setter) option.setter(option.value);
}

void GameOptionsStore::AddModuleRows()
{
    // Module rows are added once. If the module offered no options the list stays empty, and a
    // later call asks again.
    if (!m_moduleOptions.empty()) return;
    ModInterface* mods = ModInterface::Instance();
    GameUIInterface* rules = mods != nullptr ? mods->GetGameUIInterface() : nullptr;
    if (rules == nullptr) return;
    std::vector<GameUIOption> options;
    rules->GetOptions(options);
    AddModuleRows(std::move(options));
}

void GameOptionsStore::AddModuleRows(std::vector<GameUIOption> options)
{
    if (!m_moduleOptions.empty()) return;
    // The options must be in place before the loop, because LoadRow reads each row's value from
    // this list.
    m_moduleOptions = std::move(options);
    TabRows& controls = m_tabs[kControls];
    for (const GameUIOption& option : m_moduleOptions) {
        RowDesc d = OptionRow(kFixedControlsRows, option.nameId, option.toolTipId, option.kind, false, true);
        controls.descs.push_back(d);
        controls.states.emplace_back();
        // Loads the row just appended, addressed by its position at the end of the tab.
        // Description and state must both exist by then.
        LoadRow(kControls, RowCount(kControls) - 1);
    }
}

// Rebuilds the list from the driver's modes in their given order; a null driver leaves it empty.
// List indexes held in row states refer to this order, so the resolution row should be loaded
// again after a rebuild.
void GameOptionsStore::BuildResolutionList(const vx::DriverDesc* driver)
{
    m_resolutions.clear();
    if (driver == nullptr) return;
    for (const vx::DisplayMode& mode : driver->modes) {
        // Keeps 16 and 32 bit modes of at least 800 x 600: 1024 x 768 at 24 bits is dropped, and
        // so is 1280 x 576 at 32.
        if ((mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) || mode.width < 800 || mode.height < 600) continue;
        const Resolution r{mode.width, mode.height, mode.bitsPerPixel};
        // Modes equal in width, height and depth appear once, at the place of the first.
        if (std::find(m_resolutions.begin(), m_resolutions.end(), r) == m_resolutions.end()) m_resolutions.push_back(r);
    }
}
