/*
 * Keeps the interface colours and the per-player paint choices of the running game behind one
 * file-local slot. Creation opens the Lua file, reads all eight colours into a new object and
 * fills the slot only when every step worked, so a failed load leaves it empty. Colour queries
 * turn a pair of players into a relation, then a relation and brightness into an index. The
 * per-player getters share one lookup in the list that AddPlayer fills, and give null for a player
 * not added.
 */
#include "Src/GameSetup/TeamColourUIDefaults.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sim/Player.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/ModInterface.h"

#include <memory>

namespace {

std::unique_ptr<TeamColourUIDefaults>& DefaultsSlot()
{
    static std::unique_ptr<TeamColourUIDefaults> defaults;
    return defaults;
}

bool ReadColour(LuaConfig& config, const char* name, uint32_t& argb)
{
    // PushTable is reached only for a real table, so each push has exactly one matching PopTable.
    if (config.GetType(name) != LuaConfig::TypeTable) return false;
    config.PushTable(name);
    double parts[3] = {};
    // Reading stops at the first missing component, but the result is held until the pop so the
    // config is back at the outer table on failure too.
    const bool present =
        LCGetDouble(config, "r", parts[0]) && LCGetDouble(config, "g", parts[1]) && LCGetDouble(config, "b", parts[2]);
    config.PopTable();
    if (!present) return false;
    for (double v : parts) {
        if (!(v >= 0.0 && v <= 255.0)) return false; // NaN fails too
    }
    // The range check above makes each part fit its eight bits. Alpha is always full: r 255, g
    // 128.9, b 0 gives 0xFFFF8000.
    argb = 0xFF000000u | uint32_t(parts[0]) << 16 | uint32_t(parts[1]) << 8 | uint32_t(parts[2]);
    return true;
}

bool ReadPair(LuaConfig& config, const char* name, uint32_t& dim, uint32_t& bright)
{
    if (config.GetType(name) != LuaConfig::TypeTable) return false;
    config.PushTable(name);
    const bool ok = ReadColour(config, "Dim", dim) && ReadColour(config, "Bright", bright);
    config.PopTable();
    return ok;
}

} // namespace

bool TeamColourUIDefaults::ReadColours(LuaConfig& config)
{
    // The order must match the Relation values, since GetColour computes the same index: "Enemy"
    // is 3 and fills entries 6 (dim) and 7 (bright).
    const char* names[4] = {"World", "Player", "Ally", "Enemy"};
    for (int i = 0; i < 4; ++i) {
        if (!ReadPair(config, names[i], m_colours[i * 2], m_colours[i * 2 + 1])) return false;
    }
    return true;
}

uint32_t TeamColourUIDefaults::GetColour(int32_t relation, int32_t brightness) const
{
    // Both values go straight into an array index below, so anything outside the two enums is
    // reported as fatal first.
    if (relation < World || relation > Enemy || brightness < Dim || brightness > Bright) {
        dbFatalf("TEAM COLOURS -- relation %d / brightness %d out of range", relation, brightness);
    }
    return m_colours[relation * 2 + brightness];
}

uint32_t TeamColourUIDefaults::GetRelationColour(const Player* player, const Player* other, int32_t brightness,
                                                 int32_t& relation) const
{
    // The null test on player comes first, so two null players give World, not Self.
    if (player == nullptr) {
        relation = World;
    } else if (other == nullptr || other == player) {
        relation = Self;
    } else {
        // Without a rules object nobody counts as an ally, and each other player is an Enemy.
        const bool allies = m_rules && m_rules->AreAllies(other->GetID(), player->GetID());
        relation = allies ? Ally : Enemy;
    }
    return GetColour(relation, brightness);
}

void TeamColourUIDefaults::AddPlayer(const Player* player, const char* forcedTexture,
                                     const TeamColour::UnitCustomization* customization, const TeamColour::Badge* badge,
                                     const TeamColour::Banner* banner)
{
    int32_t index = -1;
    if (FindByKey(player, index)) return;
    m_players.push_back({player, forcedTexture ? forcedTexture : "", customization, badge, banner});
}

bool TeamColourUIDefaults::FindByKey(const Player* player, int32_t& index) const
{
    index = -1;
    if (player == nullptr) return false;
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i].player == player) {
            index = int32_t(i);
            return true;
        }
    }
    return false;
}

const TeamColourUIDefaults::PlayerEntry* TeamColourUIDefaults::Find(const Player* player) const
{
    int32_t index = -1;
    // The pointer leads into the vector, so it holds only until the next AddPlayer, which may move
    // the entries.
    return FindByKey(player, index) ? &m_players[size_t(index)] : nullptr;
}

const char* TeamColourUIDefaults::GetForcedTexture(const Player* player) const
{
    const PlayerEntry* entry = Find(player);
    return entry && !entry->forcedTexture.empty() ? entry->forcedTexture.c_str() : nullptr;
}

const TeamColour::UnitCustomization* TeamColourUIDefaults::GetCustomization(const Player* player) const
{
    const PlayerEntry* entry = Find(player);
    return entry ? entry->customization : nullptr;
}

const TeamColour::Badge* TeamColourUIDefaults::GetBadge(const Player* player) const
{
    const PlayerEntry* entry = Find(player);
    return entry ? entry->badge : nullptr;
}

const TeamColour::Banner* TeamColourUIDefaults::GetBanner(const Player* player) const
{
    const PlayerEntry* entry = Find(player);
    return entry ? entry->banner : nullptr;
}

bool CreateTeamColourUIDefaults(GameRulesInterface* rules)
{
    if (DefaultsSlot()) return false;
    ByteStreamProxy stream = FilePath::OpenStream(kTeamColourUIDefaultsPath, FilePath::Mode_Read);
    if (!stream) return false;
    LuaConfig config;
    if (!LuaConfigSave::LoadLua(config, *stream)) return false;
    // The fallback may be null as well; GetRelationColour copes with that.
    if (rules == nullptr && ModInterface::Instance()) rules = ModInterface::Instance()->GetGameRulesInterface();
    auto defaults = std::make_unique<TeamColourUIDefaults>(rules);
    if (!defaults->ReadColours(config)) return false;
    DefaultsSlot() = std::move(defaults);
    return true;
}

void DestroyTeamColourUIDefaults()
{
    DefaultsSlot().reset();
}

TeamColourUIDefaults* GetTeamColourUIDefaults()
{
    return DefaultsSlot().get();
}
