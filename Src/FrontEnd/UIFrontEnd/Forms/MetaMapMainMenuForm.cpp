/*
 * Runs the campaign's menu as a set of postponed steps. A button starts the movie's exit animation
 * and leaves a lambda with the base class, which runs it when the movie reports its end or through
 * the update callback. The steps that leave close the menu and open the next screen, and those
 * that replace or abandon the campaign end it first. The name of a save travels in m_loadFile from
 * the button to LoadCampaignFile, while m_unsaved decides whether "Back" has to ask first.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMainMenuForm.h"

#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSelectDifficultyLevelForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSaveGameForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapRaceSelectionForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/Presence.h"

namespace {

constexpr const char* kMenuFrontEndMainMenu = "MainMenu";
constexpr const char* kMenuMapViewScreen = "MetaMapMapView";
constexpr const char* kMenuRaceSelectionScreen = "MetaMapRaceSelection";

bool HasCampaignInProgress()
{
    CampaignInterface* campaign = MetaMapCampaign();
    return campaign != nullptr && campaign->HasCampaign();
}

// Does nothing without a campaign, so the leaving steps can call it freely, even twice on one path
// as StartNewCampaign and StartRaceSelection do.
void EndCampaignInProgress()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign != nullptr && campaign->HasCampaign()) campaign->EndCampaign();
}

void AskCampaignQuestion(uint32_t text, MetaMapAnswerHandler answer)
{
    // The named local keeps the text alive while the message box is given a pointer into it.
    const LocString question = Localizer::GetString(text);
    ShowCampaignMessageBox(question.text.c_str(), std::move(answer));
}

} // namespace

MetaMapMainMenu::MetaMapMainMenu() : MetaMapBase(kScreenName) {}

MetaMapMainMenu::~MetaMapMainMenu()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapMainMenu::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    // This menu shows no tutorials.
    screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { UpdatePendingAction(dt); });
    m_swf.BindButtonClicked("Back", [this](const std::string&) { OnBack(); });
    m_swf.BindButtonClicked("LoadCampaign", [this](const std::string&) { OnLoadCampaign(); });
    m_swf.BindButtonClicked("SaveCampaign", [this](const std::string&) { OnSaveCampaign(); });
    m_swf.BindButtonClicked("NewCampaign", [this](const std::string&) { OnNewCampaign(); });
    m_swf.BindButtonClicked("ContinueCampaign", [this](const std::string&) { OnContinue(); });
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

// ---- entering ---------------------------------------------------------------

void MetaMapMainMenu::OnActivate(bool active)
{
    ResetOnActivate();
    if (!active) {
        m_continueFile.clear();
        return;
    }
    SetCampaignPresence(kPresence);
    PlayCampaignMapPlaylist();
    SendContinueState();
    m_swf.Invoke(HasCampaignInProgress() ? "_root.SetButtonSaveEnabled" : "_root.SetButtonSaveDisabled", "");
    SendLoadState();
    // Every activation counts the campaign as unsaved again. Only a successful save through
    // OnSaveCampaign clears the flag, after which "Back" leaves without a question.
    m_unsaved = true;
    m_swf.Invoke("_root.OnScreenEnter", "");
}

void MetaMapMainMenu::SendContinueState()
{
    // With a campaign in progress "Continue" goes to the map and needs no file, so the list of
    // saves is not read.
    if (HasCampaignInProgress()) {
        m_swf.Invoke("_root.SetButtonContinueEnabled", "");
        return;
    }
    const SaveGameList saves = ListCampaignMapSaves();
    // The first entry of the list is the save offered; an empty list gives an empty name and a
    // disabled button.
    m_continueFile = saves.empty() ? std::string() : saves.front().fileName;
    m_swf.Invoke(saves.empty() ? "_root.SetButtonContinueDisabled" : "_root.SetButtonContinueEnabled", "");
}

void MetaMapMainMenu::SendLoadState()
{
    m_swf.Invoke(ListCampaignMapSaves().empty() ? "_root.SetButtonLoadDisabled" : "_root.SetButtonLoadEnabled", "");
}

void MetaMapMainMenu::Exit(Action action)
{
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction(std::move(action));
}

// ---- buttons ----------------------------------------------------------------

void MetaMapMainMenu::OnBack()
{
    // The question is asked only when there is a campaign and it is unsaved; in the other cases
    // the menu leaves at once.
    if (!(HasCampaignInProgress() && m_unsaved)) {
        Exit([this] { LeaveToFrontEnd(); });
        StopMusicPlaylist();
        return;
    }
    AskCampaignQuestion(kSaveBeforeLeaving, [this](int32_t answer) {
        if (answer != MetaMapMessageBox::kYes) {
            Exit([this] { LeaveToFrontEnd(); });
            StopMusicPlaylist();
            return;
        }
        Exit([this] {
            ShowCampaignSaveScreen([this](bool saved) {
                if (!saved) {
                    // The exit animation has already played by now, so the movie must be entered
                    // again or the menu would stay in its exited state.
                    m_swf.Invoke("_root.OnScreenEnter", "");
                    return;
                }
                StopMusicPlaylist();
                LeaveToFrontEnd();
            });
        });
    });
}

void MetaMapMainMenu::OnNewCampaign()
{
    if (!HasCampaignInProgress()) {
        Exit([this] { StartNewCampaign(); });
        return;
    }
    // Unlike "Back", this asks even right after a save, because m_unsaved is not looked at. "Yes"
    // opens the save screen, and the new campaign starts only if something was saved.
    AskCampaignQuestion(kSaveBeforeNew, [this](int32_t answer) {
        if (answer != MetaMapMessageBox::kYes) {
            Exit([this] { StartNewCampaign(); });
            return;
        }
        Exit([this] {
            ShowCampaignSaveScreen([this](bool saved) {
                if (saved) {
                    StartNewCampaign();
                } else {
                    m_swf.Invoke("_root.OnScreenEnter", "");
                }
            });
        });
    });
}

void MetaMapMainMenu::OnContinue()
{
    // Copied at the click, because deactivating the menu clears m_continueFile. LoadCampaignFile
    // closes the menu before it reads the name, so it must rely on m_loadFile.
    m_loadFile = m_continueFile;
    Exit([this] {
        if (!HasCampaignInProgress()) {
            LoadCampaignFile();
            return;
        }
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName(kMenuMapViewScreen, 0);
    });
}

void MetaMapMainMenu::OnLoadCampaign()
{
    Exit([this] {
        ShowCampaignLoadScreen([this](bool chosen) {
            if (chosen) {
                // The dialog reports only whether a save was chosen; its name is read from the
                // custom text of this menu's own screen, and is empty if that screen is not found.
                const UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
                m_loadFile = screen != nullptr ? screen->GetCustomDataString() : "";
                LoadCampaignFile();
                return;
            }
            m_swf.Invoke("_root.OnScreenEnter", "");
            SendContinueState();
            m_swf.Invoke(HasCampaignInProgress() ? "_root.SetButtonSaveEnabled" : "_root.SetButtonSaveDisabled", "");
            SendLoadState();
        });
    });
}

void MetaMapMainMenu::OnSaveCampaign()
{
    if (!HasCampaignInProgress()) return;
    Exit([this] {
        ShowCampaignSaveScreen([this](bool saved) {
            m_swf.Invoke("_root.OnScreenEnter", "");
            if (saved) m_unsaved = false;
            SendContinueState();
            SendLoadState();
        });
    });
}

// ---- the steps that leave ---------------------------------------------------

void MetaMapMainMenu::LeaveToFrontEnd()
{
    PlayFrontEndPlaylist();
    EndCampaignInProgress();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(kMenuFrontEndMainMenu, 0);
}

void MetaMapMainMenu::StartNewCampaign()
{
    EndCampaignInProgress();
    DeactivateScreenByName(kScreenName);
    ShowDifficultyScreen([this](bool chosen, int32_t difficulty) {
        // The earlier campaign was ended before the question, so "Back" returns to the menu
        // without it.
        if (!chosen) {
            ActivateScreenByName(kScreenName, 0);
            return;
        }
        // Handed over before the movie, since StartRaceSelection takes no arguments and could not
        // pass the level on.
        SetRaceSelectionDifficulty(difficulty);
        if (Plat::Options::Exist("nomovies")) {
            StartRaceSelection();
            return;
        }
        ShowCampaignMovie([this](int32_t) { StartRaceSelection(); }, false, false);
    });
}

void MetaMapMainMenu::StartRaceSelection()
{
    EndCampaignInProgress();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(kMenuRaceSelectionScreen, 0);
}

void MetaMapMainMenu::LoadCampaignFile()
{
    EndCampaignInProgress();
    DeactivateScreenByName(kScreenName);
    StopMusicPlaylist();
    // Taken out of the member so that each name is used for one load only. A moved-from string has
    // an unspecified value, hence the explicit clear.
    const std::string file = std::move(m_loadFile);
    m_loadFile.clear();
    ApplicationServices* app = ApplicationServices::Instance();
    CampaignInterface* campaign = MetaMapCampaign();
    // The tests run from left to right: the load is tried only when both objects exist, and a load
    // that reports success but leaves no campaign fails as well.
    if (app == nullptr || campaign == nullptr || !app->LoadSinglePlayerSave(file.c_str()) || !campaign->HasCampaign()) {
        // Whatever a failed load read in does not stand as a campaign; the
        // menu comes back and says why.
        dbWarningf(DB_CODE("FEND"), "CAMPAIGN SCREEN -- could not load the campaign save '%s'", file.c_str());
        EndCampaignInProgress();
        ActivateScreenByName(kScreenName, 0);
        AskCampaignQuestion(kLoadFailed, nullptr);
        return;
    }
    if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) {
        const int32_t army = campaign->GetPlayerArmy();
        const char* race = campaign->GetArmyRace(army);
        const char16_t* force = campaign->GetArmyForceName(army);
        // The loaded campaign's race and force name become the profile's preferences, with empty
        // text for null. PushTable and PopTable must stay paired, or later writes would land in
        // this table.
        config->PushTable("player_preferences");
        LCSetString(*config, "race", race != nullptr ? race : "");
        LCSetWString(*config, "force_name", force != nullptr ? force : u"");
        config->PopTable();
    }
    if (!campaign->IsComputerActionAttack()) ActivateScreenByName(kMenuMapViewScreen, 0);
}
