/*
 * Lets the player choose, create and delete profiles, with the list as a mirror of the profile
 * manager. OnCreate binds the widgets, and each activation calls Refresh, which rebuilds the rows
 * in the manager's order. Accepting uses the row number directly as the manager's index, so the
 * rows must stay in that order. Creating and deleting change the manager first and then call
 * Refresh to bring the list back in step.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerProfileForm.h"

#include <string>

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Engine/Loc/Localizer.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

// Localised texts of the screen's questions and messages.
constexpr uint32_t kNoProfileTitle = 1685;
constexpr uint32_t kNoProfilesMessage = 1683;
constexpr uint32_t kNoSelectionMessage = 1684;
constexpr uint32_t kCreateFailedMessage = 1686;
constexpr uint32_t kDeleteTitle = 22170;
constexpr uint32_t kDeleteMessage = 22171;

// A string rather than the raw name, so that == in Refresh and OnCreateProfile compares the text.
std::u16string NameOf(const ProfileEntry& entry)
{
    return std::u16string(entry.name);
}

} // namespace

PlayerProfileForm::PlayerProfileForm() = default;

PlayerProfileForm::~PlayerProfileForm()
{
    UnbindAndUnloadScreen(kScreenName);
}

void PlayerProfileForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_profiles.Bind(screen, "listBoxProfiles");
    m_newName.Bind(screen, "editNewProfileName");
    m_accept.Bind(screen, "btnAccept");
    m_delete.Bind(screen, "btnDelete");
    m_create.Bind(screen, "btnCreate");
    m_title.Bind(screen, "titlePlayerProfile");
    // The activated row is ignored here, since OnAccept reads the list's selection itself.
    m_profiles.BindListBoxItemActivated([this](int32_t) { OnAccept(); });
    m_profiles.BindListBoxSelChanged([this](int32_t index) { OnSelChanged(index); });
    m_accept.BindButtonClicked([this](const std::string&) { OnAccept(); });
    m_delete.BindButtonClicked([this](const std::string&) { OnDelete(); });
    m_create.BindButtonClicked([this](const std::string&) { OnCreateProfile(); });
    m_newName.BindEditTextComplete([this](bool cancelled, const std::u16string&) { OnEditComplete(cancelled); });
    screen->BindActivate([this](UI::Screen*, bool active) {
        if (active) Refresh();
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_newName.SetMaxCharacters(kMaxNameCharacters);
    {
        // The label is needed just once, to receive its text, so it is a local and not a member.
        UI::TextLabel thought(screen, "txtThoughtQuit");
        SetRandomThoughtText(thought);
    }
}

// Rebuilds the list around a name, not a row number, since rows shift when profiles come and go.
// The name is that of the selected row, else the current profile's, else empty.
void PlayerProfileForm::Refresh()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    std::u16string wanted;
    const int32_t selected = m_profiles.GetSelectedIndex();
    // The selected text has to be read before DeleteAllItems below removes the rows.
    if (selected != UI::TextListBox::LBI_Null) {
        wanted = m_profiles.GetItemText(selected);
    } else if (profiles != nullptr && profiles->GetCurrentProfileName() != nullptr) {
        wanted = profiles->GetCurrentProfileName();
    }
    m_title.SetText(wanted);

    m_profiles.DeleteAllItems();
    const uint32_t count = profiles != nullptr ? profiles->GetProfileCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const std::u16string name = NameOf(profiles->GetProfileEntry(i));
        const std::string key = "profile_" + std::to_string(i);
        const int32_t row = m_profiles.AddItem(key.c_str(), name, 0, false);
        // Exact: two names the manager thinks equal cannot both exist.
        if (!wanted.empty() && name == wanted) m_profiles.SelectItem(row);
    }
    // The wanted name was empty or is no longer listed, so the first row is taken; an empty list
    // keeps no selection.
    if (m_profiles.GetSelectedIndex() == UI::TextListBox::LBI_Null && m_profiles.GetItemCount() > 0) {
        m_profiles.SelectItem(0);
    }
}

void PlayerProfileForm::OnAccept()
{
    const int32_t selected = m_profiles.GetSelectedIndex();
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    // The row is checked against the manager's present count, because the list may be older than
    // the manager's profiles.
    if (selected != UI::TextListBox::LBI_Null && profiles != nullptr &&
        static_cast<uint32_t>(selected) < profiles->GetProfileCount()) {
        profiles->SetCurrentProfile(&profiles->GetProfileEntry(static_cast<uint32_t>(selected)));
        DeactivateAllScreensAndFlush();
        ActivateScreenByName("MainMenu", 0);
        return;
    }
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return;
    box->Hide();
    box->SetTitleLoc(kNoProfileTitle);
    // An empty list and a list without a selection get different messages. The same box appears
    // when there is no profile manager.
    box->SetMessageLoc(m_profiles.GetItemCount() == 0 ? kNoProfilesMessage : kNoSelectionMessage);
    box->ShowButtons(UIMessageBox::Button_Ok);
}

void PlayerProfileForm::OnCreateProfile()
{
    const std::u16string name = m_newName.GetText();
    // The edit box is emptied before any check, so a refused name does not stay in it either.
    m_newName.SetText(std::u16string());
    if (name.empty()) return;
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (profiles == nullptr) return;
    for (uint32_t i = 0; i < profiles->GetProfileCount(); ++i) {
        // An exact duplicate ends here without a message or a rebuild.
        if (NameOf(profiles->GetProfileEntry(i)) == name) return;
    }
    // A name the manager holds equal (another case) shows as no new row. A
    // profile that cannot be made on disk (a read-only or full "Profiles"
    // folder; the manager logs why) is told: the player would otherwise go
    // on to the menus with no profile at all.
    const bool taken = profiles->HasProfileNamed(name.c_str());
    // The taken flag was read before the attempt, since afterwards a new profile would itself
    // count as taken. The message is shown just for a name that was free and still could not be
    // created.
    if (!profiles->CreateProfile(name.c_str()) && !taken) {
        if (UIMessageBox* box = GetMessageBox()) {
            box->Hide();
            box->SetTitleLoc(kNoProfileTitle);
            box->SetMessageLoc(kCreateFailedMessage);
            box->ShowButtons(UIMessageBox::Button_Ok);
        }
    }
    // Dropping the selection makes Refresh look for the current profile's name instead of the row
    // selected until now.
    m_profiles.SelectItem(UI::TextListBox::LBI_Null);
    Refresh();
}

void PlayerProfileForm::OnDelete()
{
    const int32_t selected = m_profiles.GetSelectedIndex();
    if (selected == UI::TextListBox::LBI_Null) return;
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return;
    box->Hide();
    box->SetTitle(Localizer::GetString(kDeleteTitle).text);
    box->SetMessage(Localizer::GetString(kDeleteMessage).text);
    // The row is captured when the question is asked, and OnDeleteAnswer reads the name from that
    // row once the answer arrives.
    box->Show([this, selected](int32_t result) { OnDeleteAnswer(result, selected); },
              UIMessageBox::Button_Yes | UIMessageBox::Button_No);
}

void PlayerProfileForm::OnDeleteAnswer(int32_t result, int32_t index)
{
    if (result != UIMessageBox::Result_Yes) return;
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (profiles == nullptr) return;
    // The name is copied before the list is emptied below, as the row is its source.
    const std::u16string name = m_profiles.GetItemText(index);
    // The row may have gone since the question (an empty name deletes
    // nothing).
    if (!name.empty()) profiles->DeleteProfile(name.c_str());
    m_title.SetText(std::u16string());
    // Emptied before Refresh, which would otherwise take the deleted row's text as the name to
    // select again.
    m_profiles.DeleteAllItems();
    Refresh();
}

void PlayerProfileForm::OnSelChanged(int32_t index)
{
    // A cleared selection leaves the title as it is; Refresh and OnDeleteAnswer set it themselves.
    if (index == UI::TextListBox::LBI_Null) return;
    m_title.SetText(m_profiles.GetItemText(index));
}

void PlayerProfileForm::OnEditComplete(bool cancelled)
{
    // Finishing the edit creates the profile just as the button does, while a cancelled edit
    // creates nothing.
    if (!cancelled) OnCreateProfile();
}

bool PlayerProfileForm::OnInput(const Plat::InputEvent& event)
{
    // Only the press counts; the release of the same key does nothing.
    if (event.kind == Plat::InputEventKind::Press &&
        (event.key == Plat::InputKey::Enter || event.key == Plat::InputKey::Escape)) {
        OnAccept();
    }
    return false;
}
