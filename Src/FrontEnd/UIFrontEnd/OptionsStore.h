#pragma once
// The model behind the options popup: a fixed list of option rows in three
// tabs (graphics, sound, controls), each row bound to stored settings. For
// every row it knows where the setting lives (an integer key of Local.ini,
// or a value of the current player profile's tables "Sound" and
// "Controls"), how the stored value maps to the row's widget state and
// back, the default when nothing is stored, whether a change needs the
// devices restarted, whether the row is offered while a game runs, and how
// a new value is put into effect at once.
//
// Local.ini is only changed in memory here (the application writes it at
// exit); profile values are saved with the profile. Without a current
// profile the sound volume and controls rows keep their states and store
// nothing. Main thread only.
#include <cstdint>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Mods/ModApi/ModGameInterfaces.h"

class ConfigFile;
class LuaConfig;
namespace vx {
struct DriverDesc;
}

class GameOptionsStore {
public:
    enum Tab : int32_t { kGraphics = 0, kSound = 1, kControls = 2, kNoTab = 3, kTabCount = 3 };
    // The widget a row shows.
    enum Kind : int32_t { kOnOff = 0, kLowMedHigh = 1, kLowMedHighNone = 2, kList = 3, kSlider = 4 };
    // Radio choices: ON = LOW = 0, OFF = MED = 1, HIGH = 2, NONE = 3.
    enum Choice : int32_t { kOn = 0, kOff = 1, kLow = 0, kMed = 1, kHigh = 2, kNone = 3, kNoChoice = 4 };
    static constexpr int32_t kFixedControlsRows = 3;

    struct RowDesc {
        int32_t row = 0;
        uint32_t nameId = 0;
        int32_t kind = kOnOff;
        bool hasTest = false;
        uint32_t toolTipId = 0;
        uint32_t testToolTipId = 0;
        uint8_t needsRestart = 0;
        uint8_t shownInGame = 0;
        const char* sample = nullptr;
    };
    struct RowState {
        int32_t choice = kNoChoice;
        int32_t listIndex = UI::TextListBox::LBI_Null;
        float slider = 0.5f;
    };
    struct Resolution {
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        bool operator==(const Resolution&) const = default;
    };
    struct TabRows {
        std::vector<RowDesc> descs;
        std::vector<RowState> states;
    };

    // The three tabs with their fixed rows and default states.
    GameOptionsStore();

    // Where the settings are: by default the application's Local.ini and
    // the current profile's configuration, looked up at each use. A source
    // given here is used instead (null: back to the default).
    void UseLocalIni(ConfigFile* ini) { m_ini = ini; }
    void UseProfileConfig(LuaConfig* config, bool noProfile = false)
    {
        m_profile = config;
        m_noProfile = noProfile;
    }

    void SetInGame(bool inGame) { m_inGame = inGame; }
    bool IsInGame() const { return m_inGame; }
    // Set when the resolution list's choice changed; a store of the
    // resolution then also leaves the window mode and clears it.
    void SetResolutionChanged(bool changed) { m_resolutionChanged = changed; }
    bool GetResolutionChanged() const { return m_resolutionChanged; }

    TabRows& GetTab(int32_t tab) { return m_tabs[tab]; }
    const TabRows& GetTab(int32_t tab) const { return m_tabs[tab]; }
    RowState& State(int32_t tab, int32_t row) { return m_tabs[tab].states[row]; }
    const RowDesc& Desc(int32_t tab, int32_t row) const { return m_tabs[tab].descs[row]; }
    int32_t RowCount(int32_t tab) const { return static_cast<int32_t>(m_tabs[tab].descs.size()); }

    void LoadRow(int32_t tab, int32_t row);
    void StoreRow(int32_t tab, int32_t row);
    void ApplyRow(int32_t tab, int32_t row);
    void LoadAll();
    void StoreAndApplyAll();

    // Appends one controls row per option the loaded rules supply, loaded
    // from the option's value. Only once: a store with module rows adds
    // none.
    void AddModuleRows();
    void AddModuleRows(std::vector<GameUIOption> options);
    const std::vector<GameUIOption>& GetModuleOptions() const { return m_moduleOptions; }

    // Every display mode of the driver of depth 16 or 32 and at least 800 x
    // 600, in the driver's order, each once. Null: an empty list.
    void BuildResolutionList(const vx::DriverDesc* driver);
    const std::vector<Resolution>& GetResolutions() const { return m_resolutions; }

private:
    ConfigFile* Ini() const;
    LuaConfig* Profile() const;
    void LoadGraphics(int32_t row, RowState& state);
    void StoreGraphics(int32_t row, const RowState& state);
    void ApplyGraphics(int32_t row);
    void LoadSound(int32_t row, RowState& state);
    void StoreSound(int32_t row, const RowState& state);
    void ApplySound(int32_t row);
    void LoadControls(int32_t row, RowState& state);
    void StoreControls(int32_t row, const RowState& state);
    void ApplyControls(int32_t row);

    TabRows m_tabs[kTabCount];
    std::vector<Resolution> m_resolutions;
    std::vector<GameUIOption> m_moduleOptions;
    ConfigFile* m_ini = nullptr;
    LuaConfig* m_profile = nullptr;
    bool m_noProfile = false;
    bool m_inGame = false;
    bool m_resolutionChanged = false;
};

// The profile reads of the options: in the table (none for an empty name),
// the key's value; an absent value (for GetProfileFloat also one outside
// [minimum, maximum]) becomes the default, which is written back.
int32_t GetProfileInt(LuaConfig& config, const char* table, const char* key, int32_t fallback);
float GetProfileFloat(LuaConfig& config, const char* table, const char* key, float fallback, float minimum,
                      float maximum);
