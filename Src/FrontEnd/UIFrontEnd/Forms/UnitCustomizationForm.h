#pragma once
// The army painter ("UnitCustomization", entry 43 of the front end's
// table): the player edits team-colour schemes. For one army (a race of the
// active mod's team-colour interface) a scheme has a force name, five
// colours, a badge and a banner; a 3D preview shows one of the army's
// models in them. The player picks army and scheme, edits the colours on a
// hue and saturation spectrum with a value bar, by red, green and blue
// bytes, from the preset picker or at random, steps or picks badge and
// banner, saves the scheme, makes a new named one from it, deletes (a
// preset: resets) it, and leaves; on leaving the scheme is handed to
// whoever opened the painter.
//
// Popups over it: "ArmyNew" (a new name), "ArmyDelete" (delete or reset),
// "ArmyBackConfirm" (leave without saving), "ArmySave" (saved), and the
// preset picker; while one is open the painter's own input is swallowed.
//
// A scheme is stored only under a name: a scheme whose force name is empty
// or blank could never be picked again by name, so saving it is refused
// with the blank-name message, as a new scheme of such a name is.
//
// The colours hand over to the preview at most every kPreviewInterval
// seconds while "btnAutoApply" is checked; the last change follows after
// the pause.
//
// Loaded with LoadOrCreateScreen: it binds in its constructor. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Engine/Util/Random.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/UnitCustomizationManager.h"

class UnitCustomizationPreviewWidget;

// The colour editor's integer HSV: hue 0..1535 (six segments of 256),
// saturation and value 0..255. Division truncates; there and back may lose
// a unit.
struct PainterHsv {
    int32_t hue = 0;
    int32_t saturation = 0;
    int32_t value = 0;
    friend bool operator==(const PainterHsv&, const PainterHsv&) = default;
};
struct PainterRgb {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    friend bool operator==(const PainterRgb&, const PainterRgb&) = default;
};
PainterHsv RgbToHsv(int32_t red, int32_t green, int32_t blue);
PainterRgb HsvToRgb(int32_t hue, int32_t saturation, int32_t value);
// A channel box's text: 0..255, or -1 when it holds a character that is not
// a digit (the box keeps the digits before it, or shows "0" when it starts
// with one). Above 255 the box shows "255" (capturing again when
// `recapture`) and the result is 255; an empty text is 0.
int32_t ParseChannelText(UI::EditText& box, bool recapture, const std::u16string& text);

class UnitCustomizationForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "UnitCustomization";
    static constexpr const char* kNewScreen = "ArmyNew";
    static constexpr const char* kDeleteScreen = "ArmyDelete";
    static constexpr const char* kBackScreen = "ArmyBackConfirm";
    static constexpr const char* kSaveScreen = "ArmySave";
    static constexpr int32_t kSlotCount = 5;
    static constexpr int32_t kNoSlot = 5;
    static constexpr float kPreviewInterval = 0.5f;
    // The texture slot of the widget library in which a swatch or a
    // thumbnail shows its colour or picture, and the banner its fill.
    static constexpr int32_t kSwatchSlot = UI::kTextureSlots - 1;
    using Completion = std::function<void(std::unique_ptr<TeamColour::UserChoice>)>;
    enum Channel : int32_t { Red = 0, Green = 1, Blue = 2 };

    // The screens must exist (the front end loads or creates the painter's
    // screen first; the popups are loaded here).
    UnitCustomizationForm();
    ~UnitCustomizationForm() override;

    // Opens the front end's painter on the stored scheme of the force (a
    // blank one, with the manager's warning, when it has none); `completion`
    // gets the scheme when the painter closes. False without the menu front
    // end or its painter.
    static bool Open(const std::u16string& forceName, Completion completion);
    // Ends the painter: the scheme (its stored version when edits are
    // unsaved) goes to the completion.
    void Close();

    // Refills the lists and shows the scheme.
    void Refresh();
    void Back();
    void OnSave();
    void OnNew();
    void OnDelete();
    void OnNewConfirmed(bool ok);
    void OnDeleteConfirmed(bool ok);
    void OnBackConfirmed(bool yes);
    void OnUpdate(float frameTime);
    bool OnInput(const Plat::InputEvent& event);

    // The colour editor.
    int32_t GetCurrentSlot() const;
    void OnSlotSelected(int32_t slot);
    void Randomize();
    void OnChannelEdited(Channel channel, UI::EditText& box, bool recapture, const std::u16string& text);
    void StepChannel(Channel channel, bool up);
    bool OnSpectrumInput(const Plat::InputEvent& event);
    bool OnValueInput(const Plat::InputEvent& event);
    void ApplyPresetColour(uint32_t colour);
    void ApplyToPreview(bool forced);

    // Badges and banners.
    void StepBadge(bool next);
    void StepBanner(bool next);
    void ShowBadgeThumbnails();
    void ShowBannerThumbnails();
    void HideThumbnails();

    const TeamColour::UserChoice* GetScheme() const { return m_scheme.get(); }
    bool IsModified() const { return m_modified; }
    bool IsPreviewPending() const { return m_previewPending; }
    int32_t GetArmyIndex() const { return m_armyIndex; }
    int32_t GetBadgeIndex() const { return m_badgeIndex; }
    int32_t GetBannerIndex() const { return m_bannerIndex; }
    bool IsCustomScheme() const;
    const UnitCustomizationPreviewWidget& GetPreview() const { return *m_preview; }
    // The picker's hue, saturation and value (one set for the program).
    static PainterHsv GetPickerHsv();

private:
    struct PopupButtonBinding;

    void BindHandlers(UI::Screen* screen);
    void BindPopupButton(UI::Button& button, UI::Screen* screen, const char* name,
                         void (UnitCustomizationForm::*handler)(bool), bool argument);
    void OnActivate(bool active);
    void MarkModified();
    void ReplaceScheme(std::unique_ptr<TeamColour::UserChoice> scheme);
    std::string ArmyRace() const;

    void FillArmies();
    void FillSchemes();
    int32_t PickDefaultScheme();
    void StartBlankScheme();
    void UpdateDeleteButton();
    void UpdateForceNameLabel();
    void OnArmySelected(int32_t item);
    void ChangeArmy(int32_t answer);
    void OnSchemeSelected(int32_t item);
    void ChangeScheme(int32_t answer);
    void AskAbandonChanges(std::function<void(int32_t)> handler);
    bool SchemeNameExists(const std::u16string& name) const;
    void CreateNamedScheme();
    void ShowBlankNameMessage();
    void HandOverIfDue();

    void LoadBadges();
    void LoadBanners();
    void ShowBadge();
    void ShowBanner();
    void FillThumbnails(const std::vector<UnitCustomizationManager::Insignia>& list,
                        std::vector<std::unique_ptr<UI::CheckButton>>& thumbnails, int32_t current, bool badges);
    void DestroyThumbnails();
    void OnThumbnail(UI::CheckButton* button, bool checked, bool badges);
    void FillPreviewModels();
    void OnPreviewModelSelected(int32_t item);
    void OnOrbitButton(int32_t direction);

    uint32_t SlotColour(int32_t slot) const;
    void StoreChannel(int32_t slot, Channel channel, int32_t value);
    void RepaintFill(int32_t slot);
    void ShowSlotColour(int32_t slot);
    void UpdateColourCursors();
    void UpdateColourTexts(bool recompute);
    void UpdateSwatches();
    void ApplyHsv();
    void PlaceSpectrumCursor(float fx, float fy);
    void PlaceValueCursor(float fy);
    void TintSpectrum();
    UI::EditText& ChannelBox(Channel channel);

    std::unique_ptr<TeamColour::UserChoice> m_scheme;
    Random m_generator;
    Completion m_completion;
    bool m_modified = false;
    bool m_refreshing = false;
    bool m_previewPending = true;
    float m_lastPreviewTime = 0.0f;
    UI::Button m_new;
    UI::Button m_delete;
    UI::TextComboBox m_armies;
    int32_t m_armyIndex = UI::TextListBox::LBI_Null;
    UI::TextComboBox m_schemes;
    UI::RadioButton m_slots[kSlotCount];
    UI::Button m_randomize;
    UI::EditText m_red;
    UI::Button m_redUp;
    UI::Button m_redDown;
    UI::EditText m_green;
    UI::Button m_greenUp;
    UI::Button m_greenDown;
    UI::EditText m_blue;
    UI::Button m_blueUp;
    UI::Button m_blueDown;
    UI::ArtLabel m_spectrumCursor;
    UI::ArtLabel m_valueCursor;
    UI::TextLabel m_hueText;
    UI::TextLabel m_saturationText;
    UI::TextLabel m_valueText;
    UI::CustomWidget m_spectrum;
    UI::CustomWidget m_valueBar;
    UI::Button m_orbit[4]; // up, down, left, right
    UI::Button m_presetColours;
    UI::EditText m_newName;
    UI::TextLabel m_forceName;
    std::vector<UnitCustomizationManager::Insignia> m_badges;
    int32_t m_badgeIndex = -1;
    UI::ArtLabel m_badgeDisplay;
    UI::Button m_badgeLast;
    UI::Button m_badgeNext;
    UI::Button m_badgeLoad;
    std::vector<UnitCustomizationManager::Insignia> m_banners;
    int32_t m_bannerIndex = -1;
    UI::ArtLabel m_bannerDisplay;
    UI::ArtLabel m_bannerColour;
    UI::Button m_bannerLast;
    UI::Button m_bannerNext;
    UI::Button m_bannerLoad;
    UI::TextComboBox m_pattern;
    UI::Button m_save;
    UI::Button m_cancel;
    std::unique_ptr<UnitCustomizationPreviewWidget> m_preview;
    UI::TextComboBox m_previewModels;
    UI::Button m_previewApply;
    UI::CheckButton m_autoApply;
    UI::CustomListBox m_thumbnailList;
    UI::Button m_thumbnailsOk;
    std::vector<std::unique_ptr<UI::CheckButton>> m_badgeThumbnails;
    std::vector<std::unique_ptr<UI::CheckButton>> m_bannerThumbnails;
    std::vector<std::unique_ptr<UI::CheckButton>> m_thumbnailFillers;
    UI::Button m_newOk;
    UI::Button m_newCancel;
    UI::Button m_deleteOk;
    UI::Button m_deleteCancel;
    UI::TextLabel m_deleteText;
    UI::Button m_backYes;
    UI::Button m_backNo;
    UI::Button m_saveOk;
    UI::TextLabel m_savedName;
    std::vector<std::shared_ptr<PopupButtonBinding>> m_popupBindings;
};

// The painter of the menu front end; null without one.
UnitCustomizationForm* GetUnitCustomizationForm();
