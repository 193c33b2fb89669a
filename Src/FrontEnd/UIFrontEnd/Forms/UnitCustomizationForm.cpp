/*
 * Runs the army painter, where the player picks an army and a colour scheme, edits colours, badge
 * and banner, and sees them on a preview model. The edits go into m_scheme, a scheme the form
 * owns; m_modified tells that it has unsaved changes and m_previewPending that the preview lags
 * behind it. Open stores a completion and the scheme to begin with, then activates the screen, and
 * Refresh rebuilds the lists and displays from that scheme. Changing army or scheme and leaving
 * ask first when there are unsaved changes. Close hands the resulting scheme to the completion.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"

#include <cwctype>
#include <tuple>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Win/AsciiText.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ArmyPresetColorsForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/UnitCustomizationPreviewWidget.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

constexpr int32_t kPopupActivation = 1;
constexpr uint32_t kTitleText = 23105;
constexpr uint32_t kAbandonText = 23104;
constexpr uint32_t kBlankNameText = 23200;
constexpr uint32_t kNameTakenText = 23203;
constexpr uint32_t kDeleteCustomText = 23126;
constexpr uint32_t kResetPresetText = 23127;
constexpr uint32_t kDeleteCaption = 2504;
constexpr uint32_t kResetCaption = 2503;
constexpr int32_t kButtonsYesNo = UIMessageBox::Button_Yes | UIMessageBox::Button_No;
constexpr const char* kPreferences = "player_preferences";
// Serves two limits: the longest force name accepted, in characters, and the size of the buffer
// the race is read into.
constexpr size_t kPreferenceSize = 256;
constexpr const char* kThumbnailRow = "previewRow";
// One name per column of a thumbnail row. The column count is taken from this array, so seven
// pictures fill rows of three, three and one.
constexpr const char* kThumbnailButtons[] = {"btnThumb01", "btnThumb02", "btnThumb03"};
constexpr size_t kThumbnailColumns = std::size(kThumbnailButtons);
// One step of the preview camera: a sixteenth of a quarter turn.
constexpr float kQuarterTurn = 0.785398163f;
// About 0.0491 for each click or repeat, so sixteen steps add up to 0.785, which is pi/4.
constexpr float kOrbitStep = kQuarterTurn * 0.0625f;

// Null when there is no ModInterface, so callers test the result before they fill a list from it.
TeamColourInterface* TeamColours()
{
    ModInterface* mods = ModInterface::Instance();
    return mods != nullptr ? mods->GetTeamColourInterface() : nullptr;
}

void ShowMessage(uint32_t messageId)
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return;
    // The one message box is shared, so whatever it still shows is hidden before the new text goes
    // in.
    box->Hide();
    box->SetTitleLoc(kTitleText);
    box->SetMessageLoc(messageId);
    box->ShowButtons(UIMessageBox::Button_Ok);
}

// Empty, or blank characters only.
bool IsBlankName(const std::u16string& name)
{
    for (char16_t c : name) {
        if (!std::iswspace(static_cast<wint_t>(c))) return false;
    }
    return true;
}

std::string PicturePath(const std::string& name, bool badge)
{
    // A name that already carries a path alias is used as it stands. Any other becomes a .tga file
    // in the badge or banner folder under DATA.
    if (fs::HasAlias(name.c_str())) return name;
    char path[FilePath::kMaxPath] = {};
    FilePath::MakePath(path, "DATA", badge ? "Art/Badges/" : "Art/Banners/", name.c_str(), ".tga");
    return path;
}

// Ignores case and returns the first match. The -1 for no match is the value ShowBadge, ShowBanner
// and StepIndex take as no picture.
int32_t FindTeamColourImage(const std::vector<UnitCustomizationManager::Insignia>& list, const char* name)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (Win::EqualsNoCase(list[i].name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

std::u16string ProfileForceName()
{
    std::u16string name;
    if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) {
        config->PushTable(kPreferences);
        // A missing name and one over the limit both give an empty string, which PickDefaultScheme
        // reads as no preference. The table is popped in either case, so the config's stack stays
        // balanced.
        if (!LCGetWString(*config, "force_name", name) || name.size() > kPreferenceSize) name.clear();
        config->PopTable();
    }
    return name;
}

std::string ProfileRace()
{
    std::string race;
    if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) {
        config->PushTable(kPreferences);
        char text[kPreferenceSize] = {};
        // Without a profile or a stored race the result stays empty, and FillArmies then goes on
        // to its last fallback.
        if (config->GetString("race", text, sizeof text)) race = text;
        config->PopTable();
    }
    return race;
}

} // namespace

// A popup button's handler with its fixed answer, shared so that it lives
// as long as the form keeps it.
struct UnitCustomizationForm::PopupButtonBinding {
    // Not owned: it is the form that made the binding and keeps it in m_popupBindings.
    UnitCustomizationForm* form;
    void (UnitCustomizationForm::*handler)(bool);
    bool argument;
    void Invoke() const { (form->*handler)(argument); }
};

// Null without a front end; Open turns that into a false result.
UnitCustomizationForm* GetUnitCustomizationForm()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    return frontEnd != nullptr ? frontEnd->GetFormAs<UnitCustomizationForm>() : nullptr;
}

// Binds the widgets, loads the popups, creates the scheme and the preview, and connects the
// handlers last. The main screen has to be loaded already, because it is looked up by name and not
// created here.
UnitCustomizationForm::UnitCustomizationForm() : m_generator(4)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.FindScreen(kScreenName);
    m_new.Bind(screen, "btnNew");
    m_delete.Bind(screen, "btnDelete");
    m_armies.Bind(screen, "comboArmy");
    m_schemes.Bind(screen, "comboScheme");
    static constexpr const char* kSlotNames[kSlotCount] = {"btnColor1", "btnColor2", "btnColor3", "btnColor4",
                                                           "btnColor5"};
    for (int32_t i = 0; i < kSlotCount; ++i) m_slots[i].Bind(screen, kSlotNames[i]);
    m_randomize.Bind(screen, "btnRandomize");
    m_red.Bind(screen, "editRed");
    m_redUp.Bind(screen, "btnRedUp");
    m_redDown.Bind(screen, "btnRedDown");
    m_green.Bind(screen, "editGreen");
    m_greenUp.Bind(screen, "btnGreenUp");
    m_greenDown.Bind(screen, "btnGreenDown");
    m_blue.Bind(screen, "editBlue");
    m_blueUp.Bind(screen, "btnBlueUp");
    m_blueDown.Bind(screen, "btnBlueDown");
    m_spectrumCursor.Bind(screen, "cursorColorSpectrum");
    m_valueCursor.Bind(screen, "cursorColorValue");
    m_hueText.Bind(screen, "lblH");
    m_saturationText.Bind(screen, "lblS");
    m_valueText.Bind(screen, "lblV");
    m_spectrum.Bind(screen, "CustomColourSpectrum");
    m_valueBar.Bind(screen, "CustomColourValue");
    static constexpr const char* kOrbitNames[] = {"btnOrbitUp", "btnOrbitDown", "btnOrbitLeft", "btnOrbitRight"};
    for (int32_t i = 0; i < 4; ++i) m_orbit[i].Bind(screen, kOrbitNames[i]);
    m_presetColours.Bind(screen, "btnPresetColors");
    m_forceName.Bind(screen, "lblForceName");
    m_badgeDisplay.Bind(screen, "labelBadgeDisplay");
    m_badgeLast.Bind(screen, "btnBadgeLast");
    m_badgeNext.Bind(screen, "btnBadgeNext");
    m_badgeLoad.Bind(screen, "btnBadgeLoad");
    m_bannerDisplay.Bind(screen, "labelBannerDisplay");
    m_bannerColour.Bind(screen, "labelBannerColor");
    m_bannerLast.Bind(screen, "btnBannerLast");
    m_bannerNext.Bind(screen, "btnBannerNext");
    m_bannerLoad.Bind(screen, "btnBannerLoad");
    m_pattern.Bind(screen, "comboPattern");
    m_save.Bind(screen, "btnSave");
    m_cancel.Bind(screen, "btnCancel");
    m_previewModels.Bind(screen, "comboPreview");
    m_previewApply.Bind(screen, "btnPreviewApply");
    m_autoApply.Bind(screen, "btnAutoApply");
    m_thumbnailList.Bind(screen, "lstBoxPreview");
    m_thumbnailsOk.Bind(screen, "btnOkPreview");

    // The popups must be loaded before BindHandlers, which looks up their screens to bind the
    // buttons on them.
    for (const char* popup : {kSaveScreen, kNewScreen, kDeleteScreen, kBackScreen}) LoadOrCreateScreen(popup);
    // An empty scheme to hold until Open or Refresh puts another in its place.
    m_scheme = std::make_unique<TeamColour::UserChoice>();
    m_preview = std::make_unique<UnitCustomizationPreviewWidget>();
    m_preview->BindDisplay(screen, "custPreviewDisplay");
    BindHandlers(screen);
    HideThumbnails();
    if (screen != nullptr) {
        screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { OnUpdate(dt); });
        screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
        screen->BindTopMost([this](UI::Screen*, bool topMost) { m_preview->OnTopMost(topMost); });
    }
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    // The seed mixes the running time with the clock: 100.5 seconds at minute 20, second 30 gives
    // 60300. The cast goes through 64 bits because a product too large for 32 bits would be
    // undefined if converted directly; this way its low 32 bits are kept.
    const double product = static_cast<double>(Plat::Time::GetSeconds()) * now.second * now.minute;
    m_generator.SetSeed(static_cast<uint32_t>(static_cast<int64_t>(product)));
}

UnitCustomizationForm::~UnitCustomizationForm()
{
    // The thumbnail buttons are bound to rows on the screen, so they go before it does.
    DestroyThumbnails();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The handlers capture this form, so they are unbound before the screens are unloaded.
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) screen->UnbindAll();
    for (const char* name : {kSaveScreen, kNewScreen, kDeleteScreen, kBackScreen, kScreenName})
        screens.UnloadScreen(name);
    // Dropped without being called: a form destroyed while open gives its opener no answer.
    m_completion = nullptr;
}

// Lets one handler serve both buttons of a popup: the OK button passes true and the cancel button
// false. The click handler shares ownership of the binding with m_popupBindings, so it stays valid
// as long as either holds it.
void UnitCustomizationForm::BindPopupButton(UI::Button& button, UI::Screen* screen, const char* name,
                                            void (UnitCustomizationForm::*handler)(bool), bool argument)
{
    button.Bind(screen, name);
    auto binding = std::make_shared<PopupButtonBinding>(PopupButtonBinding{this, handler, argument});
    m_popupBindings.push_back(binding);
    button.BindButtonClicked([binding](const std::string&) { binding->Invoke(); });
}

// Connects the widgets to the methods. For colour edits MarkModified is called here in the
// handlers and not in the methods they call, while StepBadge, StepBanner and OnThumbnail mark the
// change themselves.
void UnitCustomizationForm::BindHandlers(UI::Screen* screen)
{
    m_new.BindButtonClicked([this](const std::string&) { OnNew(); });
    m_delete.BindButtonClicked([this](const std::string&) { OnDelete(); });
    m_armies.BindListBoxSelChanged([this](int32_t item) { OnArmySelected(item); });
    m_schemes.BindListBoxSelChanged([this](int32_t item) { OnSchemeSelected(item); });
    for (int32_t i = 0; i < kSlotCount; ++i) {
        m_slots[i].BindRadioButtonClicked([this, i](const std::string&, int32_t, bool checked) {
            // A button that is being turned off is ignored; the one turned on names the new slot.
            if (checked) OnSlotSelected(i);
        });
    }
    m_randomize.BindButtonClicked([this](const std::string&) {
        Randomize();
        if (m_scheme != nullptr) MarkModified();
    });
    const std::pair<Channel, UI::EditText*> boxes[] = {{Red, &m_red}, {Green, &m_green}, {Blue, &m_blue}};
    for (const auto& entry : boxes) {
        const Channel channel = entry.first;
        UI::EditText* box = entry.second;
        box->BindEditTextComplete([this, channel, box](bool cancelled, const std::u16string& text) {
            OnChannelEdited(channel, *box, !cancelled, text);
            MarkModified();
        });
    }
    const std::tuple<Channel, bool, UI::Button*> steps[] = {{Red, true, &m_redUp},     {Red, false, &m_redDown},
                                                            {Green, true, &m_greenUp}, {Green, false, &m_greenDown},
                                                            {Blue, true, &m_blueUp},   {Blue, false, &m_blueDown}};
    for (const auto& entry : steps) {
        const Channel channel = std::get<0>(entry);
        const bool up = std::get<1>(entry);
        UI::Button* button = std::get<2>(entry);
        // Click and repeat share one step, so holding the button down goes on changing the channel
        // by the same amount.
        auto step = [this, channel, up](const std::string&) {
            StepChannel(channel, up);
            MarkModified();
        };
        button->BindButtonClicked(step);
        button->BindButtonRepeat(step);
    }
    m_spectrum.BindInput([this](const Plat::InputEvent& event) {
        const bool used = OnSpectrumInput(event);
        // Input that the spectrum does not use leaves the scheme unmodified; the value bar below
        // follows the same rule.
        if (used) MarkModified();
        return used;
    });
    m_valueBar.BindInput([this](const Plat::InputEvent& event) {
        const bool used = OnValueInput(event);
        if (used) MarkModified();
        return used;
    });
    for (int32_t i = 0; i < 4; ++i) {
        // The index is the direction that OnOrbitButton switches on: 0 up, 1 down, 2 left, 3
        // right. It follows the order of kOrbitNames, so the two must change together.
        m_orbit[i].SetCustomData(i);
        UI::Button* button = &m_orbit[i];
        auto orbit = [this, button](const std::string&) { OnOrbitButton(button->GetCustomData()); };
        m_orbit[i].BindButtonClicked(orbit);
        m_orbit[i].BindButtonRepeat(orbit);
    }
    m_presetColours.BindButtonClicked([this](const std::string&) {
        UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
        auto* picker = frontEnd != nullptr ? frontEnd->GetFormAs<ArmyPresetColorsForm>() : nullptr;
        if (picker != nullptr) {
            // Set at each click, before the picker opens, so that the colour picked there comes to
            // this form.
            picker->SetCallback([this](uint32_t colour) {
                ApplyPresetColour(colour);
                MarkModified();
            });
        }
        ActivateScreenByName(ArmyPresetColorsForm::kScreenName, 0);
    });
    m_badgeLast.BindButtonClicked([this](const std::string&) { StepBadge(false); });
    m_badgeNext.BindButtonClicked([this](const std::string&) { StepBadge(true); });
    m_bannerLast.BindButtonClicked([this](const std::string&) { StepBanner(false); });
    m_bannerNext.BindButtonClicked([this](const std::string&) { StepBanner(true); });
    m_badgeLoad.BindButtonClicked([this](const std::string&) { ShowBadgeThumbnails(); });
    m_bannerLoad.BindButtonClicked([this](const std::string&) { ShowBannerThumbnails(); });
    m_thumbnailsOk.BindButtonClicked([this](const std::string&) { HideThumbnails(); });
    m_save.BindButtonClicked([this](const std::string&) { OnSave(); });
    m_cancel.BindButtonClicked([this](const std::string&) { Back(); });
    m_previewModels.BindListBoxSelChanged([this](int32_t item) { OnPreviewModelSelected(item); });
    m_previewApply.BindButtonClicked([this](const std::string&) { ApplyToPreview(true); });
    m_autoApply.BindCheckButtonClicked([this](const std::string&, bool checked) {
        // Applied at once when switched on, because changes made while it was off were not marked
        // as pending.
        if (checked) ApplyToPreview(true);
    });

    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* newScreen = screens.FindScreen(kNewScreen);
    UI::Screen* deleteScreen = screens.FindScreen(kDeleteScreen);
    UI::Screen* backScreen = screens.FindScreen(kBackScreen);
    UI::Screen* saveScreen = screens.FindScreen(kSaveScreen);
    m_newName.Bind(newScreen, "editForceName");
    // One character less than the name's size, which leaves room for a terminator.
    m_newName.SetMaxCharacters(TeamColour::UnitCustomization::kForceNameSize - 1);
    // Finishing the text entry does nothing by itself; OnNewConfirmed reads the name when OK is
    // pressed.
    m_newName.BindEditTextComplete([](bool, const std::u16string&) {});
    BindPopupButton(m_newOk, newScreen, "btnOK", &UnitCustomizationForm::OnNewConfirmed, true);
    BindPopupButton(m_newCancel, newScreen, "btnCancel", &UnitCustomizationForm::OnNewConfirmed, false);
    BindPopupButton(m_deleteOk, deleteScreen, "btnOK", &UnitCustomizationForm::OnDeleteConfirmed, true);
    BindPopupButton(m_deleteCancel, deleteScreen, "btnCancel", &UnitCustomizationForm::OnDeleteConfirmed, false);
    m_deleteText.Bind(deleteScreen, "lblDelete");
    BindPopupButton(m_backYes, backScreen, "btnYes", &UnitCustomizationForm::OnBackConfirmed, true);
    BindPopupButton(m_backNo, backScreen, "btnNo", &UnitCustomizationForm::OnBackConfirmed, false);
    m_saveOk.Bind(saveScreen, "btnOK");
    m_saveOk.BindButtonClicked([](const std::string&) { UI::ScreenManager::i().DeactivateScreen(kSaveScreen); });
    m_savedName.Bind(saveScreen, "lblSavedName");

    m_autoApply.SetChecked(true);
    // The pattern list gets a single entry and is disabled, so it shows a value but offers no
    // choice.
    m_pattern.DeleteAllItems();
    m_pattern.AddItem("dummy", u"Default", UI::TextListBox::NULLITEMDATA, false);
    m_pattern.SelectItem(0);
    m_pattern.SetEnabled(false);
    m_pattern.BindListBoxSelChanged([](int32_t) {});
    m_preview->BindHandlers();
    (void)screen;
}

// Returns false, with the completion neither kept nor called, when the form cannot be reached.
// Otherwise the completion replaces any earlier one and runs from Close.
bool UnitCustomizationForm::Open(const std::u16string& forceName, Completion completion)
{
    UnitCustomizationForm* form = GetUnitCustomizationForm();
    if (form == nullptr) return false;
    form->m_completion = std::move(completion);
    if (UnitCustomizationManager* manager = GetUnitCustomizationManager()) {
        // The scheme is put in place before the screen is activated, because Refresh picks the
        // army and the list row from it. It may be null if the name is unknown; FillSchemes then
        // chooses a default.
        form->ReplaceScheme(manager->GetTeamColourForForce(forceName.c_str()));
    }
    ActivateScreenByName(kScreenName, 0);
    return true;
}

// Takes ownership and destroys the scheme held before, so pointers into that one, such as its
// force name, are dead afterwards. Null is allowed, which is why the other methods test m_scheme.
void UnitCustomizationForm::ReplaceScheme(std::unique_ptr<TeamColour::UserChoice> scheme)
{
    m_scheme = std::move(scheme);
}

void UnitCustomizationForm::MarkModified()
{
    m_modified = true;
    // The preview is not touched here. OnUpdate hands the scheme over once the interval has
    // passed, so a quick run of edits costs few hand-overs.
    if (m_autoApply.GetChecked()) m_previewPending = true;
}

std::string UnitCustomizationForm::ArmyRace() const
{
    // The army list's item names are races and its texts are the display names. The index is
    // m_armyIndex and not the list's selection, because the list already shows the new army while
    // the player is still being asked about unsaved changes.
    return m_armies.GetItemName(m_armyIndex);
}

// --- Activation, refresh and lists -------------------------------------------

void UnitCustomizationForm::OnActivate(bool active)
{
    ModInterface* mods = ModInterface::Instance();
    if (active) {
        // Failure is traced and no more: the screen still opens.
        if (mods == nullptr || !mods->EnableTeamColourInterface()) dbTracef("Unable to enable team colour interface!");
        m_slots[0].SetChecked(true);
        m_modified = false;
        // FillArmies fills the list when it is empty and at no other time, so it is emptied here
        // to be read again at each opening.
        m_armies.DeleteAllItems();
        m_preview->SetupLight();
        Refresh();
        return;
    }
    // Emptied on closing so that the next opening collects the schemes again.
    m_schemes.DeleteAllItems();
    HideThumbnails();
    m_preview->Stop();
    // The counterpart of enabling the interface when the screen opened.
    if (mods != nullptr) mods->ReleaseTeamColourInterface();
}

// Rebuilds the whole screen from m_scheme. The order matters: FillArmies sets m_armyIndex, which
// the schemes and the preview models are listed by, and FillSchemes may replace m_scheme, which
// the labels, pictures and colours below it are read from.
void UnitCustomizationForm::Refresh()
{
    // Stops a nested call, in case filling or selecting in a list leads through a selection
    // handler back here.
    if (m_refreshing) return;
    m_refreshing = true;
    FillArmies();
    FillSchemes();
    m_slots[0].SetChecked(true);
    for (int32_t i = 1; i < kSlotCount; ++i) m_slots[i].SetChecked(false);
    ShowSlotColour(GetCurrentSlot());
    UpdateForceNameLabel();
    LoadBadges();
    LoadBanners();
    FillPreviewModels();
    UpdateSwatches();
    UpdateColourTexts(true);
    // Forced, so the rebuilt screen and the preview agree without waiting for the interval.
    ApplyToPreview(true);
    UpdateDeleteButton();
    m_refreshing = false;
}

// Chooses the army in steps: the scheme's race, or the present selection when there is no scheme;
// then the race in the profile; then the last army in the list.
void UnitCustomizationForm::FillArmies()
{
    if (m_armies.GetItemCount() == 0) {
        if (TeamColourInterface* colours = TeamColours()) {
            for (int32_t i = 0; i < colours->GetArmyCount(); ++i) {
                LocString display;
                colours->GetArmyDisplayName(display, i);
                m_armies.AddItem(colours->GetArmyRace(i), display.text, UI::TextListBox::NULLITEMDATA, false);
            }
        }
    }
    int32_t index = UI::TextListBox::LBI_Null;
    if (m_scheme != nullptr) {
        index = m_armies.FindItem(m_scheme->GetLocalInfo().GetAssociatedRace());
    } else {
        index = m_armies.GetSelectedIndex();
    }
    if (index == UI::TextListBox::LBI_Null) {
        const std::string race = ProfileRace();
        if (!race.empty()) index = m_armies.FindItem(race.c_str());
    }
    // With five armies this gives index 4. With none it gives -1, which the next line turns into
    // LBI_Null.
    if (index == UI::TextListBox::LBI_Null) index = m_armies.GetItemCount() - 1;
    m_armyIndex = index < 0 ? UI::TextListBox::LBI_Null : index;
    m_armies.SelectItem(m_armyIndex);
}

// Selects the row of the scheme in hand, or else a default scheme, or else starts a blank one. The
// list is collected when empty, so callers that need it read again, such as ChangeArmy and
// CreateNamedScheme, empty it first.
void UnitCustomizationForm::FillSchemes()
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (m_schemes.GetItemCount() == 0 && manager != nullptr) {
        std::vector<UnitCustomizationManager::Scheme> list;
        const std::string race = ArmyRace();
        manager->CollectSchemesForRace(list, race.c_str(), true, true);
        for (const auto& entry : list) m_schemes.AddItem("", entry.forceName, UI::TextListBox::NULLITEMDATA, false);
    }
    int32_t position = UI::TextListBox::LBI_Null;
    if (m_scheme != nullptr) position = m_schemes.FindItemText(m_scheme->GetUnitCustomization().GetForceName());
    // The index returned counts in a list collected with the same race and flags as the one above,
    // so it fits the rows of m_schemes.
    if (position == UI::TextListBox::LBI_Null) position = PickDefaultScheme();
    // The position stays LBI_Null here, so a blank scheme has no row selected and
    // UpdateForceNameLabel shows the scheme's own name instead.
    if (position == UI::TextListBox::LBI_Null) StartBlankScheme();
    m_schemes.SelectItem(position);
}

void UnitCustomizationForm::HandOverIfDue()
{
    if (m_scheme == nullptr) return;
    const float now = Plat::Time::GetSeconds();
    // Too early: m_previewPending is left as it is, so a pending change is tried again at the next
    // update and not lost.
    if (now - m_lastPreviewTime <= kPreviewInterval) return;
    m_preview->SetCustomization(m_scheme->GetUnitCustomization());
    m_lastPreviewTime = now;
    m_previewPending = false;
}

// Loads a scheme for the current army into m_scheme and returns its place in the list. LBI_Null
// means that there was none to load, and m_scheme is then unchanged.
int32_t UnitCustomizationForm::PickDefaultScheme()
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    const std::string race = ArmyRace();
    if (manager == nullptr || race.empty()) return UI::TextListBox::LBI_Null;
    std::vector<UnitCustomizationManager::Scheme> list;
    manager->CollectSchemesForRace(list, race.c_str(), true, true);
    if (list.empty()) return UI::TextListBox::LBI_Null;
    const std::u16string wanted = ProfileForceName();
    int32_t taken = UI::TextListBox::LBI_Null;
    // Goes through the list and takes the first scheme that loads, either of the wanted name or of
    // any name. With A, B and C listed and B in the profile, the first pass takes B, index 1; if B
    // cannot be loaded, the second pass starts again from A.
    auto take = [&](bool byName) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (byName && !Localizer::CompareEqual(list[i].forceName, wanted)) continue;
            std::unique_ptr<TeamColour::UserChoice> scheme = manager->GetTeamColourForForce(list[i].forceName.c_str());
            if (scheme == nullptr) continue;
            ReplaceScheme(std::move(scheme));
            taken = static_cast<int32_t>(i);
            return;
        }
    };
    if (!wanted.empty()) take(true);
    if (taken == UI::TextListBox::LBI_Null) take(false);
    if (taken == UI::TextListBox::LBI_Null) return taken;
    // A scheme was taken, so m_scheme is not null from here on. It gets the current army's race
    // because FillArmies selects the army by the race in the scheme.
    m_scheme->GetLocalInfo().SetAssociatedRace(race.c_str());
    UpdateColourCursors();
    UpdateColourTexts(true);
    UpdateSwatches();
    HandOverIfDue();
    return taken;
}

void UnitCustomizationForm::StartBlankScheme()
{
    auto scheme = std::make_unique<TeamColour::UserChoice>();
    scheme->GetLocalInfo().SetAssociatedRace(ArmyRace().c_str());
    // The picture shown last is carried into the blank scheme. LoadBadges reads the name back from
    // the scheme later in Refresh, and without this it would find none and clear the badge. An
    // index outside the list, such as -1, leaves the name unset.
    if (m_badgeIndex >= 0 && static_cast<size_t>(m_badgeIndex) < m_badges.size())
        scheme->GetLocalInfo().SetBadgeName(m_badges[static_cast<size_t>(m_badgeIndex)].name.c_str());
    if (m_bannerIndex >= 0 && static_cast<size_t>(m_bannerIndex) < m_banners.size())
        scheme->GetLocalInfo().SetBannerName(m_banners[static_cast<size_t>(m_bannerIndex)].name.c_str());
    ReplaceScheme(std::move(scheme));
    UpdateColourCursors();
    UpdateColourTexts(true);
    UpdateSwatches();
    HandOverIfDue();
}

// A scheme counts as custom when its name is not among the presets of the current army. The delete
// button and its popup choose between deleting and resetting by this. Without a manager there are
// no presets to compare with, so the answer is true.
bool UnitCustomizationForm::IsCustomScheme() const
{
    const int32_t selected = m_schemes.GetSelectedIndex();
    const std::u16string text = selected != UI::TextListBox::LBI_Null ? m_schemes.GetItemText(selected) : u"";
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (manager == nullptr) return true;
    std::vector<UnitCustomizationManager::Scheme> presets;
    const std::string race = ArmyRace();
    manager->CollectSchemesForRace(presets, race.c_str(), false, true);
    for (const auto& preset : presets) {
        if (Localizer::CompareStrict(preset.forceName, text)) return false;
    }
    return true;
}

void UnitCustomizationForm::UpdateDeleteButton()
{
    m_delete.SetText(Localizer::FormatText(IsCustomScheme() ? kDeleteCaption : kResetCaption));
}

// Prefers the selected row's text and falls back to the scheme's own name when no row is selected.
void UnitCustomizationForm::UpdateForceNameLabel()
{
    const int32_t selected = m_schemes.GetSelectedIndex();
    if (selected == UI::TextListBox::LBI_Null) {
        if (m_scheme != nullptr) m_forceName.SetText(std::u16string(m_scheme->GetUnitCustomization().GetForceName()));
        return;
    }
    m_forceName.SetText(m_schemes.GetItemText(selected));
}

// --- Changing army or scheme -------------------------------------------------

void UnitCustomizationForm::OnArmySelected(int32_t item)
{
    // The army already in use is ignored, which also covers a selection that Refresh or a refused
    // change sets back to m_armyIndex.
    if (item < 0 || item >= m_armies.GetItemCount() || item == m_armyIndex) return;
    if (!m_modified) {
        // With nothing to lose the question is skipped and the change runs as if it had been
        // answered with yes.
        ChangeArmy(UIMessageBox::Result_Yes);
        return;
    }
    AskAbandonChanges([this](int32_t answer) { ChangeArmy(answer); });
}

void UnitCustomizationForm::ChangeArmy(int32_t answer)
{
    if ((answer & UIMessageBox::Result_Yes) != 0) {
        m_modified = false;
        m_armyIndex = m_armies.GetSelectedIndex();
        // The new race goes into the scheme before Refresh, because FillArmies selects by the
        // scheme's race and would otherwise turn the list back to the old army.
        if (m_scheme != nullptr) m_scheme->GetLocalInfo().SetAssociatedRace(ArmyRace().c_str());
        m_schemes.DeleteAllItems();
        Refresh();
    } else {
        // Refused: m_armyIndex still holds the former army, so the list goes back to it.
        m_armies.SelectItem(m_armyIndex);
    }
    UpdateDeleteButton();
}

void UnitCustomizationForm::OnSchemeSelected(int32_t item)
{
    if (item < 0 || item >= m_schemes.GetItemCount()) return;
    if (!m_modified) {
        ChangeScheme(UIMessageBox::Result_Yes);
        return;
    }
    AskAbandonChanges([this](int32_t answer) { ChangeScheme(answer); });
}

void UnitCustomizationForm::ChangeScheme(int32_t answer)
{
    // A copy, because the scheme that owns the name may be replaced further down.
    const std::u16string current = m_scheme != nullptr ? m_scheme->GetUnitCustomization().GetForceName() : u"";
    if ((answer & UIMessageBox::Result_Yes) == 0) {
        // Refused: the selection returns to the scheme being edited. One that has no row, such as
        // a blank scheme, leaves the list as it is.
        const int32_t again = m_schemes.FindItemText(current);
        if (again != UI::TextListBox::LBI_Null) m_schemes.SelectItem(again);
        UpdateDeleteButton();
        return;
    }
    m_modified = false;
    const std::u16string chosen = m_schemes.GetItemText(m_schemes.GetSelectedIndex());
    if (m_scheme != nullptr && Localizer::CompareEqual(chosen, current)) return;
    if (UnitCustomizationManager* manager = GetUnitCustomizationManager())
        ReplaceScheme(manager->GetTeamColourForForce(chosen.c_str()));
    Refresh();
}

void UnitCustomizationForm::AskAbandonChanges(std::function<void(int32_t)> handler)
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) return;
    box->Hide();
    box->SetTitleLoc(kTitleText);
    box->SetMessageLoc(kAbandonText);
    // The handler receives the answer as bits. ChangeArmy and ChangeScheme test the yes bit, so
    // any other answer keeps the edits.
    box->Show(std::move(handler), kButtonsYesNo);
}

// --- New, save, delete ------------------------------------------------------

void UnitCustomizationForm::OnNew()
{
    UI::ScreenManager::i().ActivateScreen(kNewScreen, kPopupActivation);
    // Emptied at each opening so that the name typed last time does not return, and set capturing
    // so that typing can begin at once.
    m_newName.SetText(std::u16string());
    m_newName.StartCapturing();
}

void UnitCustomizationForm::OnDelete()
{
    // One popup serves both cases, so its text is chosen each time it opens.
    m_deleteText.SetText(Localizer::FormatText(IsCustomScheme() ? kDeleteCustomText : kResetPresetText));
    UI::ScreenManager::i().ActivateScreen(kDeleteScreen, kPopupActivation);
}

bool UnitCustomizationForm::SchemeNameExists(const std::u16string& name) const
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (manager == nullptr) return false;
    std::vector<UnitCustomizationManager::Scheme> list;
    // No race is given, unlike in FillSchemes, because schemes are loaded by force name alone and
    // a name used for another army would clash too.
    manager->CollectSchemesForRace(list, nullptr, true, true);
    for (const auto& entry : list) {
        if (Localizer::CompareEqual(entry.forceName, name)) return true;
    }
    return false;
}

void UnitCustomizationForm::OnNewConfirmed(bool ok)
{
    if (ok && SchemeNameExists(m_newName.GetText())) {
        ShowMessage(kNameTakenText);
        // The popup stays open so that another name can be typed. A blank name is different:
        // CreateNamedScheme shows its message and the popup closes below.
        return;
    }
    if (ok) CreateNamedScheme();
    UI::ScreenManager::i().DeactivateScreen(kNewScreen);
}

void UnitCustomizationForm::ShowBlankNameMessage()
{
    ShowMessage(kBlankNameText);
    UpdateForceNameLabel();
}

// Saves the scheme in hand under the new name, with its present colours, badge and banner. No
// fresh scheme is made: m_scheme itself is renamed and goes on being edited.
void UnitCustomizationForm::CreateNamedScheme()
{
    const std::u16string name = m_newName.GetText();
    if (IsBlankName(name)) {
        ShowBlankNameMessage();
        return;
    }
    const int32_t position = m_schemes.FindItemText(name);
    if (position != UI::TextListBox::LBI_Null) {
        m_schemes.SelectItem(position);
        return;
    }
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (m_scheme == nullptr || manager == nullptr) return;
    m_scheme->GetUnitCustomization().SetForceName(name.c_str());
    manager->SaveUserScheme(*m_scheme);
    m_modified = false;
    // Emptied so that FillSchemes collects again and finds the row of the new name.
    m_schemes.DeleteAllItems();
    Refresh();
}

void UnitCustomizationForm::OnSave()
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (m_scheme == nullptr || manager == nullptr) return;
    // A scheme without a name could never be chosen again by name.
    const std::u16string name = m_scheme->GetUnitCustomization().GetForceName();
    if (IsBlankName(name)) {
        ShowBlankNameMessage();
        return;
    }
    if (!manager->SaveUserScheme(*m_scheme)) {
        // The edits stay marked unsaved; no notice claims otherwise.
        dbTracef("FE -- army painter could not save its scheme");
        return;
    }
    m_modified = false;
    UpdateForceNameLabel();
    m_savedName.SetText(name);
    UI::ScreenManager::i().ActivateScreen(kSaveScreen, kPopupActivation);
}

void UnitCustomizationForm::OnDeleteConfirmed(bool ok)
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (ok && m_scheme != nullptr && manager != nullptr) {
        // Kept as a copy, because the look-up after the deletion still needs the name.
        const std::u16string name = m_scheme->GetUnitCustomization().GetForceName();
        if (manager->DeleteUserScheme(*m_scheme)) {
            m_modified = false;
            m_schemes.DeleteAllItems();
        }
        // The name is looked up again after the deletion. A preset that is still known by that
        // name comes back in its stored form, which is the reset. If nothing comes back, m_scheme
        // stays, and Refresh falls back to a default once the list no longer has the name.
        std::unique_ptr<TeamColour::UserChoice> replacement = manager->GetTeamColourForForce(name.c_str());
        if (replacement != nullptr) {
            // The race is carried over so that Refresh stays on the same army.
            replacement->GetLocalInfo().SetAssociatedRace(m_scheme->GetLocalInfo().GetAssociatedRace());
            ReplaceScheme(std::move(replacement));
        }
        Refresh();
    }
    UI::ScreenManager::i().DeactivateScreen(kDeleteScreen);
}

// --- Leaving and input --------------------------------------------------------

void UnitCustomizationForm::Back()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (m_modified) {
        screens.ActivateScreen(kBackScreen, kPopupActivation);
        return;
    }
    screens.DeactivateScreen(kBackScreen);
    Close();
}

void UnitCustomizationForm::OnBackConfirmed(bool yes)
{
    UI::ScreenManager::i().DeactivateScreen(kBackScreen);
    // m_modified is still set at this point, and Close relies on it to drop the edits.
    if (yes) Close();
}

void UnitCustomizationForm::Close()
{
    // Moved out, so the form holds no scheme after closing and the next Open decides what it
    // starts with.
    std::unique_ptr<TeamColour::UserChoice> scheme = std::move(m_scheme);
    if (m_modified && scheme != nullptr) {
        UnitCustomizationManager* manager = GetUnitCustomizationManager();
        std::u16string name = scheme->GetUnitCustomization().GetForceName();
        // Unsaved edits are not handed on: the stored scheme of the same name is loaded in their
        // place, and the completion gets null if there is none.
        scheme = manager != nullptr ? manager->GetTeamColourForForce(name.c_str()) : nullptr;
    }
    // Taken out of the member before the call, so it runs at most once and is not left over for
    // the next opening.
    Completion completion = std::exchange(m_completion, nullptr);
    if (completion) completion(std::move(scheme));
    DeactivateScreenByName(kScreenName);
}

bool UnitCustomizationForm::OnInput(const Plat::InputEvent& event)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // While a popup or the colour picker is active all input stops here, so an Escape meant for it
    // does not also leave the painter.
    for (const char* popup : {kNewScreen, kDeleteScreen, kSaveScreen, kBackScreen, ArmyPresetColorsForm::kScreenName}) {
        if (screens.IsScreenActive(popup)) return true;
    }
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    UI::GenericWidget panel;
    panel.Bind(screens.FindScreen(kScreenName), "grpPicPreview");
    // With the picture panel open, the first Escape closes just the panel and is reported as
    // unused; the next one leaves the painter.
    if (panel.GetVisible()) {
        panel.SetVisible(false);
        return false;
    }
    Back();
    return true;
}

void UnitCustomizationForm::OnUpdate(float frameTime)
{
    // Tried at each update until the interval has passed and the hand-over clears the flag.
    if (m_previewPending) HandOverIfDue();
    m_preview->Update(frameTime);
    // A badge or banner picked since the last hand-over shows from here.
    m_preview->Refresh();
}

// --- Badges and banners -----------------------------------------------------

void UnitCustomizationForm::LoadBadges()
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    // Collected once and then kept for the life of the form; an empty result is tried again at the
    // next Refresh.
    if (m_badges.empty() && manager != nullptr) manager->CollectBadges(m_badges, nullptr, true, true);
    if (m_badges.empty()) return;
    m_badgeIndex = -1;
    const char* name = m_scheme != nullptr ? m_scheme->GetLocalInfo().GetBadgeName() : nullptr;
    // A badge name that is not in the list gives -1, and ShowBadge then clears the name in the
    // scheme as well.
    if (name != nullptr) m_badgeIndex = FindTeamColourImage(m_badges, name);
    ShowBadge();
}

void UnitCustomizationForm::LoadBanners()
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    // Works as LoadBadges does: the list is kept once it has entries, and the index is found again
    // from the scheme's banner name.
    if (m_banners.empty() && manager != nullptr) manager->CollectBanners(m_banners, nullptr, true, true);
    if (m_banners.empty()) return;
    m_bannerIndex = -1;
    const char* name = m_scheme != nullptr ? m_scheme->GetLocalInfo().GetBannerName() : nullptr;
    if (name != nullptr) m_bannerIndex = FindTeamColourImage(m_banners, name);
    ShowBanner();
}

// Brings the label, the scheme and the preview into line with m_badgeIndex, which the caller sets
// first. It does not mark a change, because LoadBadges also calls it while refreshing; the methods
// that answer the player do that.
void UnitCustomizationForm::ShowBadge()
{
    if (m_badgeIndex < 0 || static_cast<size_t>(m_badgeIndex) >= m_badges.size()) {
        m_badgeDisplay.SetTexture("");
        if (m_scheme != nullptr) m_scheme->GetLocalInfo().SetBadgeName("");
        m_preview->SetBadge("");
        return;
    }
    const std::string& name = m_badges[static_cast<size_t>(m_badgeIndex)].name;
    m_badgeDisplay.SetTexture(PicturePath(name, true).c_str());
    if (m_scheme != nullptr) m_scheme->GetLocalInfo().SetBadgeName(name.c_str());
    m_preview->SetBadge(name.c_str());
}

void UnitCustomizationForm::ShowBanner()
{
    // An index outside the list clears the banner in all three places, so none of them goes on
    // showing an old picture.
    if (m_bannerIndex < 0 || static_cast<size_t>(m_bannerIndex) >= m_banners.size()) {
        m_bannerDisplay.SetTexture("");
        if (m_scheme != nullptr) m_scheme->GetLocalInfo().SetBannerName("");
        m_preview->SetBanner("");
        return;
    }
    const std::string& name = m_banners[static_cast<size_t>(m_bannerIndex)].name;
    m_bannerDisplay.SetTexture(PicturePath(name, false).c_str());
    if (m_scheme != nullptr) m_scheme->GetLocalInfo().SetBannerName(name.c_str());
    m_preview->SetBanner(name.c_str());
}

namespace {

// The index after a step through a list of `count` (at least two) from
// `index` (-1: none shown).
int32_t StepIndex(int32_t index, int32_t count, bool next)
{
    // With four pictures, next goes from 1 to 2 and from 3 round to 0, while back goes from 0
    // round to 3. From -1, next starts at 0 and back at 3.
    if (next) return index == -1 || index == count - 1 ? 0 : index + 1;
    return index == -1 || index == 0 ? count - 1 : index - 1;
}

} // namespace

void UnitCustomizationForm::StepBadge(bool next)
{
    // Keeps StepIndex within the count it needs; with no pictures, a step back would give -1.
    if (m_badges.size() < 2) return;
    m_badgeIndex = StepIndex(m_badgeIndex, static_cast<int32_t>(m_badges.size()), next);
    ShowBadge();
    MarkModified();
}

void UnitCustomizationForm::StepBanner(bool next)
{
    if (m_banners.size() < 2) return;
    m_bannerIndex = StepIndex(m_bannerIndex, static_cast<int32_t>(m_banners.size()), next);
    ShowBanner();
    MarkModified();
}

void UnitCustomizationForm::ShowBadgeThumbnails()
{
    FillThumbnails(m_badges, m_badgeThumbnails, m_badgeIndex, true);
}

void UnitCustomizationForm::ShowBannerThumbnails()
{
    FillThumbnails(m_banners, m_bannerThumbnails, m_bannerIndex, false);
}

// Badges and banners take turns in one list box, so the buttons of both sets go together with the
// hidden ones that pad the last row.
void UnitCustomizationForm::DestroyThumbnails()
{
    m_badgeThumbnails.clear();
    m_bannerThumbnails.clear();
    m_thumbnailFillers.clear();
}

// Lays the pictures out in rows of three and opens the panel. With seven pictures, rows begin at
// 0, 3 and 6; the last row has one picture, so columns 1 and 2 get hidden buttons.
void UnitCustomizationForm::FillThumbnails(const std::vector<UnitCustomizationManager::Insignia>& list,
                                           std::vector<std::unique_ptr<UI::CheckButton>>& thumbnails, int32_t current,
                                           bool badges)
{
    // The old buttons are destroyed before the rows they were bound to are deleted.
    DestroyThumbnails();
    m_thumbnailList.DeleteAllItems();
    UI::CustomListBoxItemOld* row = m_thumbnailList.GetOldCustomItem();
    int32_t rowIndex = UI::CustomListBox::LBI_Null;
    for (size_t k = 0; k < list.size(); ++k) {
        const size_t column = k % kThumbnailColumns;
        if (column == 0) rowIndex = m_thumbnailList.AddItem(kThumbnailRow, false);
        auto button = std::make_unique<UI::CheckButton>();
        if (row != nullptr && rowIndex != UI::CustomListBox::LBI_Null) {
            // One row object serves the whole list, so it has to be pointed at the right row
            // before a button is bound through it.
            row->SetItemIndex(rowIndex);
            row->BindSubItem(*button, kThumbnailButtons[column]);
        }
        // Serves to tell the button apart in OnThumbnail; the thumbnails vector owns it.
        UI::CheckButton* raw = button.get();
        button->BindCheckButtonClicked(
            [this, raw, badges](const std::string&, bool checked) { OnThumbnail(raw, checked, badges); });
        button->SetTexture(PicturePath(list[k].name, badges).c_str(), kSwatchSlot);
        // Added even when there was no row to bind it to, so a button's position equals its
        // picture's index in the list. The checking below and OnThumbnail rely on that.
        thumbnails.push_back(std::move(button));
    }
    // With current at -1 no position matches, so no button is checked.
    for (size_t k = 0; k < thumbnails.size(); ++k) thumbnails[k]->SetChecked(static_cast<int32_t>(k) == current);
    const size_t used = list.size() % kThumbnailColumns;
    if (used != 0 && row != nullptr && rowIndex != UI::CustomListBox::LBI_Null) {
        row->SetItemIndex(rowIndex);
        for (size_t column = used; column < kThumbnailColumns; ++column) {
            auto filler = std::make_unique<UI::CheckButton>();
            row->BindSubItem(*filler, kThumbnailButtons[column]);
            filler->SetVisible(false);
            // Kept as a member so that the hidden buttons outlive this call, until
            // DestroyThumbnails clears them.
            m_thumbnailFillers.push_back(std::move(filler));
        }
    }
    UI::GenericWidget panel;
    panel.Bind(UI::ScreenManager::i().FindScreen(kScreenName), "grpPicPreview");
    panel.SetVisible(true);
}

// Hides the panel and leaves the buttons alone; they stay until the next fill or the end of the
// form.
void UnitCustomizationForm::HideThumbnails()
{
    UI::GenericWidget panel;
    panel.Bind(UI::ScreenManager::i().FindScreen(kScreenName), "grpPicPreview");
    panel.SetVisible(false);
}

void UnitCustomizationForm::OnThumbnail(UI::CheckButton* button, bool checked, bool badges)
{
    if (!checked) return;
    std::vector<std::unique_ptr<UI::CheckButton>>& thumbnails = badges ? m_badgeThumbnails : m_bannerThumbnails;
    int32_t position = -1;
    for (size_t k = 0; k < thumbnails.size(); ++k) {
        // Makes the separate check buttons act as one group: the clicked one stays on and the
        // others go off.
        thumbnails[k]->SetChecked(thumbnails[k].get() == button);
        if (thumbnails[k].get() == button) position = static_cast<int32_t>(k);
    }
    // A button that is not in the set, or that has no picture, changes nothing.
    if (position < 0 || button->GetTexture(kSwatchSlot).empty()) return;
    // A reference, so the assignment below sets the member that ShowBadge or ShowBanner reads.
    int32_t& index = badges ? m_badgeIndex : m_bannerIndex;
    // Picking the picture already shown is no change, so the scheme is not marked as modified.
    if (position == index) return;
    index = position;
    if (badges) {
        ShowBadge();
    } else {
        ShowBanner();
    }
    MarkModified();
}

// --- Preview ----------------------------------------------------------------

void UnitCustomizationForm::ApplyToPreview(bool forced)
{
    if (m_scheme == nullptr) return;
    const float now = Plat::Time::GetSeconds();
    // A forced call ignores the interval. One that is not forced and comes too early leaves
    // m_previewPending alone, so a waiting change still reaches the preview later.
    if (!forced && now - m_lastPreviewTime <= kPreviewInterval) return;
    m_preview->SetCustomization(m_scheme->GetUnitCustomization());
    m_lastPreviewTime = now;
    m_previewPending = false;
}

void UnitCustomizationForm::FillPreviewModels()
{
    std::u16string remembered;
    // The selected model's display text is kept across the refill, so a change of scheme keeps the
    // model. If the new list lacks that text, the first model is taken.
    if (m_previewModels.GetItemCount() > 0)
        remembered = m_previewModels.GetItemText(m_previewModels.GetSelectedIndex());
    m_previewModels.DeleteAllItems();
    if (TeamColourInterface* colours = TeamColours()) {
        for (int32_t j = 0; j < colours->GetPreviewModelCount(m_armyIndex); ++j) {
            const TeamColourInterface::PreviewModel* model = colours->GetPreviewModel(m_armyIndex, j);
            // Skipped entries make row numbers differ from j, so the model is passed on by its
            // name and not by its row.
            if (model == nullptr) continue;
            LocString display;
            colours->GetPreviewModelName(display, model);
            m_previewModels.AddItem(model->modelName, display.text, UI::TextListBox::NULLITEMDATA, false);
        }
    }
    // An army without models leaves the preview's present model in place.
    if (m_previewModels.GetItemCount() == 0) return;
    int32_t selected = m_previewModels.FindItemText(remembered);
    if (selected == UI::TextListBox::LBI_Null) selected = 0;
    m_previewModels.SelectItem(selected);
    m_preview->SetModel(m_previewModels.GetItemName(selected).c_str());
}

void UnitCustomizationForm::OnPreviewModelSelected(int32_t item)
{
    if (item < 0 || item >= m_previewModels.GetItemCount()) return;
    const std::string name = m_previewModels.GetItemName(item);
    // The model already shown, compared without regard to case, is not set again.
    if (Win::EqualsNoCase(m_preview->GetModel(), name)) return;
    m_preview->SetModel(name.c_str());
    // The new model gets the scheme at once, outside the interval that HandOverIfDue keeps.
    if (m_scheme != nullptr) m_preview->SetCustomization(m_scheme->GetUnitCustomization());
}

// Turns the camera by one step, up and down through the pitch, left and right through the yaw. The
// numbers are those BindHandlers stored in the buttons; any other is ignored.
void UnitCustomizationForm::OnOrbitButton(int32_t direction)
{
    switch (direction) {
    case 0: m_preview->SetPitch(m_preview->GetPitch() + kOrbitStep); break;
    case 1: m_preview->SetPitch(m_preview->GetPitch() - kOrbitStep); break;
    case 2: m_preview->SetYaw(m_preview->GetYaw() + kOrbitStep); break;
    case 3: m_preview->SetYaw(m_preview->GetYaw() - kOrbitStep); break;
    default: break;
    }
}
