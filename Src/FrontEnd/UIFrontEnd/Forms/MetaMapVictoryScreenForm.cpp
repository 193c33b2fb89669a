/*
 * Reports a finished battle and then decides where the player goes next. Activation runs Enter,
 * which reads the game-end record, sends the outcome text and background to the movie and lets
 * ShowRewards list the gains. Leaving takes two steps: Continue starts the exit animation and sets
 * Leave as the pending action, and the movie's end event runs it. The war gear flag set by
 * ShowRewards links the two halves, as it picks the next screen.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapVictoryScreenForm.h"

#include <string>
#include <string_view>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/Lobby/Presence.h"

namespace {

// Matches the arguments of the reward lambda in ShowRewards: three texts, a narrow icon name and a
// last text.
constexpr const char* kRewardFormat = "%ls %ls %ls %s %ls";
constexpr const char* kMapView = "MetaMapMapView";
constexpr const char* kCampaignMainMenu = "MetaMapMainMenu";
constexpr const char* kGameMainMenu = "MainMenu";

// The results are joined into std::string values, which must not be built from a null pointer.
const char* VictoryText(const char* text)
{
    return text != nullptr ? text : "";
}

std::u16string VictoryLoc(std::string_view id)
{
    return Localizer::ConvertLocIDToString(id).text;
}

// The i-th of a list of texts, empty past its end.
LocString VictoryTextAt(const std::vector<LocString>& texts, size_t i)
{
    return i < texts.size() ? texts[i] : LocString();
}

// The war gear reward's third text: a heading, a blank line, then the ten
// lines of what war gear is about.
LocString WarGearExplanation()
{
    std::u16string text = VictoryLoc("$3003015");
    text += u"\n\n";
    // The break goes in front of every line but the first, so ten lines get nine breaks and the
    // first follows the blank line directly.
    for (int id = 3003000; id <= 3003009; ++id) {
        if (id != 3003000) text += u'\n';
        text += VictoryLoc("$" + std::to_string(id));
    }
    return Localizer::ConvertLocToString(text);
}

} // namespace

MetaMapVictoryScreen::MetaMapVictoryScreen() : MetaMapBase(kScreenName) {}

MetaMapVictoryScreen::~MetaMapVictoryScreen()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapVictoryScreen::OnCreate(UI::Screen* screen)
{
    m_background.Bind(screen, "artBackground");
    m_swf.Bind(screen, "Swf");
    // The reset runs on entering and on leaving, and ahead of Enter. Leaving also puts back the
    // map's playlist, which a victory had replaced.
    screen->BindActivate([this](UI::Screen*, bool active) {
        ResetOnActivate();
        if (active) {
            Enter();
        } else {
            m_warGearAwarded = false;
            PlayCampaignMapPlaylist();
        }
    });
    screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { UpdatePendingAction(dt); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_swf.BindButtonClicked("Continue", [this](const std::string&) { Continue(); });
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

// Without a campaign or a game-end record the movie still enters, but no outcome or rewards are
// sent. The player can still leave: Leave copes with a missing campaign and goes to the map.
void MetaMapVictoryScreen::Enter()
{
    SetCampaignPresence(kPresence);
    m_swf.Invoke("_root.OnScreenEnter", "");
    CampaignInterface* campaign = MetaMapCampaign();
    ApplicationServices* app = ApplicationServices::Instance();
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    if (campaign == nullptr || end == nullptr) return;

    const int32_t player = campaign->GetPlayerArmy();
    const bool won = end->GetPlayerWon();
    const int32_t winner = end->GetWinner();
    const int32_t loser = end->GetLoser();
    const int32_t territory = end->GetDefendingTerritory();
    // True when the player lost the very territory that is their home: with home 7 and defending
    // territory 7, a defeat shows the home-lost text in place of the battle description.
    const bool homeLost = !won && campaign->GetArmyHomeTerritory(player) == territory;

    std::string background;
    if (won) {
        m_swf.Invoke("_root.SetTextState", "%ls", Localizer::FormatText(kWonText));
        background = "background_victory_";
        PlayVictoryPlaylist();
    } else {
        m_swf.Invoke("_root.SetTextState", "%ls", Localizer::FormatText(kLostText));
        background = "background_loss_";
        PlayCampaignMapPlaylist();
    }
    // The race name completes the picture's name: a race "x" gives "background_victory_x" or
    // "background_loss_x".
    m_swf.Invoke("_root.SetBackground", "%s", background + VictoryText(campaign->GetPlayerRaceName()));
    m_swf.Invoke("_root.SetTextDescription", "%ls",
                 homeLost ? Localizer::FormatText(kHomeLostText)
                          : campaign->GetBattleDescription(winner, loser, territory));
    ShowRewards(*campaign, won, winner, loser, territory);
}

// Settles first which kinds of reward exist, because the movie is told the total before the first
// entry. The same flags then decide which entries are sent.
int32_t MetaMapVictoryScreen::ShowRewards(CampaignInterface& campaign, bool won, int32_t winner, int32_t loser,
                                          int32_t territory)
{
    const int32_t player = campaign.GetPlayerArmy();
    const int32_t warGear = campaign.GetAwardedWarGearCount();
    const bool squad = campaign.GetTerritorySquadRewardCount(player, territory) > 0;
    const bool ability = campaign.HasTerritoryBonusAbility(territory);
    const bool stronghold = campaign.HasTerritoryNugget(territory);
    const bool racePower = campaign.GetTerritoryRacePowerLevel(territory) > 0.0f;
    m_warGearAwarded = won && warGear > 0;
    // War gear counts per item, the other kinds once each: two items, a squad and a race power
    // make 2 + 1 + 0 + 0 + 1 = 4.
    m_swf.Invoke("_root.SetRewardsNumber", "%d",
                 warGear + (squad ? 1 : 0) + (ability ? 1 : 0) + (stronghold ? 1 : 0) + (racePower ? 1 : 0));

    int32_t number = 0;
    // The counter rises before use, so the first command is "_root.SetReward1". A missing kind
    // leaves no gap: with just a stronghold and a race power, these become rewards 1 and 2.
    const auto reward = [this, &number](const LocString& a, const LocString& b, const LocString& c,
                                        const std::string& icon, const LocString& e) {
        const std::string command = "_root.SetReward" + std::to_string(++number);
        m_swf.Invoke(command.c_str(), kRewardFormat, a, b, c, icon, e);
    };

    if (squad) {
        // Copies: the campaign refills its lists at the next query.
        const std::vector<LocString> texts = campaign.GetSquadRewardTexts(winner, territory);
        LocString unused;
        const std::vector<CampaignSquad> squads = campaign.GetTerritoryBonusSquads(player, territory, unused);
        // An empty list gives a default squad, so the entry is still sent and agrees with the
        // number announced above.
        const CampaignSquad first = squads.empty() ? CampaignSquad{} : squads.front();
        reward(VictoryTextAt(texts, 0), VictoryTextAt(texts, 1), VictoryTextAt(texts, 2), first.icon,
               campaign.GetSquadName(first.squadId));
    }
    if (ability) {
        const std::vector<LocString> texts = campaign.GetAbilityRewardTexts(winner, territory);
        // Used in two forms: with the prefix as the picture's name, and bare as the key to the
        // ability's name.
        const std::string icon = VictoryText(campaign.GetTerritoryBonusAbilityIcon(territory));
        reward(VictoryTextAt(texts, 0), VictoryTextAt(texts, 1), VictoryTextAt(texts, 2), "ability_icon_" + icon,
               campaign.GetAbilityName(icon.c_str()));
    }
    if (stronghold) {
        const std::vector<LocString> texts = campaign.GetStrongholdRewardTexts(winner, territory);
        const std::u16string third =
            u"\n" + VictoryLoc("$3900513") + u"\n" + VictoryLoc("$3230002") + u"\n" + VictoryLoc("$3230003");
        const std::u16string fifth = VictoryLoc("$3003014") + u"\n" + campaign.GetArmyRaceName(loser).text;
        reward(VictoryTextAt(texts, 0), VictoryTextAt(texts, 1), Localizer::ConvertLocToString(third),
               "race_icon_small_" + std::string(VictoryText(campaign.GetArmyRace(loser))),
               Localizer::ConvertLocToString(fifth));
    }
    if (racePower) {
        // The name serves as both first and last text; the second stays empty.
        const LocString name = campaign.GetRacePowerName(territory);
        reward(name, LocString(), campaign.GetRacePowerText(territory),
               "ability_icon_" + std::string(VictoryText(campaign.GetRacePowerIcon(territory))), name);
    }
    if (m_warGearAwarded) {
        // Explanation, icon and label are the same for each item, so they are built once outside
        // the loop.
        const LocString explanation = WarGearExplanation();
        const std::string icon = "wargear_awarded_" + std::string(VictoryText(campaign.GetPlayerRaceName()));
        const LocString label = Localizer::ConvertLocIDToString(std::string_view("$3002600"));
        for (int32_t item = 0; item < campaign.GetWarGearCount(); ++item) {
            if (!campaign.IsWarGearAwarded(item)) continue;
            reward(campaign.GetWarGearRewardName(item), campaign.GetWarGearRewardText(item), explanation, icon, label);
        }
    }
    return number;
}

// ---- leaving ----------------------------------------------------------------

bool MetaMapVictoryScreen::OnInput(const Plat::InputEvent& event)
{
    // The keys take the same path as the button, exit animation included.
    if (!IsEnterOrSpace(event)) return false;
    Continue();
    return true;
}

void MetaMapVictoryScreen::Continue()
{
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction([this] { Leave(); });
}

void MetaMapVictoryScreen::Leave()
{
    // Read before the deactivation, which clears it.
    const bool warGear = m_warGearAwarded;
    DeactivateScreenByName(kScreenName);
    // This branch returns before the campaign is asked whether it is over.
    if (warGear) {
        // The war gear screen returns to the map when it closes.
        ShowWarGearScreen([](int32_t) { ActivateScreenByName(kMapView, 0); });
        return;
    }
    // The map is the default, also without a campaign. The game's main menu is tested first and
    // wins if both checks would hold; in either case the campaign is ended before the menu is
    // activated.
    const char* next = kMapView;
    if (CampaignInterface* campaign = MetaMapCampaign()) {
        if (campaign->ShouldLeaveToMainMenu()) {
            campaign->EndCampaign();
            next = kGameMainMenu;
        } else if (campaign->ShouldLeaveToCampaignMenu()) {
            campaign->EndCampaign();
            next = kCampaignMainMenu;
        }
    }
    ActivateScreenByName(next, 0);
}
