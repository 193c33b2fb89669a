#pragma once
// Records of the mod manager: one ModInfo per installed mod, the language
// overrides and the detail levels a mod starts with.
#include "Mods/ModApi/ModDllInterface.h"

#include <cstdint>

// One installed mod, read from its "<name>.module" file. The part the
// game-rules library sees (from ModVersion on) is the base ModDllModInfo;
// the mod manager's own fields follow here. Widths include the terminator.
struct ModInfo : ModDllModInfo {
    static constexpr size_t kNameSize = 32;
    static constexpr size_t kUINameSize = 32;
    static constexpr size_t kTitleSize = 64;

    // Stem of the module file name, lower-cased: the key every caller uses.
    char Name[kNameSize] = {};
    // Display name: the localised text of the file's identifier.
    char16_t UIName[kUINameSize] = {};
    // The rules library's own name for the mod (version and checksum line).
    char Title[kTitleSize] = {};

    const ModDllModInfo& GetDllView() const { return *this; }
    // The player may choose it (its "Playable" key is not 0).
    bool IsSelectable() const { return Playable != 0; }
};

// A mod that runs in another language than the default ([mods] section of
// Regions.ini: mod name = language).
struct ModLanguageOverride {
    char ModName[32] = {};
    char Language[32] = {};
};

// Detail levels handed to a mod's start; only the path tokens use them.
struct ModDetailLevels {
    int32_t Texture = 0;
    int32_t Sound = 0;
    int32_t Model = 1;
};
