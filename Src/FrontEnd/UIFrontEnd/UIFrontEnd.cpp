/*
 * Runs the menus around a game: it makes a form for each screen in one table, plays the start-up
 * movies, shows the load screen, brings up the menus and hands over to a battle. Begin turns the
 * start mode into a pending step, and Update carries out at most one step per frame. Forms, step
 * and state share one Data block, which End clears down before the game's screens come. The free
 * functions further down fill the application's single GameInfo and then request the start; a
 * start that fails usually leaves its reason in the game-end state, which the menus read on
 * return.
 */
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"

#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "math/StringHash.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/CampaignStart.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/BriefingScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/DirectConnectPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/EnterPasswordBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameJoinForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GamespyConnectingPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ModMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapAutoResolveForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSelectDifficultyLevelForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapLoadForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSaveGameForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapTutorialMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapRaceSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapReinforcementForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapVictoryScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCommanderForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineAccountForms.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OptionsPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ArmyPresetColorsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AutoMatchOptionsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchForms.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerProfileForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayTutorialBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerStatsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PostGameSummaryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamBoxes.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignMenuPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {
// Exit codes handed to the application's Quit: this one when Begin cannot make the pre-mod
// screens, the next when the post-mod forms fail.
constexpr int32_t kExitBeginFailed = -22;
constexpr int32_t kExitPostModFormsFailed = 6;
// The game-end code of a game that could not start (a failed step).
constexpr int32_t kGameEndStartFailed = 11;
// The end codes with a message of their own (title kEndMessageTitle, the
// messages kEndMessageFirst + code - 8).
constexpr int32_t kFirstMessageEndCode = 8;
constexpr int32_t kLastMessageEndCode = 11;
constexpr uint32_t kEndMessageTitle = 1820;
constexpr uint32_t kEndMessageFirst = 1821;
constexpr int32_t kButtonOk = 4;
// The name a played-back recording shows.
constexpr uint32_t kPlaybackGameNameText = 23117;
// The platform clock's limit for the pause before the movies. UpdateMoviePause also sums frame
// time against kMoviePauseSeconds, and whichever is reached first ends the pause.
constexpr uint32_t kMoviePauseMs = 3000;

// Null when there is no application. The callers here test this pointer, or one obtained through
// it, before they use it.
ApplicationServices* App()
{
    return ApplicationServices::Instance();
}

GameInfo* AppGameInfo()
{
    ApplicationServices* app = App();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// Shows the front end's message box with localised texts and an Ok button;
// without a box the message is only traced.
void ShowEndMessage(uint32_t titleId, uint32_t messageId)
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) {
        dbTracef("FE -- no message box for message %u", messageId);
        return;
    }
    box->SetTitleLoc(titleId);
    box->SetMessageLoc(messageId);
    box->Show({}, kButtonOk);
}

// The unused front end parameter gives every maker the same signature, so plain forms and the load
// screen's maker fit the same function pointer in the table.
template <class Form>
std::unique_ptr<FrontEndForm> Make(UIFrontEnd&)
{
    return std::make_unique<Form>();
}

// This form alone is given the front end when it is made, so it needs a maker of its own.
std::unique_ptr<FrontEndForm> MakeAppLoadScreen(UIFrontEnd& frontEnd)
{
    return std::make_unique<AppLoadScreenForm>(frontEnd);
}

// The screen names, as objects the makers can name.
#define FE_SCREEN(id, text) constexpr const char* id = text;
// Lookups compare these texts exactly, capitals included, and a constant need not match its text:
// kPostGameSummary holds "PostGameSummaryScreen". Change a text only together with the screen it
// names.
FE_SCREEN(kMetaMapCampaignNugget, "MetaMapCampaignNugget")
FE_SCREEN(kMetaMapCommander, "MetaMapCommander")
FE_SCREEN(kMetaMapRaceSelection, "MetaMapRaceSelection")
FE_SCREEN(kMetaMapWarGearSelection, "MetaMapWarGearSelection")
FE_SCREEN(kMetaMapLoad, "MetaMapLoad")
FE_SCREEN(kModMenu, "ModMenu")
FE_SCREEN(kLanJoinMenu, "LanJoinMenu")
FE_SCREEN(kConnectingPopUp, "GamespyConnectingPopUp")
FE_SCREEN(kCreateGameBox, "CreateGameBox")
FE_SCREEN(kPlayerProfile, "PlayerProfile")
FE_SCREEN(kLoginPopup, "GamespyLoginPopup")
FE_SCREEN(kCreatePopup, "GamespyCreatePopup")
FE_SCREEN(kNicknameTaken, "GamespyNicknameTaken")
FE_SCREEN(kOnlineLobby, "GamespyLobby")
FE_SCREEN(kOnlineJoinMenu, "GameSpyJoinMenu")
FE_SCREEN(kMessageBox, UIFrontEnd::kMessageBoxScreen)
FE_SCREEN(kEnterPasswordBox, "EnterPasswordBox")
FE_SCREEN(kPlayerStats, "PlayerStats")
FE_SCREEN(kPatchList, "GamespyPatchList")
FE_SCREEN(kPatchDownload, "GameSpyPatchDownLoad")
FE_SCREEN(kAutoMatchOptions, "GameSpyAutoMatchOptions")
FE_SCREEN(kDirectConnectPopup, "DirectConnectPopup")
FE_SCREEN(kPostGameSummary, "PostGameSummaryScreen")
FE_SCREEN(kMultiplayerMenu, "MultiplayerMenu")
FE_SCREEN(kCredits, "Credits")
FE_SCREEN(kTeamSetup, "GameSpyTeamSetup")
FE_SCREEN(kTeamInviteBox, "GameSpyTeamInviteBox")
FE_SCREEN(kTeamLoadBox, "GameSpyTeamLoadBox")
FE_SCREEN(kTeamPopup, "GameSpyTeamPopup")
#undef FE_SCREEN

// Escape on a menu screen whose file did not load (the widget library asks
// when the screen's own form did not take the key): what leaving it means
// here. The hubs ask the quit question, as their Quit buttons do; the
// start-up screens go on by themselves (the movies end, the load screen
// loads the mod); a screen opened over another, a popup, closes; a screen
// of its own goes back to the main menu (or the online lobby), so the
// player is never left on nothing.
bool LeaveFailedMenuScreen(UIFrontEnd& frontEnd, UI::Screen* screen)
{
    // Held as a std::string so that the comparisons below compare characters, not pointers.
    const std::string name = screen->GetName();
    if (name == MovieScreenForm::kScreenName || name == AppLoadScreenForm::kScreenName) return true;
    if (name == MainMenuForm::kScreenName || name == kOnlineLobby) {
        frontEnd.ShowQuitPopup();
        return true;
    }
    // Counted before the screen is closed, because DeactivateScreenByName flushes and the screen
    // would no longer be in the count. A popup over the main menu gives 2 and simply closes; a
    // screen by itself gives 1 and the main menu or lobby follows.
    const bool alone = UI::ScreenManager::i().CountActiveScreens() == 1;
    DeactivateScreenByName(name.c_str());
    if (alone) ActivateMainMenuOrLobby();
    return true;
}

// The table of forms: the screen's name, its entry number, how its form is
// made. The two pre-mod forms come first; then the post-mod forms in the
// order they are made.
constexpr UIFrontEnd::FormMaker kForms[] = {
    {MovieScreenForm::kScreenName, 45, false, &Make<MovieScreenForm>},
    {AppLoadScreenForm::kScreenName, 46, false, &MakeAppLoadScreen},
    {kMessageBox, 34, false, &Make<FrontEndMessageBox>},
    {MainMenuForm::kScreenName, 0, true, &Make<MainMenuForm>},
    {CampaignMenuForm::kScreenName, 1, true, &Make<CampaignMenuForm>},
    {TolmCampaignMenuForm::kScreenName, 2, true, &Make<TolmCampaignMenuForm>},
    {TolmCampaignMovieForm::kScreenName, 3, true, &Make<TolmCampaignMovieForm>},
    {TolmCampaignBox::kScreenName, 4, true, &Make<TolmCampaignBox>},
    {MetaMapAutoResolve::kScreenName, 5, true, &Make<MetaMapAutoResolve>},
    {MetaMapCampaignNugget::kScreenName, 6, true, &Make<MetaMapCampaignNugget>},
    {kMetaMapCommander, 7, true, &Make<MetaMapCommanderScreen>},
    {MetaMapMainMenu::kScreenName, 8, true, &Make<MetaMapMainMenu>},
    {MetaMapMapView::kScreenName, 9, true, &Make<MetaMapMapView>},
    {MetaMapMessageBox::kScreenName, 10, true, &Make<MetaMapMessageBox>},
    {MetaMapTutorialMessageBox::kScreenName, 11, true, &Make<MetaMapTutorialMessageBox>},
    {MetaMapMovie::kScreenName, 12, true, &Make<MetaMapMovie>},
    {MetaMapRaceSelection::kScreenName, 13, true, &Make<MetaMapRaceSelection>},
    {MetaMapReinforcement::kScreenName, 14, true, &Make<MetaMapReinforcement>},
    {MetaMapLoadSave::kScreenName, 15, true, &Make<MetaMapLoadSave>},
    {MetaMapTerritoryHistory::kScreenName, 16, true, &Make<MetaMapTerritoryHistory>},
    {MetaMapVictoryScreen::kScreenName, 17, true, &Make<MetaMapVictoryScreen>},
    {kMetaMapWarGearSelection, 18, true, &Make<MetaMapWarGearSelection>},
    {MetaMapSelectDifficulty::kScreenName, 19, true, &Make<MetaMapSelectDifficulty>},
    {MetaMapLoad::kScreenName, 20, true, &Make<MetaMapLoad>},
    {kModMenu, 21, true, &Make<ModMenuForm>},
    {kLanJoinMenu, 22, false, &Make<LanJoinForm>},
    {QuitForm::kScreenName, 23, true, &Make<QuitForm>},
    {kConnectingPopUp, 24, true, &Make<EnterMultiplayerForm>},
    {kCreateGameBox, 25, true, &Make<CreateGameBox>},
    {LanSetupForm::kScreenName, 26, false, &Make<LanSetupForm>},
    {kPlayerProfile, 27, true, &Make<PlayerProfileForm>},
    {kLoginPopup, 28, false, &Make<GameSpyLogonForm>},
    {kCreatePopup, 29, false, &Make<GameSpyCreateForm>},
    {kNicknameTaken, 30, false, &Make<GameSpyNicknameTakenForm>},
    {kOnlineLobby, 31, false, &Make<GameSpyLobbyForm>},
    {GameSpySetupForm::kScreenName, 33, false, &Make<GameSpySetupForm>},
    {kOnlineJoinMenu, 32, false, &Make<GameSpyJoinForm>},
    {kPlayerStats, 36, false, &Make<PlayerStatsForm>},
    {kPatchList, 37, false, &Make<GameSpyPatchListForm>},
    {kPatchDownload, 38, false, &Make<GameSpyPatchDownloadForm>},
    {kAutoMatchOptions, 39, false, &Make<GameSpyAutoMatchOptionsForm>},
    {kEnterPasswordBox, 35, false, &Make<EnterPasswordBox>},
    {SkirmishSetupForm::kScreenName, 40, false, &Make<SkirmishSetupForm>},
    {UnitCustomizationForm::kScreenName, 43, false, &Make<UnitCustomizationForm>},
    {kPostGameSummary, 44, false, &Make<PostGameSummaryForm>},
    {kMultiplayerMenu, 47, false, &Make<MultiplayerMenu>},
    {DirectConnectionSetupForm::kScreenName, 41, false, &Make<DirectConnectionSetupForm>},
    {kDirectConnectPopup, 42, false, &Make<EnterDirectConnectionGameBox>},
    {ArmyPresetColorsForm::kScreenName, 48, false, &Make<ArmyPresetColorsForm>},
    {BriefingScreenForm::kScreenName, 49, false, &Make<BriefingScreenForm>},
    {PlayTutorialBoxForm::kScreenName, 50, false, &Make<PlayTutorialBoxForm>},
    {kCredits, 51, false, &Make<CreditsForm>},
    {kTeamSetup, 52, false, &Make<GameSpyTeamSetupForm>},
    {kTeamInviteBox, 53, false, &Make<GameSpyTeamInviteBox>},
    {kTeamLoadBox, 54, false, &Make<GameSpyTeamLoadBox>},
    {kTeamPopup, 55, false, &Make<TeamNameBox>},
    {OptionsForm::kScreenName, 58, false, &Make<OptionsForm>},
    {LoadSaveForm::kScreenName, 59, false, &Make<LoadSaveForm>},
};

} // namespace

// All that changes while the front end runs. It is made with the UIFrontEnd and survives End, so
// one object can go through several stays in the menus.
struct UIFrontEnd::Data {
    int32_t state = kIdle;
    int32_t pendingStep = FELS_None;
    // Kept from Begin because LoadPostModForms needs it frames later, to decide what to show once
    // the forms exist.
    int32_t startMode = 0;
    // Set when Begin fails; the next Update acts on it, so the application is asked to quit from
    // its frame loop and not from within Begin.
    bool quitRequested = false;
    // Indexed by a form's entry number, not by its place in kForms: the movie screen is first in
    // the table but sits in slot 45. No maker has entry 56 or 57, so making the forms leaves those
    // two slots empty.
    std::array<std::unique_ptr<FrontEndForm>, kFormCount> forms;
    // The main menu's 3D scene, shared by the menus that show it.
    std::unique_ptr<FrontEndScene> scene;
    // Step 1's wait before the movies: frame time summed since it began,
    // and the platform clock when it began.
    bool waitingForMovies = false;
    float movieWaitSeconds = 0.0f;
    uint32_t movieWaitStartMs = 0;
};

// The pre-mod forms at the head of kForms.
constexpr size_t kPreModFormCount = 2;

// The table is constant and lives as long as the program, so callers may keep the pointer.
const UIFrontEnd::FormMaker* UIFrontEnd::GetFormTable(size_t& count)
{
    count = std::size(kForms);
    return kForms;
}

// Skips the head of the table, which works only while the two pre-mod forms stay its first
// entries. With 58 entries, 56 makers are left.
const UIFrontEnd::FormMaker* UIFrontEnd::GetPostModFormMakers(size_t& count)
{
    count = std::size(kForms) - kPreModFormCount;
    return kForms + kPreModFormCount;
}

// A plain search with an exact match; null for a name the table lacks.
const UIFrontEnd::FormMaker* UIFrontEnd::FindFormMaker(std::string_view screenName)
{
    for (const FormMaker& maker : kForms) {
        if (screenName == maker.screenName) return &maker;
    }
    return nullptr;
}

// Searches by the stored number, since entry numbers and table positions differ: entry 0, the main
// menu, is the fourth line of the table.
const UIFrontEnd::FormMaker* UIFrontEnd::FindFormMaker(int entry)
{
    for (const FormMaker& maker : kForms) {
        if (maker.entry == entry) return &maker;
    }
    return nullptr;
}

// Gives -1 for an unknown name. FindForm can pass that on, as GetForm answers null for it; code
// that uses the result directly as an index must know the name is in the table.
int UIFrontEnd::EntryOf(std::string_view screenName)
{
    const FormMaker* maker = FindFormMaker(screenName);
    return maker != nullptr ? maker->entry : -1;
}

// The application holds its front end by the base type, so the cast also gives null when a
// different kind of front end is running.
UIFrontEnd* UIFrontEnd::FromApp()
{
    ApplicationServices* app = App();
    return app != nullptr ? dynamic_cast<UIFrontEnd*>(app->GetFrontEnd()) : nullptr;
}

FrontEndScene* UIFrontEnd::GetFrontEndScene() const
{
    return m_data->scene.get();
}

// Points at the owning slots themselves: resetting one destroys that form. The array lies inside
// Data, so the pointer is good as long as this object.
std::unique_ptr<FrontEndForm>* UIFrontEnd::GetScreenTable()
{
    return m_data->forms.data();
}

// Null for a number out of range and equally for a form not made yet or already destroyed, so
// callers have to test it at any stage.
FrontEndForm* UIFrontEnd::GetForm(int entry) const
{
    if (entry < 0 || entry >= kFormCount) return nullptr;
    return m_data->forms[static_cast<size_t>(entry)].get();
}

FrontEndForm* UIFrontEnd::FindForm(std::string_view screenName) const
{
    return GetForm(EntryOf(screenName));
}

UIFrontEnd::UIFrontEnd() : m_data(std::make_unique<Data>()) {}

UIFrontEnd::~UIFrontEnd()
{
    // Begin gave the library a callback that holds `this`. It has to go first, or Escape on a
    // failed screen could call into a destroyed object.
    UI::ScreenManager::i().BindLeaveFailedScreen(nullptr);
    // The forms unload their screens; they go before the state block.
    for (std::unique_ptr<FrontEndForm>& form : m_data->forms) form.reset();
}

// False means only that the pre-mod screens could not be made. A saved game or recording that
// fails to start still returns true and leads to the menus. What `data` points to depends on the
// mode: a ScenarioInfo for a saved game, a file name for a recording.
bool UIFrontEnd::Begin(int32_t startMode, const void* data)
{
    Data& d = *m_data;
    d.startMode = startMode;
    dbTracef("GAME -- Beginning FE");
    // The callback captures this object, so both End and the destructor unbind it again.
    UI::ScreenManager::i().BindLeaveFailedScreen(
        [this](UI::Screen* screen) { return LeaveFailedMenuScreen(*this, screen); });
    if (!CreatePreModScreens()) {
        dbTracef("FE -- failed to load premod UI screens");
        d.quitRequested = true;
        return false;
    }
    if (CursorManager* cursors = CursorManager::Instance()) {
        cursors->SetCursor("default");
    }
    switch (startMode) {
    // The "nomovies" option goes straight to the load screen, skipping the pause before the movies
    // as well.
    case FESM_Normal: d.pendingStep = Plat::Options::Exist("nomovies") ? FELS_ShowLoadScreen : FELS_PlayMovies; break;
    case FESM_AfterRestart: d.pendingStep = FELS_ShowLoadScreen; break;
    // Both modes pass over the movies and the load screen and build the post-mod forms in the next
    // Update.
    case FESM_AfterGame:
    case FESM_RestartGame: d.pendingStep = FELS_CreatePostModForms; break;
    case FESM_LoadGame:
        // On success no step is pending, since the application has been asked to start the game.
        // On failure the mode changes too, because LoadPostModForms chooses by it: the after-game
        // path then finds the end reason that FailGameStart stored.
        if (!LoadSavedGameFromFrontEnd(data)) {
            d.startMode = FESM_AfterGame; // back to the menus with the end message
            d.pendingStep = FELS_CreatePostModForms;
        }
        break;
    case FESM_Playback:
        // Handled like a failed saved game: the recording's start mode is replaced, so that the
        // menus come up as after a game.
        if (!StartPlaybackFromFrontEnd(static_cast<const char*>(data))) {
            d.startMode = FESM_AfterGame;
            d.pendingStep = FELS_CreatePostModForms;
        }
        break;
    default: break;
    }
    return true;
}

// A quit request is passed on first, then the pause before the movies is served, and only without
// a pause does a pending step run.
void UIFrontEnd::Update(bool active, float dt)
{
    (void)active;
    Data& d = *m_data;
    if (d.quitRequested) {
        // Cleared before the call, so the application is asked once and not in every frame until
        // it stops.
        d.quitRequested = false;
        if (ApplicationServices* app = App()) {
            app->Quit(kExitBeginFailed);
        }
    }
    if (d.waitingForMovies) {
        // The frame returns at once until the pause is over; the movies
        // are this frame's step then.
        if (UpdateMoviePause(dt)) StartMovies();
        return;
    }
    switch (d.pendingStep) {
    case FELS_PlayMovies: PlayStartupMovies(); break;
    case FELS_ShowLoadScreen: LoadFrontEnd(); break;
    case FELS_CreatePostModForms: LoadPostModForms(); break;
    default: break;
    }
    // At most one step per frame; a step asked for while it ran waits for
    // the next one unless it is the one that just ran.
    if (!d.waitingForMovies) d.pendingStep = FELS_None;
}

// Only begins the pause. Update counts it down in the following frames and calls StartMovies when
// it is over.
void UIFrontEnd::PlayStartupMovies()
{
    Data& d = *m_data;
    d.state = kPlayingMovies;
    // A timed state instead of a sleep: the window keeps answering.
    d.waitingForMovies = true;
    // Both measures start afresh, so a second run through the movies waits its full time again.
    d.movieWaitSeconds = 0.0f;
    d.movieWaitStartMs = Plat::Time::GetTimeMilliseconds();
    // Update does not clear the step while the pause lasts, so it is cleared here.
    d.pendingStep = FELS_None;
}

// Uses two clocks so that neither can hold the menus up. If slow frames report only 1 second of
// frame time while the platform clock has moved 3000 ms, the pause is over. Returns true once it
// has ended and does not itself clear the waiting flag.
bool UIFrontEnd::UpdateMoviePause(float dt)
{
    Data& d = *m_data;
    // The comparison is false for NaN as well, which would otherwise stick in the sum and make its
    // test fail from then on.
    if (dt > 0.0f) d.movieWaitSeconds += dt; // a non-finite or negative step adds nothing
    const uint32_t elapsedMs = Plat::Time::GetTimeDifference(d.movieWaitStartMs, Plat::Time::GetTimeMilliseconds());
    return d.movieWaitSeconds >= kMoviePauseSeconds || elapsedMs >= kMoviePauseMs;
}

void UIFrontEnd::StartMovies()
{
    Data& d = *m_data;
    // Cleared before anything else, so that the next Update gets past the pause to the step the
    // movies' end asks for.
    d.waitingForMovies = false;
    d.pendingStep = FELS_None;
    auto* movies = GetFormAs<MovieScreenForm>();
    // When the movies are over, the callback asks for the load screen, which a later Update then
    // shows. With no form, or when it reports that nothing plays, the load screen comes up in this
    // same frame.
    if (movies != nullptr && movies->PlayStartupMovies([this] { SetPendingStep(FELS_ShowLoadScreen); })) return;
    LoadFrontEnd();
}

bool UIFrontEnd::IsWaitingForMovies() const
{
    return m_data->waitingForMovies;
}

// Puts up the load screen and hides the cursor. ShowMenusAfterLoad undoes both, so the two belong
// together.
void UIFrontEnd::LoadFrontEnd()
{
    Data& d = *m_data;
    dbTracef("FE -- Loading front end.");
    // Flushed at once: nothing else applies the widget library's queued
    // activations before the screens' update of this frame.
    ActivateScreenByName(AppLoadScreenForm::kScreenName, 0);
    if (CursorManager* cursors = CursorManager::Instance()) {
        cursors->HideCursor();
    }
    dbTracef("FE -- Cursor hidden.");
    d.state = kLoadScreen;
}

namespace {

// Chooses the music by the current profile's race, so the profile has to be settled before the
// call. The list is loaded before it is started.
void StartFrontEndMusic()
{
    ApplicationServices* app = App();
    if (app == nullptr) return;
    const std::string playlist = GetFrontEndPlaylist();
    app->LoadPlaylist(se::SoundManagerInterface::kMusicPlaylist, playlist.c_str());
    app->StartPlaylist(se::SoundManagerInterface::kMusicPlaylist);
}

// The activations are queued and applied by the one Flush at the end, so the load screen goes and
// the menu comes together.
void ShowMenusAfterLoad(bool offerProfiles)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateScreen(AppLoadScreenForm::kScreenName);
    if (CursorManager* cursors = CursorManager::Instance()) {
        cursors->ShowCursor();
    }
    screens.ActivateScreen(MainMenuForm::kScreenName, 0);
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    // The profile screen is activated after the main menu, which stays active with it. It is
    // offered only on a normal start when no profile is current.
    if (offerProfiles && (profiles == nullptr || !profiles->HasCurrentProfile())) {
        screens.ActivateScreen(kPlayerProfile, 0);
    }
    screens.Flush();
}

} // namespace

// The second half of the loading, run as a step of its own. All post-mod forms are made before the
// start mode decides which of them is shown.
void UIFrontEnd::LoadPostModForms()
{
    Data& d = *m_data;
    ApplicationServices* app = App();
    if (app != nullptr) {
        app->SetOwnVersionAndDataChecksums();
    }
    d.state = kMenus;
    // No menu is usable without its forms, so a failure ends the program and returns before the
    // start mode is looked at.
    if (!CreateScreens()) {
        dbTracef("FE -- Failed to load post-mod UI forms");
        if (app != nullptr) {
            app->Quit(kExitPostModFormsFailed);
        }
        return;
    }
    switch (d.startMode) {
    case FESM_Normal:
        // The profile choice is read before the music and the menus: the first picks its playlist
        // from the current profile, the second asks whether there is one.
        if (PlayerProfileMan* profiles = GetPlayerProfileMan()) {
            if (ConfigFile* ini = AppConfig::GetLocalIni()) profiles->ReadChoiceFromIni(*ini);
        }
        StartFrontEndMusic();
        ShowMenusAfterLoad(true);
        break;
    case FESM_AfterRestart:
        StartFrontEndMusic();
        ShowMenusAfterLoad(false);
        break;
    case FESM_AfterGame:
        StartFrontEndMusic();
        ReturnAfterGame();
        break;
    case FESM_RestartGame: PrepareRestartFromFrontEnd(); break;
    default: break;
    }
}

// Decides which screen follows a game. The tests run from special to general: a mission left
// unconfirmed, an end with its own message, a battle on the campaign map, a mission, and then any
// other game. Each path shows exactly one kind of follow-up.
void UIFrontEnd::ReturnAfterGame()
{
    ApplicationServices* app = App();
    const GameInfo* info = AppGameInfo();
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    const bool mission = info != nullptr && info->GetGameType() == GameType::SinglePlayer;
    const bool mapBattle = info != nullptr && info->IsCampaignBattle();
    // Without an end state this is false, so a mission outside the campaign map then returns to
    // the main menu.
    const bool continueCampaign = end != nullptr && end->IsConfirmed();
    if (mission && !mapBattle && !continueCampaign) {
        ActivateMainMenuOrLobby(); // the player left the mission
        return;
    }
    // With no end state the code is 0, which lies outside the message range, so no message
    // appears.
    const int32_t code = end != nullptr ? end->reason : 0;
    if (code >= kFirstMessageEndCode && code <= kLastMessageEndCode) {
        // The menu is activated first, so there is a screen under the message box.
        ActivateMainMenuOrLobby();
        // Code 8 gives 1821 + 0 = 1821; code 11, the failed start, gives 1821 + 3 = 1824. A new
        // code in the range needs its text at the matching id.
        ShowEndMessage(kEndMessageTitle, kEndMessageFirst + static_cast<uint32_t>(code - kFirstMessageEndCode));
        return;
    }
    // Tested before the plain mission, because a campaign battle can be a single-player game too
    // and would otherwise go on to the next campaign mission instead of the map.
    if (mapBattle) {
        ReturnToCampaignMap();
    } else if (mission) {
        ContinueCampaign();
    } else if (ModInterface* mods = ModInterface::Instance(); mods != nullptr && mods->CreateScoreInterface()) {
        // The summary is shown only when the mod could create its score interface; in all other
        // cases the menu or lobby follows.
        ActivateScreenByName(kPostGameSummary, 0);
    } else {
        ActivateMainMenuOrLobby();
    }
}

// Makes the two forms needed before the mod is loaded. Both names must be in the table, since
// their lookups are used unchecked. False leaves the remaining form unmade, and Begin then asks
// for a quit.
bool UIFrontEnd::CreatePreModScreens()
{
    Data& d = *m_data;
    // Forms of an earlier stay go first: their destructors unload the
    // screens the new ones bind to.
    std::unique_ptr<FrontEndForm>& loadScreen = d.forms[static_cast<size_t>(EntryOf(AppLoadScreenForm::kScreenName))];
    std::unique_ptr<FrontEndForm>& movieScreen = d.forms[static_cast<size_t>(EntryOf(MovieScreenForm::kScreenName))];
    loadScreen.reset();
    movieScreen.reset();
    // The screen has to exist before its form is made, because the form binds to the screen's
    // widgets in its constructor.
    if (LoadOrCreateScreen(AppLoadScreenForm::kScreenName) == nullptr) return false;
    loadScreen = FindFormMaker(AppLoadScreenForm::kScreenName)->make(*this);
    if (LoadOrCreateScreen(MovieScreenForm::kScreenName) == nullptr) return false;
    movieScreen = FindFormMaker(MovieScreenForm::kScreenName)->make(*this);
    UI::ScreenManager::i().Flush();
    return true;
}

// Makes the forms in table order and stops at the first failure. Those already made stay in their
// slots, where DestroyScreens or the destructor releases them. Running it again replaces the forms
// of an earlier stay.
bool UIFrontEnd::CreateScreens()
{
    Data& d = *m_data;
    // The 3D scene behind the menus, from the mod's data: the profile's race
    // and army stand in front of it.
    d.scene = FrontEndScene::Create(FrontEndScene::kModelName, true);
    // Comes after the scene is created and before the forms, which can fetch the shared scene
    // through GetFrontEndScene.
    UpdateFrontEndSceneRace();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    size_t count = 0;
    const FormMaker* makers = GetPostModFormMakers(count);
    for (const FormMaker& maker : std::span(makers, count)) {
        std::unique_ptr<FrontEndForm>& slot = d.forms[static_cast<size_t>(maker.entry)];
        // The old form must go before the new one is made. Plain assignment would build the new
        // form first and destroy the old one after it, and the old destructor would unload the
        // screen the new form had just bound to.
        slot.reset();
        // The two kinds need opposite orders. A registered form is made first and passed to
        // CreateScreen, which has it bind its widgets in OnCreate; any other form finds its screen
        // already loaded and binds while it is constructed.
        if (maker.registered) {
            // A screen a form left behind (one that did not unload it) is
            // replaced: the new form fills its own.
            if (screens.FindScreen(maker.screenName) != nullptr) screens.UnloadScreen(maker.screenName);
            slot = maker.make(*this);
            auto* impl = dynamic_cast<UI::ScreenImpl*>(slot.get());
            // The cast crosses from the form base to the library's screen base and succeeds only
            // for a class that has both. A table line marked registered for any other form
            // therefore fails here.
            if (impl == nullptr || screens.CreateScreen(maker.screenName, impl) == nullptr) return false;
        } else {
            if (LoadOrCreateScreen(maker.screenName) == nullptr) return false;
            slot = maker.make(*this);
        }
    }
    screens.Flush();
    return true;
}

// Forms go while their screens still exist, because their destructors unbind and unload them. The
// scene follows once no form can use it, then any screens left over, and the warehouse is flushed
// last.
void UIFrontEnd::DestroyScreens()
{
    DeactivateAllScreensAndFlush();
    for (std::unique_ptr<FrontEndForm>& form : m_data->forms) form.reset();
    m_data->scene.reset();
    UI::ScreenManager::i().UnloadAllScreens();
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
}

// The reason only selects the trace text; the teardown is the same for quitting and for starting a
// game.
void UIFrontEnd::End(int32_t reason)
{
    Data& d = *m_data;
    dbTracef("GAME -- Ending FE");
    dbTracef(reason == FEER_Quit ? "GAME -- Shutdown quit" : "GAME -- Shutdown play");
    if (ApplicationServices* app = App()) {
        // Clears the playlists, stops every sound at once, resets the sound
        // state and flushes the sound library.
        app->ClearPlaylist(se::SoundManagerInterface::kMusicPlaylist);
        app->ResetGameSound();
    }
    // Runs while the failed-screen callback is still bound; after this call no form or scene of
    // the menus is left.
    DestroyScreens();
    UI::ScreenManager::i().BindLeaveFailedScreen(nullptr); // a game's screens take the library's way
    UI::ScreenManager::i().Flush();
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
    // Saved on every end, whether for a game or for quitting, but only when a profile is current.
    if (PlayerProfileMan* profiles = GetPlayerProfileMan(); profiles != nullptr && profiles->HasCurrentProfile()) {
        profiles->SaveCurrentProfile();
    }
    // Back to the idle values, with no step and no pause left over, so that a later Begin on this
    // object does not carry on with an old step.
    d.startMode = 0;
    d.state = kIdle;
    d.pendingStep = FELS_None;
    d.waitingForMovies = false;
}

// The popup is only queued here and appears when the library next applies its queue.
void UIFrontEnd::ShowQuitPopup()
{
    UI::ScreenManager::i().ActivateScreen(QuitForm::kScreenName, 0);
}

// There is a single slot: a new request replaces one that has not run yet, and nothing happens
// until an Update takes it.
void UIFrontEnd::SetPendingStep(int32_t step)
{
    m_data->pendingStep = step;
}

int32_t UIFrontEnd::GetPendingStep() const
{
    return m_data->pendingStep;
}

int32_t UIFrontEnd::GetState() const
{
    return m_data->state;
}

int32_t UIFrontEnd::GetStartMode() const
{
    return m_data->startMode;
}

AppLoadScreenForm* UIFrontEnd::GetAppLoadScreen() const
{
    return GetFormAs<AppLoadScreenForm>();
}

MovieScreenForm* UIFrontEnd::GetMovieScreen() const
{
    return GetFormAs<MovieScreenForm>();
}

namespace {

// A start that could not be made: the game counts as ended by a failed
// step, and the application is asked to stop it.
void FailGameStart(ApplicationServices* app)
{
    if (app == nullptr) return;
    // ReturnAfterGame reads this 11 later and turns it into a message for the player.
    if (GameEndState* end = app->GetAppGameEndState()) end->reason = kGameEndStartFailed;
    app->RequestGameStop();
}

} // namespace

// Takes an untyped pointer that must be a ScenarioInfo or null. Null, or no GameInfo to fill,
// counts as a failed start.
bool LoadSavedGameFromFrontEnd(const void* scenarioInfo)
{
    ApplicationServices* app = App();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    const auto* savedGame = static_cast<const ScenarioInfo*>(scenarioInfo);
    if (info == nullptr || savedGame == nullptr) {
        dbTracef("FE -- failed to load savegame");
        FailGameStart(app);
        return false;
    }
    // From here on the previous game's description is gone, even when loading fails below.
    info->Clear();
    // Zero is success; any other result stops the start. `app` cannot be null here, because `info`
    // came from it.
    if (app->LoadSavedGameInfo(*savedGame, *info) != 0) {
        dbTracef("FE -- failed to load savegame");
        FailGameStart(app);
        return false;
    }
    app->RequestGameStart();
    return true;
}

// The file name is tested before anything else is touched. A name that is refused, like a
// recording that cannot be opened, is recorded as a failed start.
bool StartPlaybackFromFrontEnd(const char* fileName)
{
    ApplicationServices* app = App();
    if (!IsValidRecordedGame(fileName)) {
        dbTracef("FE -- failed to load playback file %s - not a valid filename", fileName ? fileName : "");
        FailGameStart(app);
        return false;
    }
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    GameRecorder* recorder = app != nullptr ? app->GetAppGameRecorder() : nullptr;
    if (info == nullptr || recorder == nullptr) {
        // Nothing to play it with (no application): nothing starts.
        dbTracef("FE -- failed to load playback file %s - not a valid filename", fileName);
        return false;
    }
    // Read into a local description first, so that a recording that cannot be opened leaves the
    // application's GameInfo as it was.
    GameInfo recorded;
    if (!recorder->OpenForRead(fileName, recorded)) {
        FailGameStart(app);
        return false;
    }
    // The file and the title are set on the local copy, so one assignment gives the application
    // the complete description.
    recorded.SetPlaybackFile(fileName);
    const LocString title = Localizer::GetString(kPlaybackGameNameText);
    recorded.SetGameName(title.text.c_str());
    *info = recorded;
    app->RequestGameStart();
    return true;
}

// Prepares the description already held by the application for another round. Which parts are
// reset depends on whether it came from a saved game, a mission or a skirmish; other kinds start
// again unchanged. False means that no start was requested.
bool PrepareRestartFromFrontEnd()
{
    ApplicationServices* app = App();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    if (info == nullptr || info->GetGameType() == GameType::None) {
        dbTracef("FE -- game info has not been setup yet");
        return false;
    }
    const ScenarioInfo& played = info->GetScenarioInfo();
    if (played.GetFileKind() == ScenarioInfo::Kind_SavedGame) {
        // A game loaded from a save restarts from the scenario it was made
        // from.
        char baseName[FilePath::kMaxPath] = {};
        // Only the bare file name is kept: "a/b/map.ext" becomes "map". The world manager then
        // finds the scenario by that name, wherever its folder is now.
        FilePath::SplitPath(played.GetOriginalScenarioPath(), nullptr, nullptr, baseName, nullptr);
        // The saved game's scenario type tells the search which sort of scenario to look for.
        const bool multiplayer = played.GetScenarioType() == ScenarioInfo::Type_Multiplayer;
        const ScenarioInfo original = GetWorldManager().FindScenarioByFileName(baseName, multiplayer);
        // Without it nothing starts: the saved game is no scenario to begin
        // afresh on.
        if (original.IsEmpty() || !info->ChangeScenario(original)) {
            dbTracef("FE -- cannot restart: scenario %s not found", baseName);
            return false;
        }
    } else if (info->GetGameType() == GameType::SinglePlayer) {
        // The mission is set up afresh from its scenario.
        const ScenarioInfo scenario = info->GetScenarioInfo();
        // `scenario` is a copy, because the call rewrites the GameInfo that holds the original.
        info->SetupSinglePlayerMission(scenario, info->IsCampaignBattle(), info->GetCampaignValue());
    } else if (info->GetGameType() == GameType::Skirmish) {
        // The local player sits in slot 0 again, every other human seat
        // becomes a computer player.
        for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
            // A reference, so the new type lands in the game description itself. Slots of human,
            // human and closed restart as human, AI and closed.
            GameInfoPlayer& slot = info->GetPlayer(i);
            if (i == 0) {
                if (slot.type == PlayerType::AI || slot.type == PlayerType::Human) continue;
                slot.type = PlayerType::Human;
            } else if (slot.type == PlayerType::Human) {
                slot.type = PlayerType::AI;
            }
        }
    }
    app->RequestGameStart();
    return true;
}

std::string GetFrontEndPlaylistForRace(const std::string& race)
{
    // Keys compare exactly: a race the table does not know plays the
    // general music.
    static const std::map<std::string, std::string> kPlaylists = {
        {"skarrow_race", "Data:SoundPlaylistFE_Skarrow.lua"},
        {"ithrel_race", "Data:SoundPlaylistFE_Ithrel.lua"},
        {"tessar_race", "Data:SoundPlaylistFE_Tessar.lua"},
        {"ossuan_race", "Data:SoundPlaylistFE_Ossuan.lua"},
        {"gorrak_race", "Data:SoundPlaylistFE_Gorrak.lua"},
        {"valkorin_race", "Data:SoundPlaylistFE_Valkorin.lua"},
        {"qelar_race", "Data:SoundPlaylistFE_Qelar.lua"},
        {"veylin_race", "Data:SoundPlaylistFE_Veylin.lua"},
        {"hollow_kin_race", "Data:SoundPlaylistFE_Hollow_Kin.lua"},
    };
    const auto found = kPlaylists.find(race);
    // The general playlist is the answer for an empty or unknown race, so the result is never
    // empty.
    return found != kPlaylists.end() ? found->second : std::string("Data:SoundPlaylistFE.lua");
}

std::string GetFrontEndPlaylist()
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    // Without a profile the race is "veylin_race", so that race's music plays and not the general
    // list, which is for unknown names.
    return GetFrontEndPlaylistForRace(config ? ReadProfileRace(*config) : std::string("veylin_race"));
}

// Finds what to play after a mission: the script's choice or the next in order after a win, the
// same mission again after a loss. Both outputs are -1 unless it returns true, so callers need not
// set them up.
bool FindNextCampaignMission(int32_t& campaignIndex, int32_t& missionIndex)
{
    campaignIndex = -1;
    missionIndex = -1;
    ApplicationServices* app = App();
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    const GameInfo* info = AppGameInfo();
    CampaignList* campaigns = GetCampaignList();
    // The game description is not needed yet: a next mission chosen by the script can be found
    // without it.
    if (end == nullptr || campaigns == nullptr) return false;
    int32_t campaign = -1;
    int32_t mission = -1;
    if (end->IsWon() && end->HasNextMission()) {
        // The mission script's choice wins over the campaign's order.
        if (!campaigns->FindMissionByScenario(end->GetNextMission().c_str(), campaign, mission)) return false;
    } else {
        // The mission just played is looked up by its scenario file. One that belongs to no
        // campaign ends the search.
        if (info == nullptr ||
            !campaigns->FindMissionByScenario(info->GetScenarioInfo().GetFileName(), campaign, mission)) {
            return false;
        }
        // After a loss this block is skipped and the index stays, which repeats the mission.
        if (end->IsWon()) {
            const Campaign& played = campaigns->GetCampaign(static_cast<uint32_t>(campaign));
            if (played.GetMission(static_cast<uint32_t>(mission)).lastMission) return false;
            // Indices start at 0: in a campaign of 5 missions, winning index 4 gives 5 >= 5 and
            // there is no next one. A mission marked as last ends the campaign earlier, whatever
            // follows it in the list.
            if (static_cast<uint32_t>(mission) + 1 >= played.GetMissionCount()) return false;
            ++mission;
        }
    }
    campaignIndex = campaign;
    missionIndex = mission;
    return true;
}

// Every false answer from the search leads to the credits: a finished campaign, but also a
// scenario or next mission the campaign list does not know.
void ContinueCampaign()
{
    int32_t campaign = -1;
    int32_t mission = -1;
    if (!FindNextCampaignMission(campaign, mission)) {
        ActivateScreenByName(kCredits, 0);
        return;
    }
    SaveCampaignPreferences(campaign);
    const GameInfo* info = AppGameInfo();
    // The difficulty carries over from the game just played and is 0 when there is no description.
    StartCampaignMission(campaign, mission, info != nullptr ? info->GetDifficulty() : 0);
}

void ReturnToCampaignMap()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(kMetaMapLoad, 0);
    screens.Flush();
}

// Sets up a two-player skirmish against the computer with the chosen race and requests its start.
// False means that no start was requested and the active screens were left alone.
bool AutoStartTutorial(int32_t raceIndex)
{
    GameInfoServices& services = GameInfoServices::Get();
    const ModInfo* mod = ModInterface::Instance() != nullptr ? ModInterface::Instance()->GetCurrentModInfo() : nullptr;
    if (LuaConfig* config = services.GetCurrentProfileConfig()) {
        // The mark is kept per mod: one named "Abc" uses the table "Tutorial_Abc", so having
        // played one mod's tutorial says nothing about another's.
        const std::string table = std::string("Tutorial_") + (mod != nullptr ? mod->Name : "");
        config->PushTable(table.c_str());
        config->SetBoolean("HasPlayedTutorial", true);
        // Balances PushTable; without it later reads and writes would go to the tutorial table.
        config->PopTable();
    }
    GameInfo* info = AppGameInfo();
    RaceInterface* races = services.GetRaceInterface();
    if (info == nullptr || races == nullptr) return false;
    std::vector<ScenarioInfo> maps;
    GetWorldManager().ListMultiplayerScenarios(maps);
    if (maps.empty()) return false;
    const char* tutorialName = races->GetTutorialScenarioName();
    // Starts as the first map and is replaced when the tutorial's name is found, so a missing name
    // or map still gives something to play. It points into `maps`, which must not change
    // afterwards.
    const ScenarioInfo* scenario = &maps.front();
    for (const ScenarioInfo& map : maps) {
        if (tutorialName != nullptr && StrEqualsNoCase(map.GetFileName(), tutorialName)) {
            scenario = &map;
            break;
        }
    }
    // Cleared only after a map is known, so the earlier false returns leave the description alone.
    // Everything below builds on the empty one.
    info->Clear();
    info->SetGameType(GameType::Skirmish);
    info->SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    info->CopyScenarioInfo(*scenario);
    info->SetGameName(scenario->GetName());
    info->SetPlayerCount(2);
    info->SetTeamType(TeamType::AutoTeams, 2);
    // Slot 0 is reset before its name, race and ready mark are filled in, since they belong to the
    // fresh slot.
    info->ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& local = info->GetPlayer(0);
    local.name = services.GetCurrentProfileName();
    // An index outside the race list, such as -1, gives null, which becomes an empty race name
    // instead of reading past the list.
    const char* race = raceIndex >= 0 && raceIndex < races->GetRaceCount() ? races->GetRaceName(raceIndex) : nullptr;
    local.race = race != nullptr ? race : "";
    local.randomRace = false;
    local.ready = true;
    info->FillAndDealTeams({raceIndex});
    info->NameComputerPlayers();
    info->LoadPlayerPreferences(0, true, false);
    info->PickTeamColour(1, false);
    info->SetDefaultWinConditions();
    info->SetDefaultOptions();
    // Checked while the menus are still up, so a refused set-up returns to them. Only after this
    // are the screens taken down.
    if (!info->IsValidForMod()) return false;
    DeactivateAllScreensAndFlush();
    dbTracef("FE -- auto starting tutorial with map %s", scenario->GetPath());
    if (ApplicationServices* app = App()) app->RequestGameStart();
    return true;
}

// The caller owns the result and sees only the base type; FromApp casts it back.
std::unique_ptr<FrontEnd> UIFrontEndFactory::Create()
{
    return std::make_unique<UIFrontEnd>();
}
