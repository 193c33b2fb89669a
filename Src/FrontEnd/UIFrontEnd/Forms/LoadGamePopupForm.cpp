/*
 * Runs a list popup in a load or a save mode over three sources: recordings, campaign-map saves
 * and the saved-game folders. ShowLoad and ShowSave go through Fill, which sets the mode, kind and
 * source, then rebuilds the list box and m_keys together, so a selected row number also finds its
 * key. The button, list and edit handlers work from that state. Overwriting and deleting first ask
 * a yes/no question, and DoSave and OnDeleteAnswer check their target again when the answer comes.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"

#include <string>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Win/Text.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

// The longest path the application writes into a save's out buffer.
constexpr size_t kLoadSavePathSize = 260;

// Without an application or a game description the answer is false, and List then reads the
// saved-game folders.
bool LoadSaveCampaignMapRunning()
{
    ApplicationServices* app = ApplicationServices::Instance();
    const GameInfo* info = app ? app->GetAppGameInfo() : nullptr;
    return info != nullptr && info->IsCampaignBattle();
}

// Each kind other than Kind_Skirmish gives the campaign folder, so callers must deal with
// recordings before they ask.
const char* LoadSaveFolderOf(int32_t kind)
{
    return kind == LoadSaveForm::Kind_Skirmish ? LoadSaveForm::kMultiplayerFolder : LoadSaveForm::kCampaignFolder;
}

// The last part of a path: after its last '/', '\\' or alias ':'.
std::string LoadSaveFileNameOf(const std::string& path)
{
    // "Player:Multiplayer/SaveGames/a" gives "a", and "Campaign:a" gives "a" through the colon. A
    // path with none of the three characters comes back whole.
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

LoadSaveForm::LoadSaveForm()
{
    UI::Screen* screen = LoadOrCreateScreen(kScreenName);
    // Without a screen no widget or handler is bound.
    if (screen == nullptr) return;
    m_load.Bind(screen, "btnLoad");
    m_save.Bind(screen, "btnSave");
    m_delete.Bind(screen, "btnDelete");
    m_cancel.Bind(screen, "btnCancel");
    m_name.Bind(screen, "editTxtGameName");
    m_games.Bind(screen, "lstBoxGames");
    m_radioSkirmish.Bind(screen, "radioSkirmish");
    m_radioRecorded.Bind(screen, "radioRecorded");
    m_grpSaveRecorded.Bind(screen, "grpSaveRecorded");
    m_grpLoadRecorded.Bind(screen, "grpLoadRecorded");
    m_grpSaveSP.Bind(screen, "grpSaveSP");
    m_grpLoadSP.Bind(screen, "grpLoadSP");
    m_grpSaveSkirmish.Bind(screen, "grpSaveSkirmish");
    m_grpLoadSkirmish.Bind(screen, "grpLoadSkirmish");
    m_grpSave.Bind(screen, "grpSave");
    m_grpLoad.Bind(screen, "grpLoad");
    // The handlers hold a raw `this`, so the form must stay at one address until its destructor
    // has unbound the screen.
    m_load.BindButtonClicked([this](const std::string&) { OnLoad(); });
    m_save.BindButtonClicked([this](const std::string&) { OnSave(); });
    m_delete.BindButtonClicked([this](const std::string&) { OnDelete(); });
    // Cancel leaves the list and m_saved as they are; the next ShowLoad or ShowSave replaces both.
    m_cancel.BindButtonClicked([](const std::string&) { UI::ScreenManager::i().DeactivateScreen(kScreenName); });
    m_games.BindListBoxSelChanged([this](int32_t index) { OnSelChanged(index); });
    m_games.BindListBoxItemActivated([this](int32_t index) { OnItemActivated(index); });
    m_radioSkirmish.BindRadioButtonClicked(
        [this](const std::string&, int32_t, bool checked) { OnRadioClicked(Kind_Skirmish, checked); });
    m_radioRecorded.BindRadioButtonClicked(
        [this](const std::string&, int32_t, bool checked) { OnRadioClicked(Kind_Recorded, checked); });
    m_name.BindEditTextComplete(
        [this](bool cancelled, const std::u16string& text) { OnEditComplete(cancelled, text); });
    m_name.SetMaxCharacters(kMaxNameCharacters);
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
}

LoadSaveForm::~LoadSaveForm()
{
    UnbindAndUnloadScreen(kScreenName);
}

void LoadSaveForm::ShowLoad(int32_t kind)
{
    // Fill must come before the activation: OnActivate starts typing only if UpdateWidgets has
    // already enabled the name field.
    Fill(Mode_Load, kind, LoadSaveCampaignMapRunning());
    // Drops the callback of an earlier ShowSave, and with it whatever that callback captured.
    m_saved = nullptr;
    ActivateScreenByName(kScreenName, 0);
}

void LoadSaveForm::ShowSave(int32_t kind, SavedCallback saved)
{
    Fill(Mode_Save, kind, LoadSaveCampaignMapRunning());
    // An empty callback is allowed, since DoSave tests it before the call.
    m_saved = std::move(saved);
    ActivateScreenByName(kScreenName, 0);
}

// Reads the current source anew on each call. The key is what loading and deleting need, the path
// is what overwriting needs; they are equal only for recordings. `sorted` has no effect on
// campaign-map saves, which keep the order the application gives.
std::vector<LoadSaveForm::Entry> LoadSaveForm::List(bool sorted) const
{
    std::vector<Entry> entries;
    if (m_kind == Kind_Recorded) {
        std::vector<RecordedGameEntry> recordings;
        ListRecordedGames(recordings);
        if (sorted) SortRecordedGames(recordings);
        for (RecordedGameEntry& recording : recordings)
            entries.push_back({recording.path, std::move(recording.gameName), recording.path});
        return entries;
    }
    // Tested after the recordings, so a running campaign map changes the source of the other two
    // kinds only.
    if (m_campaignMap) {
        ApplicationServices* app = ApplicationServices::Instance();
        if (app == nullptr) return entries;
        SaveGameList saves;
        app->ListSinglePlayerSaves(saves);
        for (SaveGameEntry& save : saves) {
            std::string path = std::string(kSinglePlayerFolder) + save.fileName;
            entries.push_back({save.fileName, std::move(save.displayName), std::move(path)});
        }
        return entries;
    }
    std::vector<ScenarioInfo> saves;
    GetWorldManager().ListSavedGames(LoadSaveFolderOf(m_kind), saves, 0, false);
    if (sorted) WorldManager::SortByFileTime(saves);
    for (const ScenarioInfo& save : saves) {
        // A save without a name still gets a row, with empty text; building a string from the null
        // pointer would be undefined.
        const char16_t* name = save.GetName();
        entries.push_back({save.GetFileName(), name ? std::u16string(name) : std::u16string(), save.GetPath()});
    }
    return entries;
}

void LoadSaveForm::Fill(int32_t mode, int32_t kind, bool campaignMap)
{
    m_mode = mode;
    m_kind = kind;
    m_campaignMap = campaignMap;
    // A failure still waiting from before this refill is forgotten, so it is not told over the new
    // list.
    m_pendingFailure = 0;
    UpdateWidgets();
    m_name.SetText(std::u16string());
    m_games.DeleteAllItems();
    m_keys.clear();
    // Rows and keys are added in step: row 2 of the box has its key in m_keys[2]. The key is
    // handed to AddItem before it is moved away, so these two steps must keep their order.
    for (Entry& entry : List(true)) {
        m_games.AddItem(entry.key.c_str(), entry.text, 0, false);
        m_keys.push_back(std::move(entry.key));
    }
}

void LoadSaveForm::UpdateWidgets()
{
    const bool load = m_mode == Mode_Load;
    const bool save = m_mode == Mode_Save;
    const bool recorded = m_kind == Kind_Recorded;
    const bool singlePlayer = m_kind == Kind_Campaign || m_campaignMap;
    // While a campaign map runs, Kind_Skirmish shows the single-player groups instead, matching
    // the saves List then reads.
    const bool skirmish = m_kind == Kind_Skirmish && !m_campaignMap;
    m_grpSaveRecorded.SetVisible(save && recorded);
    m_grpLoadRecorded.SetVisible(load && recorded);
    m_grpSaveSP.SetVisible(save && singlePlayer);
    m_grpLoadSP.SetVisible(load && singlePlayer);
    m_grpSaveSkirmish.SetVisible(save && skirmish);
    m_grpLoadSkirmish.SetVisible(load && skirmish);
    m_load.SetVisible(load);
    m_grpLoad.SetVisible(load);
    m_save.SetVisible(save);
    m_grpSave.SetVisible(save);
    // The radio buttons switch between skirmish saves and recordings, so they show only for
    // loading, and neither for Kind_Campaign nor during a campaign map.
    const bool radios = load && m_kind != Kind_Campaign && !m_campaignMap;
    m_radioSkirmish.SetVisible(radios);
    m_radioRecorded.SetVisible(radios);
    m_radioSkirmish.SetChecked(radios && m_kind == Kind_Skirmish);
    m_radioRecorded.SetChecked(radios && m_kind == Kind_Recorded);
    // OnActivate relies on this: the name field takes the keyboard only when saving.
    m_name.SetEnabled(save);
}

void LoadSaveForm::OnLoad()
{
    const int32_t selected = m_games.GetSelectedIndex();
    // A negative index means no row is chosen; the upper check keeps the lookup inside m_keys.
    if (selected < 0 || static_cast<size_t>(selected) >= m_keys.size()) return;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    const std::string& key = m_keys[static_cast<size_t>(selected)];
    if (m_kind == Kind_Recorded) {
        // A recording that cannot be read is not played: nothing happens.
        app->RequestPlayback(key.c_str());
    } else if (m_campaignMap) {
        app->LoadSinglePlayerSave(key.c_str());
    } else {
        // The row keeps only the file name, so the folder is worked out again from the kind.
        app->RequestLoadGame(GetWorldManager().BuildScenarioInfo(key.c_str(), LoadSaveFolderOf(m_kind)));
    }
}

bool LoadSaveForm::FindExisting(const std::u16string& name, std::string& path) const
{
    // Searches the source itself rather than the rows on show, so saves made or removed since the
    // last Fill count. If two entries share a name, the first in unsorted order is taken.
    for (Entry& entry : List(false)) {
        // Exact: names differing in letter case are different saves.
        if (entry.text == name) {
            path = std::move(entry.path);
            return true;
        }
    }
    // Without a match `path` is left untouched.
    return false;
}

void LoadSaveForm::AskAndThen(uint32_t title, uint32_t text, std::function<void(int32_t)> answer)
{
    UIMessageBox* box = GetMessageBox();
    // With no box to ask with, the answer is never called, so nothing is overwritten or deleted
    // unasked.
    if (box == nullptr) return;
    box->Hide();
    box->SetTitle(Localizer::GetString(title).text);
    box->SetMessage(Localizer::GetString(text).text);
    box->Show(std::move(answer), UIMessageBox::Button_Yes | UIMessageBox::Button_No);
}

void LoadSaveForm::OnSave()
{
    const std::u16string name = m_name.GetText();
    if (name.empty()) return;
    std::string existing;
    if (FindExisting(name, existing)) {
        // Only the answer is passed on; DoSave reads the name field again and looks up the entry
        // again.
        AskAndThen(kOverwriteTitle, kOverwriteText, [this](int32_t answer) { DoSave(answer, true); });
        return;
    }
    // A new name needs no question and takes the same road as a Yes.
    DoSave(UIMessageBox::Result_Yes, false);
}

void LoadSaveForm::DoSave(int32_t answer, bool overwrite)
{
    if (answer != UIMessageBox::Result_Yes) return;
    const std::u16string name = m_name.GetText();
    const std::string title = Win::Utf16ToUtf8(name);
    std::string existing;
    // The entry may have gone while the question was open; then nothing is written.
    if (overwrite && !FindExisting(name, existing)) {
        dbTracef("FE -- Error overwriting %s", title.c_str());
        return;
    }
    ApplicationServices* app = ApplicationServices::Instance();
    // Zeroed, so the callback gets an empty path rather than stray bytes if the application writes
    // none.
    char out[kLoadSavePathSize] = {};
    // The application writes the new file completely before the one it
    // replaces goes: a failure keeps the old save or recording.
    if (m_kind == Kind_Recorded) {
        // A recording to be replaced is named by its full path; null means there is nothing to
        // replace.
        if (app == nullptr || !app->SaveLastRecording(name.c_str(), overwrite ? existing.c_str() : nullptr, out)) {
            TellFailure(kRecordingFailedText, overwrite);
            dbTracef("FE -- Error saving recorded game %s", title.c_str());
            return;
        }
    } else {
        // Saved games are replaced by file name alone, so the folder is cut off. `previous` points
        // into this string, which must therefore live until the save call is done.
        const std::string fileName = overwrite ? LoadSaveFileNameOf(existing) : std::string();
        const char* previous = overwrite ? fileName.c_str() : nullptr;
        bool saved = false;
        if (app != nullptr) {
            saved = m_campaignMap ? app->SaveSinglePlayerGame(name.c_str(), previous, out, sizeof out)
                                  : app->SaveGame(name.c_str(), previous, out, sizeof out);
        }
        // A missing application counts as a failed save, so the player is told in that case too.
        if (!saved) {
            TellFailure(kSaveFailedText, overwrite);
            dbTracef("FE -- Error saving %s", title.c_str());
            return;
        }
    }
    if (m_saved) {
        // The callback may close (or even reopen) the popup: call a copy.
        const SavedCallback saved = m_saved;
        saved(m_kind, std::string(out));
    }
}

void LoadSaveForm::TellFailure(uint32_t text, bool fromQuestion)
{
    // DoSave passes its `overwrite` here, because only an overwrite comes from the question box.
    if (fromQuestion) {
        m_pendingFailure = text;
        return;
    }
    ShowMessageBoxLoc(kSaveFailedTitle, text, UIMessageBox::Button_Ok);
}

void LoadSaveForm::OnUpdate()
{
    if (m_pendingFailure == 0) return;
    const uint32_t text = m_pendingFailure;
    // Cleared before the message is shown, so one failure is told once and not on each frame.
    m_pendingFailure = 0;
    ShowMessageBoxLoc(kSaveFailedTitle, text, UIMessageBox::Button_Ok);
}

void LoadSaveForm::OnDelete()
{
    const int32_t selected = m_games.GetSelectedIndex();
    if (selected < 0 || static_cast<size_t>(selected) >= m_keys.size()) return;
    AskAndThen(kDeleteTitle, kDeleteText, [this, selected](int32_t answer) { OnDeleteAnswer(answer, selected); });
}

void LoadSaveForm::OnDeleteAnswer(int32_t answer, int32_t index)
{
    if (answer != UIMessageBox::Result_Yes) return;
    // The list may have been refilled since the question was asked, so the row is checked again.
    if (index < 0 || static_cast<size_t>(index) >= m_keys.size()) return;
    const std::string key = m_keys[static_cast<size_t>(index)];
    bool deleted = false;
    if (m_kind == Kind_Recorded) {
        // A recording's key is its full path, so the file can be removed directly.
        deleted = FilePath::RemoveFile(key.c_str());
    } else if (m_campaignMap) {
        ApplicationServices* app = ApplicationServices::Instance();
        deleted = app != nullptr && app->DeleteSinglePlayerSave(key.c_str());
    } else {
        deleted = GetWorldManager().DeleteSavedGame(
            GetWorldManager().BuildScenarioInfo(key.c_str(), LoadSaveFolderOf(m_kind)));
    }
    if (!deleted) {
        dbTracef(m_kind == Kind_Recorded ? "FE -- Error deleting recorded game %s"
                                         : "FE -- Error deleting saved file %s",
                 key.c_str());
        return;
    }
    // Reads the source again instead of taking out one row, which keeps the rows and m_keys in
    // step. It also empties the name field.
    Fill(m_mode, m_kind, m_campaignMap);
    // The row above the deleted one is chosen: deleting row 3 selects row 2. After deleting row 0
    // nothing is selected here.
    if (index > 0) m_games.SelectItem(index - 1);
}

void LoadSaveForm::OnSelChanged(int32_t index)
{
    // Losing the selection keeps the typed name.
    if (index == UI::TextListBox::LBI_Null) return;
    m_name.SetText(m_games.GetItemText(index));
}

void LoadSaveForm::OnItemActivated(int32_t index)
{
    if (index != UI::TextListBox::LBI_Null) {
        // OnLoad reads the selection and OnSave reads the name field, so both are set before
        // either runs.
        m_games.SelectItem(index);
        m_name.SetText(m_games.GetItemText(index));
    }
    if (m_mode == Mode_Load) {
        OnLoad();
    } else {
        OnSave();
    }
}

void LoadSaveForm::OnEditComplete(bool cancelled, const std::u16string& text)
{
    // The text is only tested for being empty: OnSave reads the field itself, and OnLoad goes by
    // the selected row.
    if (cancelled || text.empty()) return;
    if (m_mode == Mode_Load) {
        OnLoad();
    } else {
        OnSave();
    }
}

void LoadSaveForm::OnRadioClicked(int32_t kind, bool checked)
{
    // The button that loses its check is ignored, so a switch refills the list once. The mode can
    // be fixed because the radio buttons show only for loading.
    if (checked) Fill(Mode_Load, kind, LoadSaveCampaignMapRunning());
}

void LoadSaveForm::OnActivate(bool active)
{
    if (active && m_name.GetEnabled()) m_name.StartCapturing();
}

bool LoadSaveForm::OnInput(const Plat::InputEvent& event)
{
    // Only the press of Escape is used, and it does the same as Cancel; other events are reported
    // as not handled.
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
    return true;
}

namespace {

// Fits the form to the in-game screen's interface. The list number is passed on as the kind, so 0
// is Kind_Campaign and 1 is Kind_Skirmish.
class InGameLoadSavePopup final : public GameUILoadSavePopup {
public:
    void ShowLoad(int32_t list) override { m_form.ShowLoad(list); }
    void ShowSave(int32_t list, std::function<void()> closed) override
    {
        // `closed` runs only after a successful save; cancelling or a failure does not call it.
        // The kind and path are dropped because the interface has no place for them.
        m_form.ShowSave(list, [closed = std::move(closed)](int32_t, const std::string&) {
            if (closed) closed();
        });
    }

private:
    LoadSaveForm m_form;
};

} // namespace

std::unique_ptr<GameUILoadSavePopup> MakeInGameLoadSavePopup()
{
    return std::make_unique<InGameLoadSavePopup>();
}

void ShowFrontEndLoadPopup(int32_t kind)
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    auto* popup = frontEnd != nullptr ? frontEnd->GetFormAs<LoadSaveForm>() : nullptr;
    if (popup != nullptr) popup->ShowLoad(kind);
}
