#pragma once
// Team colour information of one running game: the interface colours that
// mark what a thing is to the local player (world, own, ally, enemy; each
// dim and bright), read from "Data:/Art/Team_Colours/ui_defaults.lua", and
// per player the team colour choice its unit textures are painted with.
//
// ui_defaults.lua: tables "World", "Player", "Ally", "Enemy", each with
// sub-tables "Dim" and "Bright" holding "r", "g", "b" from 0 to 255
// (fractions are cut off); everything is required.
//
// The running game's team colour step creates it and deletes it when the
// game unloads. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class GameRulesInterface;
class LuaConfig;
class Player;

namespace TeamColour {
class Badge;
class Banner;
class UnitCustomization;
} // namespace TeamColour

class TeamColourUIDefaults {
public:
    enum Relation : int32_t { World = 0, Self = 1, Ally = 2, Enemy = 3 };
    enum Brightness : int32_t { Dim = 0, Bright = 1 };

    // Objects are not owned; they belong to the game description's player
    // slots and must outlive the entry.
    struct PlayerEntry {
        const Player* player = nullptr;
        std::string forcedTexture;
        const TeamColour::UnitCustomization* customization = nullptr;
        const TeamColour::Badge* badge = nullptr;
        const TeamColour::Banner* banner = nullptr;
    };

    explicit TeamColourUIDefaults(GameRulesInterface* rules) : m_rules(rules) {}

    // Reads the eight colours from a loaded file; false at the first
    // missing table or component, or one outside 0 to 255.
    bool ReadColours(LuaConfig& config);

    // The relation of `other` to `player` (World without a player, Self
    // without another or for the player itself, else Ally or Enemy as the
    // rules say) and its colour.
    uint32_t GetRelationColour(const Player* player, const Player* other, int32_t brightness, int32_t& relation) const;
    uint32_t GetColour(int32_t relation, int32_t brightness) const;

    // A player already added keeps its first entry.
    void AddPlayer(const Player* player, const char* forcedTexture, const TeamColour::UnitCustomization* customization,
                   const TeamColour::Badge* badge, const TeamColour::Banner* banner);
    // False and index -1 when the player (never a null one) has no entry.
    bool FindByKey(const Player* player, int32_t& index) const;
    // Null also when the text is empty.
    const char* GetForcedTexture(const Player* player) const;
    const TeamColour::UnitCustomization* GetCustomization(const Player* player) const;
    const TeamColour::Badge* GetBadge(const Player* player) const;
    const TeamColour::Banner* GetBanner(const Player* player) const;

private:
    const PlayerEntry* Find(const Player* player) const;

    GameRulesInterface* m_rules;
    uint32_t m_colours[8] = {};
    std::vector<PlayerEntry> m_players;
};

// Creates the global object from the UI defaults file; false when one
// exists already or the file fails. Rules: the running game's (the mod
// manager's when null).
bool CreateTeamColourUIDefaults(GameRulesInterface* rules = nullptr);
void DestroyTeamColourUIDefaults();
TeamColourUIDefaults* GetTeamColourUIDefaults();

inline constexpr const char* kTeamColourUIDefaultsPath = "Data:/Art/Team_Colours/ui_defaults.lua";
