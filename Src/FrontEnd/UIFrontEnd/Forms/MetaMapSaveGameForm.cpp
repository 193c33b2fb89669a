/*
 * Runs one dialog in two modes, saving and loading, over the application's list of single-player
 * saves. The show functions hand mode and completion to Setup before they activate the screen,
 * because the activation already reads the mode. From there the movie sets the pace: its events
 * fill the list and raise a ready flag for each button, and OnUpdate sends states only to buttons
 * whose flag is up. An outcome goes through Close, which records it and starts the exit animation;
 * OnExitEnd then takes the screen down and reports it.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSaveGameForm.h"

#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/GameObj/ApplicationServices.h"

namespace {

constexpr const char* kSaveMainMenuScreen = "MetaMapMainMenu";
// The longest path the application writes back for a save.
constexpr size_t kCampaignSavePathSize = 260;

} // namespace

// Nothing is cached here: each call asks the application again, so OnSave compares against the
// saves as they are at that moment and not against the rows on screen.
std::vector<SaveGameEntry> ListCampaignMapSaves()
{
    SaveGameList saves;
    if (ApplicationServices* app = ApplicationServices::Instance()) app->ListSinglePlayerSaves(saves);
    return saves;
}

MetaMapLoadSave::~MetaMapLoadSave()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapLoadSave::OnCreate(UI::Screen* screen)
{
    m_name.Bind(screen, "txtSaveGameName");
    m_name.SetMaxCharacters(kMaxNameCharacters);
    m_swf.Bind(screen, "Swf");
    m_saves.Bind(screen, "lstSaveGames");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
    // Finishing the text entry stores nothing; a save starts from the Save button.
    m_name.BindEditTextComplete([](bool, const std::u16string&) {});
    m_swf.BindButtonClicked("Cancel", [this](const std::string&) { OnCancel(); });
    m_swf.BindButtonClicked("Load", [this](const std::string&) { OnLoad(); });
    m_swf.BindButtonClicked("Save", [this](const std::string&) { OnSave(); });
    m_swf.BindButtonClicked("Delete", [this](const std::string&) { OnDelete(); });
    m_saves.BindListBoxSelChanged([this](int32_t index) { CopySelectionToName(index); });
    // Activating a row does the same as selecting it: the name is copied, and loading still takes
    // the Load button.
    m_saves.BindListBoxItemActivated([this](int32_t index) { CopySelectionToName(index); });
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { OnExitEnd(); });
    m_swf.BindEvent("OnButtonLoadEnterEnd", [this](const std::string&) { m_loadReady = true; });
    m_swf.BindEvent("OnButtonSaveEnterEnd", [this](const std::string&) { m_saveReady = true; });
    m_swf.BindEvent("OnButtonDeleteEnterEnd", [this](const std::string&) { m_deleteReady = true; });
    m_swf.BindEvent("OnTextPanelEnterEnd", [this](const std::string&) { OnTextPanelEntered(); });
}

void MetaMapLoadSave::Setup(bool loadMode, Completion completion)
{
    m_loadMode = loadMode;
    m_completion = std::move(completion);
}

// Leaving drops the mode back to saving, so each load showing needs its own Setup. Entering
// empties the dialog and lowers the ready flags; the rows come later, once the text panel has
// finished its animation.
void MetaMapLoadSave::OnActivate(bool active)
{
    if (!active) {
        m_loadMode = false;
        return;
    }
    m_swf.Invoke(m_loadMode ? "_root.SetLoad" : "_root.SetSave", "");
    m_name.SetText(u"");
    m_name.SetVisible(false);
    m_saves.DeleteAllItems();
    m_swf.Invoke("_root.OnScreenEnter", "");
    m_loadReady = false;
    m_saveReady = false;
    m_deleteReady = false;
    m_done = false;
}

// Clears first, so a repeated event does not list the saves twice. Each row carries the file name
// as its item name and the display name as its text: loading and deleting use the former, the name
// field the latter.
void MetaMapLoadSave::OnTextPanelEntered()
{
    m_saves.DeleteAllItems();
    for (const SaveGameEntry& save : ListCampaignMapSaves())
        m_saves.AddItem(save.fileName.c_str(), save.displayName, 0, true);
    if (!m_loadMode) {
        m_name.SetVisible(true);
        m_name.StartCapturing();
    }
}

void MetaMapLoadSave::SendDeleteState()
{
    const bool selected = m_saves.GetSelectedIndex() != UI::TextListBox::LBI_Null;
    m_swf.Invoke(selected ? "_root.SetButtonDeleteEnabled" : "_root.SetButtonDeleteDisabled", "");
}

void MetaMapLoadSave::OnUpdate()
{
    const bool selected = m_saves.GetSelectedIndex() != UI::TextListBox::LBI_Null;
    if (m_deleteReady) SendDeleteState();
    if (m_saveReady) {
        // Load mode hides Save whatever the field holds; in save mode an empty field gives
        // Disabled and a field holding "a" gives Enabled.
        const char* command = m_loadMode                 ? "_root.SetButtonSaveHidden"
                              : m_name.GetText().empty() ? "_root.SetButtonSaveDisabled"
                                                         : "_root.SetButtonSaveEnabled";
        m_swf.Invoke(command, "");
    }
    if (m_loadReady) {
        const char* command = !m_loadMode ? "_root.SetButtonLoadHidden"
                              : selected  ? "_root.SetButtonLoadEnabled"
                                          : "_root.SetButtonLoadDisabled";
        m_swf.Invoke(command, "");
    }
}

void MetaMapLoadSave::CopySelectionToName(int32_t index)
{
    // Losing the selection keeps the name typed so far.
    if (index == UI::TextListBox::LBI_Null) return;
    m_name.SetText(m_saves.GetItemText(index));
}

// The outcome must be stored before the animation starts, as OnExitEnd reads it. The rows go at
// once, so anything needed from the selection has to be read before this call.
void MetaMapLoadSave::Close(bool done)
{
    m_done = done;
    m_saves.DeleteAllItems();
    m_name.SetText(u"");
    m_swf.Invoke("_root.OnScreenExit", "");
}

void MetaMapLoadSave::OnCancel()
{
    Close(false);
}

void MetaMapLoadSave::OnLoad()
{
    const int32_t selected = m_saves.GetSelectedIndex();
    if (selected == UI::TextListBox::LBI_Null) return;
    SetScreenCustomDataText(kSaveMainMenuScreen, m_saves.GetItemName(selected).c_str());
    Close(true);
}

// An existing save is one whose display name equals the field exactly, case included. The question
// is answered later, through the callback, and Store then reads the field anew.
void MetaMapLoadSave::OnSave()
{
    const std::u16string name = m_name.GetText();
    if (name.empty()) return;
    bool exists = false;
    for (const SaveGameEntry& save : ListCampaignMapSaves()) exists = exists || save.displayName == name;
    if (!exists) {
        Store(false);
        return;
    }
    const LocString question = Localizer::GetString(kOverwriteQuestion);
    ShowCampaignMessageBox(question.text.c_str(), [this](int32_t answer) {
        if (answer == MetaMapMessageBox::kYes) Store(true);
    });
}

// With replace set, the row bearing the same text supplies the file to replace. If no row matches,
// previous stays empty and the application gets null, as for a new save.
void MetaMapLoadSave::Store(bool replace)
{
    const std::u16string name = m_name.GetText();
    std::string previous;
    if (replace) {
        const int32_t index = m_saves.FindItemText(name);
        if (index != UI::TextListBox::LBI_Null) previous = m_saves.GetItemName(index);
    }
    // The application writes the new save completely before the one it
    // replaces goes, so a failed save leaves the old one as it was.
    char written[kCampaignSavePathSize] = {};
    ApplicationServices* app = ApplicationServices::Instance();
    const bool saved =
        app != nullptr &&
        app->SaveSinglePlayerGame(name.c_str(), previous.empty() ? nullptr : previous.c_str(), written, sizeof written);
    // A missing application counts as a failed save too. Close is not called, so the name and the
    // rows stay for another try.
    if (!saved) {
        dbWarningf(DB_CODE("FEND"), "CAMPAIGN SCREEN -- the campaign could not be saved");
        const LocString failed = Localizer::GetString(kSaveFailed);
        ShowCampaignMessageBox(failed.text.c_str(), nullptr);
        return;
    }
    Close(true);
}

void MetaMapLoadSave::OnDelete()
{
    if (m_saves.GetSelectedIndex() == UI::TextListBox::LBI_Null) return;
    const LocString question = Localizer::GetString(kDeleteQuestion);
    ShowCampaignMessageBox(question.text.c_str(), [this](int32_t answer) {
        if (answer != MetaMapMessageBox::kYes) return;
        // The selection is looked up again because it may have changed or gone while the question
        // was open. The row goes only after the application reports the file deleted, which keeps
        // list and saves in step.
        const int32_t index = m_saves.GetSelectedIndex();
        if (index == UI::TextListBox::LBI_Null) return;
        ApplicationServices* app = ApplicationServices::Instance();
        if (app != nullptr && app->DeleteSinglePlayerSave(m_saves.GetItemName(index).c_str())) {
            m_saves.DeleteItem(index);
        }
        SendDeleteState();
    });
}

void MetaMapLoadSave::OnExitEnd()
{
    const bool done = m_done;
    // A copy: the completion may open this dialog again with another one.
    Completion completion = m_completion;
    // The screen goes down before the completion runs; the other way round, a completion that
    // reopens the dialog would have it closed again.
    DeactivateScreenByName(kScreenName);
    if (completion) completion(done);
}

namespace {

bool ShowCampaignFileScreen(bool loadMode, MetaMapLoadSave::Completion completion)
{
    MetaMapLoadSave* dialog = FindCampaignForm<MetaMapLoadSave>();
    if (dialog == nullptr) {
        if (completion) completion(false);
        return false;
    }
    dialog->Setup(loadMode, std::move(completion));
    ActivateScreenByName(MetaMapLoadSave::kScreenName, 0);
    return true;
}

} // namespace

bool ShowCampaignSaveScreen(MetaMapLoadSave::Completion completion)
{
    return ShowCampaignFileScreen(false, std::move(completion));
}

bool ShowCampaignLoadScreen(MetaMapLoadSave::Completion completion)
{
    return ShowCampaignFileScreen(true, std::move(completion));
}
