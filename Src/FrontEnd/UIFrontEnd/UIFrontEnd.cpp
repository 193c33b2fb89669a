#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Engine/Loc/Localizer.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GUI/CursorManager.h"

namespace {
constexpr int32_t kExitBeginFailed = -22;
constexpr int32_t kExitPostModFormsFailed = 6;
// The game-end code of a game that could not start (a failed step).
constexpr int32_t kGameEndStartFailed = 11;
// The name a played-back recording shows.
constexpr uint32_t kPlaybackGameNameText = 23117;
// The pause before the start-up movies.
constexpr uint32_t kMoviePauseMs = 3000;

ApplicationServices* App()
{
    return ApplicationServices::Instance();
}
} // namespace

struct UIFrontEnd::Data {
    int32_t state = kIdle;
    int32_t pendingStep = FELS_None;
    int32_t startMode = 0;
    bool quitRequested = false;
    std::unique_ptr<AppLoadScreenForm> appLoadScreen; // entry 46
    std::array<std::unique_ptr<FrontEndForm>, kFormCount> forms;
};

UIFrontEnd* UIFrontEnd::FromApp()
{
    ApplicationServices* app = App();
    return app != nullptr ? dynamic_cast<UIFrontEnd*>(app->GetFrontEnd()) : nullptr;
}

std::unique_ptr<FrontEndForm>* UIFrontEnd::GetScreenTable()
{
    return m_data->forms.data();
}

FrontEndForm* UIFrontEnd::GetForm(int entry) const
{
    if (entry < 0 || entry >= kFormCount) return nullptr;
    return m_data->forms[static_cast<size_t>(entry)].get();
}

UIFrontEnd::UIFrontEnd() : m_data(std::make_unique<Data>()) {}

UIFrontEnd::~UIFrontEnd() = default;

bool UIFrontEnd::Begin(int32_t startMode, const void* data)
{
    Data& d = *m_data;
    d.startMode = startMode;
    dbTracef("GAME -- Beginning FE");
    if (!CreatePreModScreens()) {
        dbTracef("FE -- failed to load premod UI screens");
        d.quitRequested = true;
        return false;
    }
    if (CursorManager* cursors = CursorManager::Instance()) {
        cursors->SetCursor("default");
    }
    switch (startMode) {
    case FESM_Normal: d.pendingStep = Plat::Options::Exist("nomovies") ? FELS_ShowLoadScreen : FELS_PlayMovies; break;
    case FESM_AfterRestart: d.pendingStep = FELS_ShowLoadScreen; break;
    case FESM_AfterGame:
    case FESM_RestartGame: d.pendingStep = FELS_CreatePostModForms; break;
    case FESM_LoadGame:
        if (!LoadSavedGameFromFrontEnd(data)) {
            d.startMode = FESM_AfterGame; // back to the menus
            d.pendingStep = FELS_CreatePostModForms;
        }
        break;
    case FESM_Playback:
        if (!StartPlaybackFromFrontEnd(static_cast<const char*>(data))) {
            d.startMode = FESM_AfterGame;
            d.pendingStep = FELS_CreatePostModForms;
        }
        break;
    default: break;
    }
    return true;
}

void UIFrontEnd::Update(bool active, float dt)
{
    (void)active;
    Data& d = *m_data;
    if (d.quitRequested) {
        d.quitRequested = false;
        if (ApplicationServices* app = App()) {
            app->Quit(kExitBeginFailed);
        }
    }
    switch (d.pendingStep) {
    case FELS_PlayMovies: PlayStartupMovies(); break;
    case FELS_ShowLoadScreen: LoadFrontEnd(); break;
    case FELS_CreatePostModForms: LoadPostModForms(); break;
    default: break;
    }
    d.pendingStep = FELS_None; // at most one step per frame
    (void)dt;
}

void UIFrontEnd::PlayStartupMovies()
{
    m_data->state = kPlayingMovies;
    Plat::Window::Sleep(kMoviePauseMs);
    // No movie screen plays anything: the load screen follows at once.
    LoadFrontEnd();
}

void UIFrontEnd::LoadFrontEnd()
{
    Data& d = *m_data;
    dbTracef("FE -- Loading front end.");
    // Flushed at once: nothing else applies the widget library's queued
    // activations before the screens' update of this frame.
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(AppLoadScreenForm::kScreenName, 0);
    screens.Flush();
    if (CursorManager* cursors = CursorManager::Instance()) {
        cursors->HideCursor();
    }
    dbTracef("FE -- Cursor hidden.");
    d.state = kLoadScreen;
}

void UIFrontEnd::LoadPostModForms()
{
    Data& d = *m_data;
    ApplicationServices* app = App();
    if (app != nullptr) {
        app->SetOwnVersionAndDataChecksums();
    }
    d.state = kMenus;
    if (!CreateScreens()) {
        dbTracef("FE -- Failed to load post-mod UI forms");
        if (app != nullptr) {
            app->Quit(kExitPostModFormsFailed);
        }
        return;
    }
    switch (d.startMode) {
    case FESM_Normal:
    case FESM_AfterRestart:
        UI::ScreenManager::i().DeactivateScreen(AppLoadScreenForm::kScreenName);
        if (CursorManager* cursors = CursorManager::Instance()) {
            cursors->ShowCursor();
        }
        UI::ScreenManager::i().Flush();
        break;
    default: break;
    }
}

bool UIFrontEnd::CreatePreModScreens()
{
    // The screen file of the load screen comes with the front end's art;
    // without one the screen starts empty.
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (screens.FindScreen(AppLoadScreenForm::kScreenName) == nullptr &&
        screens.CreateScreen(AppLoadScreenForm::kScreenName, nullptr) == nullptr) {
        return false;
    }
    m_data->appLoadScreen = std::make_unique<AppLoadScreenForm>(*this);
    screens.Flush();
    return true;
}

bool UIFrontEnd::CreateScreens()
{
    // The menu forms join here as they are built.
    return true;
}

void UIFrontEnd::DestroyScreens()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateAllScreens();
    screens.Flush();
    m_data->appLoadScreen.reset();
}

void UIFrontEnd::End(int32_t reason)
{
    Data& d = *m_data;
    dbTracef("GAME -- Ending FE");
    dbTracef(reason == FEER_Quit ? "GAME -- Shutdown quit" : "GAME -- Shutdown play");
    DestroyScreens();
    d.startMode = 0;
    d.state = kIdle;
    d.pendingStep = FELS_None;
}

void UIFrontEnd::ShowQuitPopup()
{
    // The quit popup is one of the post-mod forms.
}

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
    return m_data->appLoadScreen.get();
}

namespace {

// A start that could not be made: the game counts as ended by a failed
// step, and the application is asked to stop it.
void FailGameStart(ApplicationServices* app)
{
    if (app == nullptr) return;
    if (GameEndState* end = app->GetAppGameEndState()) end->reason = kGameEndStartFailed;
    app->RequestGameStop();
}

} // namespace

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
    info->Clear();
    if (app->LoadSavedGameInfo(*savedGame, *info) != 0) {
        dbTracef("FE -- failed to load savegame");
        FailGameStart(app);
        return false;
    }
    app->RequestGameStart();
    return true;
}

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
    GameInfo recorded;
    if (!recorder->OpenForRead(fileName, recorded)) {
        FailGameStart(app);
        return false;
    }
    recorded.SetPlaybackFile(fileName);
    const LocString title = Localizer::GetString(kPlaybackGameNameText);
    recorded.SetGameName(title.text.c_str());
    *info = recorded;
    app->RequestGameStart();
    return true;
}

bool PrepareRestartFromFrontEnd()
{
    ApplicationServices* app = App();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    if (info == nullptr || info->GetGameType() == GameType::None) {
        dbTracef("FE -- game info has not been setup yet");
        return false;
    }
    if (info->GetGameType() == GameType::SinglePlayer) {
        // The mission is set up afresh from its scenario.
        const ScenarioInfo scenario = info->GetScenarioInfo();
        info->SetupSinglePlayerMission(scenario, info->IsCampaignBattle(), info->GetCampaignValue());
    } else if (info->GetGameType() == GameType::Skirmish) {
        // The local player sits in slot 0 again, every other human seat
        // becomes a computer player.
        for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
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

std::unique_ptr<FrontEnd> UIFrontEndFactory::Create()
{
    return std::make_unique<UIFrontEnd>();
}
