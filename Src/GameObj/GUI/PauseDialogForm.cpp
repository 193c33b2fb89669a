/*
 * Runs an in-game menu whose buttons and pausing are decided again each time its screen is
 * activated. Activation leads to OnActivate, which reads the game's state through the hooks, sets
 * up the buttons and pauses where the kind of game allows it. The form closes itself only by
 * deactivating the screen, which brings control back to OnActivate to resume. The button handlers
 * pass requests on to the hooks, and m_pausedByDialog carries the pause from opening to closing.
 */
#include "Src/GameObj/GUI/PauseDialogForm.h"

#include "Engine/UI/ScreenManager.h"

#include <utility>

namespace {
constexpr int32_t kPauseTypeMission = 1;
constexpr int32_t kPauseTypeSkirmish = 2;
} // namespace

PauseDialogForm::PauseDialogForm(UI::Screen* screen, Hooks hooks) : m_screen(screen), m_hooks(std::move(hooks))
{
    m_btnSave.Bind(screen, "btnSave");
    m_btnLoad.Bind(screen, "btnLoad");
    m_btnGameOptions.Bind(screen, "btnGameOptions");
    m_btnResume.Bind(screen, "btnResume");
    m_btnQuit.Bind(screen, "btnQuit");
    m_btnExit.Bind(screen, "btnExit");
    m_btnRestart.Bind(screen, "btnRestart");
    // Both handlers capture this, so the form must stay at its address while they are bound.
    if (m_screen) {
        m_screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        m_screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    }
    m_btnSave.BindButtonClicked([this](const std::string&) { OnSave(); });
    m_btnLoad.BindButtonClicked([this](const std::string&) { OnLoad(); });
    m_btnGameOptions.BindButtonClicked([this](const std::string&) { OnOptions(); });
    m_btnResume.BindButtonClicked([this](const std::string&) { OnResume(); });
    m_btnQuit.BindButtonClicked([this](const std::string&) { OnQuit(); });
    m_btnExit.BindButtonClicked([this](const std::string&) { OnExit(); });
    m_btnRestart.BindButtonClicked([this](const std::string&) { OnRestart(); });
}

PauseDialogForm::~PauseDialogForm()
{
    // No resume from here: the game UI deactivates the screens (which
    // resumes) before it deletes the forms, and a form deleted with its game
    // must not call into the game going away.
    if (m_screen && UI::ScreenManager::i().IsLoaded(m_screen)) m_screen->UnbindAll();
}

void PauseDialogForm::OnActivate(bool active)
{
    if (!active) {
        // The flag is tested first so that a pause made elsewhere outlasts the dialog; clearing it
        // afterwards keeps a second deactivation from resuming again.
        if (m_pausedByDialog && m_hooks.setPausedByDialog) m_hooks.setPausedByDialog(false);
        m_pausedByDialog = false;
        if (m_hooks.showCursor) m_hooks.showCursor(false);
        return;
    }
    bool restartAllowed = false;
    bool loadAllowed = false;
    m_pausedByDialog = false;
    const int32_t type = GameType();
    // Tested before the type, so a playback of type 2 gets load and the pause but no restart. A
    // type outside 1 and 2, such as 0 from an empty hook, leaves all three values false.
    if (IsPlayback() || (m_hooks.isCampaignBattle && m_hooks.isCampaignBattle())) {
        loadAllowed = true;
        m_pausedByDialog = true;
    } else if (type == kPauseTypeMission || type == kPauseTypeSkirmish) {
        restartAllowed = true;
        loadAllowed = true;
        m_pausedByDialog = true;
    }
    // The answer "not now" (1) still shows the button, because it may have passed by the time of
    // the click; OnSave asks again then.
    const bool saveAllowed = SavePermission() != kSaveNever;
    m_btnRestart.SetEnabled(restartAllowed);
    m_btnSave.SetEnabled(saveAllowed);
    m_btnLoad.SetEnabled(loadAllowed);
    m_btnRestart.SetVisible(restartAllowed);
    m_btnSave.SetVisible(saveAllowed);
    m_btnLoad.SetVisible(loadAllowed);
    if (m_pausedByDialog && m_hooks.setPausedByDialog) m_hooks.setPausedByDialog(true);
    if (m_hooks.showCursor) m_hooks.showCursor(true);
}

bool PauseDialogForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press) return false;
    if (event.key != Plat::InputKey::Enter && event.key != Plat::InputKey::Escape && event.key != Plat::InputKey::F10)
        return false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
    return true;
}

void PauseDialogForm::OnSave()
{
    if (SavePermission() == kSaveNotNow) {
        if (m_hooks.showMessage) m_hooks.showMessage(kSaveBusyTitle, kSaveBusyText, kButtonOk);
        return;
    }
    const int32_t type = GameType();
    if (type != kPauseTypeMission && type != kPauseTypeSkirmish) return;
    // A mission opens list 0 and a skirmish list 1. The callback holds this, so the form must
    // still exist when the pop-up closes.
    if (m_hooks.openSave) m_hooks.openSave(type == kPauseTypeMission ? 0 : 1, [this] { OnSaveClosed(); });
}

void PauseDialogForm::OnSaveClosed()
{
    UI::ScreenManager::i().DeactivateScreen("LoadGamePopup");
    // Deactivating this screen also ends the pause, through OnActivate(false).
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

void PauseDialogForm::OnLoad()
{
    const int32_t type = GameType();
    int32_t list = 0;
    // The mission type is tested before playback: a playback of type 1 opens list 0, one of type 2
    // or 0 opens list 1.
    if (type == kPauseTypeMission) {
        list = 0;
    } else if (type == kPauseTypeSkirmish || IsPlayback()) {
        list = 1;
    } else {
        return;
    }
    if (m_hooks.openLoad) m_hooks.openLoad(list);
}

void PauseDialogForm::OnOptions()
{
    // The options pop-up is told it opens over the running game first.
    if (m_hooks.openOptions) m_hooks.openOptions();
    UI::ScreenManager::i().ActivateScreen("OptionsPopup", 0);
}

void PauseDialogForm::OnResume()
{
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

void PauseDialogForm::OnQuit()
{
    if (m_hooks.requestQuit) m_hooks.requestQuit();
}

void PauseDialogForm::OnExit()
{
    if (m_hooks.requestExit) m_hooks.requestExit();
}

void PauseDialogForm::OnRestart()
{
    if (m_hooks.requestRestart) m_hooks.requestRestart();
}
