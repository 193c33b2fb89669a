#pragma once
// The fixed tables of the sample campaign (ZubrCampaign.h): armies,
// territories and their roads, squads, buildings, war gear, tutorials and
// the string-table ids of the story texts (Data/Zubr/Locale/*/zubr.loc).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace Zubr {

struct CampaignArmyEntry {
    const char* race; // a race of ZubrRace.cpp, at the army's position
    const char16_t* playerName;
    const char* playerText;
    const char16_t* forceName;
    const char* picture;
    const char* commander; // the commander's squad blueprint and icon
    // The commander's model on the commander and war gear screens: a sample
    // unit's, since the commander's blueprint names no model of its own.
    const char* commanderModel;
    uint32_t colour;   // on the map
    const char* model; // the race selection's model
    uint32_t ambient;  // its ambient colour
    int32_t home;
    const char* movie;
    const char* endMovie;
    uint32_t movieSubtitle;
    uint32_t endMovieSubtitle;
};

struct CampaignTerritoryEntry {
    const char* name;
    uint32_t display, description, note, history;
    int32_t requisition;
    const char* mission;
    const char* model;
    bool warpGate;
    const char* bonusAbility; // null: none
    int32_t bonusSquad;       // a squad kind, -1: none
    float racePower;
    bool autoResolveDisabled;
    int32_t enemies;
    std::array<int32_t, 2> garrison; // at the campaign's start
};

struct CampaignSquadEntry {
    const char* blueprint;
    const char16_t* name;
    const char16_t* description;
    int32_t cost;
    int32_t garrisonCost;
    int32_t limit;
    int32_t strength;
};

struct CampaignEntityEntry {
    const char* blueprint;
    const char16_t* name;
    const char16_t* description;
    int32_t cost;
    int32_t limit;
    int32_t strength;
};

struct CampaignWarGearEntry {
    const char* icon;
    const char* clause;
    const char* equipped;
    const char* unequipped;
    const char16_t* name;
    const char16_t* description;
    float opacity;
    bool countsForStats;
    int32_t statEquipped;
    int32_t statUnequipped;
    std::initializer_list<int32_t> prerequisites;
};

inline const CampaignArmyEntry kArmyTable[] = {
    {"zubr_herd", u"Khan Borra", "Khan Borra", u"Ford Herd", "army_zubr_herd", "zubr_herd_khan",
     "Art/EBPs/zubr_warrior", 0xFFB04020u, "Art/EBPs/zubr_warrior", 0xFF786450u, 0, "zubr_herd_intro", "zubr_herd_end",
     30373, 30374},
    {"iron_march", u"Marshal Ternov", "Marshal Ternov", u"Iron Column", "army_iron_march", "iron_march_marshal",
     "Art/EBPs/zubr_scout", 0xFF4060B0u, "Art/EBPs/zubr_scout", 0xFF505A78u, 3, "iron_march_intro", "iron_march_end",
     30373, 30374},
};

inline const CampaignTerritoryEntry kTerritoryTable[] = {
    {"ford",
     30300,
     30310,
     30320,
     30330,
     10,
     "zubr_first_steps",
     "Art/UI/3D_Models/Territory_Ford",
     false,
     nullptr,
     -1,
     0.0f,
     false,
     1,
     {0, 0}},
    {"meadow",
     30301,
     30311,
     30321,
     30331,
     15,
     "zubr_border_camp",
     "Art/UI/3D_Models/Territory_Meadow",
     false,
     nullptr,
     1,
     0.0f,
     false,
     1,
     {0, 1}},
    {"ridge",
     30302,
     30312,
     30322,
     30332,
     20,
     "zubr_far_bank",
     "Art/UI/3D_Models/Territory_Ridge",
     true,
     "reduced_costs",
     -1,
     1.0f,
     false,
     1,
     {1, 0}},
    {"ashfall",
     30303,
     30313,
     30323,
     30333,
     10,
     "zubr_border_camp",
     "Art/UI/3D_Models/Territory_Ashfall",
     false,
     nullptr,
     -1,
     0.0f,
     true,
     1,
     {1, 0}},
};

// The roads between territories.
inline constexpr std::pair<int32_t, int32_t> kRoads[] = {{0, 1}, {1, 2}, {1, 3}, {2, 3}};

inline const CampaignSquadEntry kSquadTable[] = {
    {"zubr_warrior", u"Warrior", u"A bull of the herd, strong in the charge.", 40, 30, 4, 2},
    {"zubr_scout", u"Scout", u"Quick on the plain, and sees far.", 25, 20, 6, 1},
};

inline const CampaignEntityEntry kEntityTable[] = {
    {"zubr_totem", u"Totem", u"A carved post that steadies the defenders.", 50, 2, 3},
};

inline const CampaignWarGearEntry kWarGearTable[] = {
    {"wargear_horn_helm",
     "head",
     "helm_on",
     "helm_off",
     u"Horn Helm",
     u"Hardened horn over the brow.",
     1.0f,
     true,
     2,
     0,
     {}},
    {"wargear_iron_horns",
     "head",
     "horns_on",
     "helm_off",
     u"Iron Horns",
     u"Iron caps on the horns.",
     1.0f,
     true,
     4,
     0,
     {0}},
    {"wargear_hide_cloak",
     "back",
     "cloak_on",
     "cloak_off",
     u"Hide Cloak",
     u"A cloak that hides the bull in the grass.",
     0.8f,
     true,
     1,
     0,
     {}},
    {"wargear_totem_staff",
     "hand",
     "staff_on",
     "staff_off",
     u"Totem Staff",
     u"A staff cut from a totem.",
     1.0f,
     false,
     0,
     0,
     {}},
};

// The war gear a rival's stronghold brings.
inline constexpr int32_t kStrongholdReward = 2;

// The abilities the screens ask about, in the order of the seen bits.
inline constexpr const char* kAbilities[] = {"reduced_costs", "warp_gate",    "deep_strike",
                                             "qelar_gun",     "forward_base", "population_growth",
                                             "roadway_seeds", "resurrection", "ignore_supplylines"};

// Tutorials and their texts; 0 for an id the campaign has no tutorial for.
inline uint32_t TutorialText(int32_t tutorial)
{
    switch (tutorial) {
    case 0: return 30350;
    case 1: return 30351;
    case 9: return 30352;
    case 10: return 30353;
    default: return 0;
    }
}

// Story texts.
inline constexpr uint32_t kTutorialTitle = 30355;
inline constexpr uint32_t kBattleWon = 30360;
inline constexpr uint32_t kBattleHeld = 30361;
inline constexpr uint32_t kCampaignSubtitles[] = {30370, 30371};
inline constexpr uint32_t kCampaignEndSubtitle = 30372;
inline constexpr uint32_t kStrongholdTaken[] = {30340, 30341};
inline constexpr uint32_t kHomeLost = 30342;
inline constexpr uint32_t kWarpGateName = 30380, kWarpGateText = 30381;
inline constexpr uint32_t kDisconnectedName = 30382, kDisconnectedText = 30383;
inline constexpr uint32_t kTributeName = 30384, kTributeText = 30385;
inline constexpr uint32_t kStrongholdPowerName = 30386, kStrongholdPowerText = 30387;
inline constexpr uint32_t kLockedPowerName = 30388, kLockedPowerText = 30389;
inline constexpr uint32_t kWarGearRewardText = 30390;
// Each subtitle shows for this long, one after the other.
inline constexpr float kSubtitleSeconds = 3.0f;

} // namespace Zubr
