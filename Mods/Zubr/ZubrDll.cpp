// The Zubr game-rules library: the default mod's rules. Exports
// GetDllVersion and GetDllInterface; everything else is reached through the
// interface object, which lives as long as the library is loaded.
#include "Engine/Win/AsciiText.h"
#include "Mods/ModApi/ModDllInterface.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Mods/ModApi/RulesGameSetup.h"
#include "Mods/Zubr/ZubrCampaign.h"
#include "Mods/Zubr/ZubrGame.h"
#include "Mods/Zubr/ZubrRace.h"
#include "Mods/Zubr/ZubrScore.h"

#include <memory>
#include <string>

namespace Zubr {
namespace {

// "<mod folder>\\<locale folder>", as the program finds the mod's tables.
std::string JoinFolder(const char* folder, const char* entry)
{
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
    return joined + entry;
}

class Rules final : public ModDllInterface {
public:
    const char* GetName() override { return "Zubr: Emberfall Rules"; }

    bool Initialize(const ModDllModInfo& modInfo, bool debug, ModBlueprintLoader loader) override
    {
        m_debug = debug;
        m_dataFolders = modInfo.DataFolders;
        m_blueprints.clear();
        // The unit blueprints come from the mod's data folders (mapped on
        // "Data:" before this step); a mod without units cannot be played.
        if (loader) loader("Data:attrib/", "ebps", m_blueprints);
        // The campaign's story texts come from the mod's own string tables
        // (this library's localiser is not the program's).
        m_campaign.LoadTexts(JoinFolder(modInfo.ModFolder, modInfo.LocaleFolder));
        m_initialized = !m_blueprints.empty();
        return m_initialized;
    }

    void Shutdown() override
    {
        m_campaign.UnloadTexts();
        m_initialized = false;
        m_blueprints.clear();
        m_dataFolders.clear();
    }

    TeamColourInterface* CreateTeamColourInterface() override
    {
        if (m_teamColours) return nullptr;
        m_teamColours = std::make_unique<TeamColours>();
        return m_teamColours.get();
    }

    void ReleaseTeamColourInterface(TeamColourInterface* teamColour) override
    {
        if (teamColour == m_teamColours.get()) m_teamColours.reset();
    }

    RaceInterface* GetRaceInterface() override { return &m_races; }
    CampaignInterface* GetCampaignInterface() override { return &m_campaign; }

    ModGameInterface* CreateGameInterface(SimEngineInterface* sim, const RulesGameSetup* setup, int32_t) override
    {
        if (!m_initialized || m_game) return nullptr;
        // The setup goes after this call: keep the seats' teams and names.
        std::vector<int32_t> seatTeams;
        std::vector<std::u16string> seatNames;
        if (setup) {
            for (const RulesGamePlayer& player : setup->players) {
                seatTeams.push_back(player.team);
                seatNames.push_back(player.name);
            }
        }
        m_game = std::make_unique<Game>(sim, m_blueprints, std::move(seatTeams), std::move(seatNames));
        return m_game.get();
    }

    void ReleaseGameInterface(ModGameInterface* game) override
    {
        if (game != m_game.get()) return;
        // The game's world is gone by now; its tally holds the end of it.
        m_lastGame = static_cast<GameRules*>(m_game->GetGameRulesInterface())->MakeScoreRecord();
        m_game.reset();
    }

    ScoreInterface* CreateScoreInterface() override
    {
        if (m_score) return nullptr;
        m_score = std::make_unique<Score>(m_lastGame);
        return m_score.get();
    }

    void ReleaseScoreInterface(ScoreInterface* score) override
    {
        if (score == m_score.get()) m_score.reset();
    }

    bool AcceptsScenario(const char* modName) override
    {
        // Scenarios made for this mod; the name is compared without case.
        return modName && Win::EqualsNoCase(modName, "zubr");
    }

private:
    bool m_debug = false;
    bool m_initialized = false;
    std::vector<std::string> m_dataFolders;
    std::vector<const EntityBlueprint*> m_blueprints;
    Races m_races;
    Campaign m_campaign;
    std::unique_ptr<TeamColours> m_teamColours;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<Score> m_score;
    ScoreRecord m_lastGame; // the summary of the game that ended last
};

Rules& TheRules()
{
    static Rules rules;
    return rules;
}

} // namespace
} // namespace Zubr

extern "C" {

__attribute__((visibility("default"))) uint32_t GetDllVersion()
{
    return kModDllVersion;
}

__attribute__((visibility("default"))) ModDllInterface* GetDllInterface()
{
    return &Zubr::TheRules();
}

} // extern "C"
