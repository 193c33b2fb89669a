/*
 * Fills the mod list and turns a chosen row into a request to restart. OnCreate wires the widgets;
 * each activation runs Refresh, which rebuilds the list box and m_names together so that a row
 * index means the same mod in both. An activated item and the activate button meet in Choose,
 * which looks the row up in m_names, ignores the running mod and asks through the message box. The
 * restart is requested from the answer's callback.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/ModMenuForm.h"

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Engine/Loc/Localizer.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "math/StringHash.h"

namespace {

constexpr uint32_t kChangeModTitle = 23133;
constexpr uint32_t kChangeModMessage = 23121;

} // namespace

ModMenuForm::ModMenuForm() = default;

ModMenuForm::~ModMenuForm()
{
    UnbindAndUnloadScreen(kScreenName);
}

void ModMenuForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_mods.Bind(screen, "lstBoxMods");
    m_activate.Bind(screen, "btnActivate");
    m_back.Bind(screen, "btnBack");
    m_logo.Bind(screen, "artLogo");
    m_mods.BindListBoxItemActivated([this](int32_t index) { Choose(index); });
    m_activate.BindButtonClicked([this](const std::string&) { Choose(m_mods.GetSelectedIndex()); });
    m_back.BindButtonClicked([](const std::string&) { Close(); });
    SetModTitleArt(m_logo);
    screen->BindActivate([this](UI::Screen*, bool active) {
        if (active) Refresh();
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

void ModMenuForm::Refresh()
{
    UpdateFrontEndSceneRace();
    m_mods.DeleteAllItems();
    m_names.clear();
    ModInterface* mods = ModInterface::Instance();
    if (mods == nullptr) return;
    for (const ModInfo& mod : mods->GetModList()) {
        // A skipped mod gets neither a row nor a name: if the second of three mods is not
        // selectable, row 1 is the third mod in both lists.
        if (!mod.IsSelectable()) continue;
        m_mods.AddItem(mod.Name, mod.UIName, 0, false);
        m_names.emplace_back(mod.Name);
    }
    if (const ModInfo* current = mods->GetCurrentModInfo()) {
        const int32_t row = m_mods.FindItem(current->Name);
        if (row != UI::TextListBox::LBI_Null) m_mods.SelectItem(row);
    }
}

void ModMenuForm::Choose(int32_t index)
{
    // The negative test comes before the cast to size_t, which would turn -1 into a huge number.
    // With an empty list, index 0 is refused too.
    if (index < 0 || static_cast<size_t>(index) >= m_names.size()) return;
    // Copied because the answer comes later, when a Refresh may have cleared m_names. The callback
    // captures this string and not the form.
    const std::string name = m_names[static_cast<size_t>(index)];
    ModInterface* mods = ModInterface::Instance();
    const ModInfo* current = mods != nullptr ? mods->GetCurrentModInfo() : nullptr;
    if (current != nullptr && StrEqualsNoCase(name.c_str(), current->Name)) return;
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return; // no question, no restart
    box->SetTitle(Localizer::GetString(kChangeModTitle).text);
    box->SetMessageLoc(kChangeModMessage);
    box->Show(
        [name](int32_t result) {
            if (result != UIMessageBox::Result_Yes) return;
            if (ApplicationServices* app = ApplicationServices::Instance()) app->RestartWithMod(name.c_str());
        },
        UIMessageBox::Button_Yes | UIMessageBox::Button_No);
}

void ModMenuForm::Close()
{
    DeactivateScreenByName(kScreenName);
}

bool ModMenuForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    Close();
    return true;
}
