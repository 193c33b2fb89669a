// The army painter and its preset picker: the colour editor's integer HSV
// and channel texts, the preset file, and the painter's flows on the sample
// mod with the user's schemes in a temporary profile folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ArmyPresetColorsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/UnitCustomizationPreviewWidget.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/UnitCustomizationManager.h"

namespace {

// --- The colour editor's arithmetic -------------------------------------

TEST(PainterColour, KnownColoursConvertBothWays)
{
    // `back` is kept apart from `rgb` because integer arithmetic loses a little on the way:
    // 200,100,50 returns as 200,99,49.
    struct Case {
        PainterRgb rgb;
        PainterHsv hsv;
        PainterRgb back;
    };
    // The hue circle has 1536 steps, 256 for each sixth, with red at 0 and magenta at 5 * 256 =
    // 1280. For 200,100,50 green lies a third of the way from the smallest to the largest channel,
    // so the hue is 85, a third of the first sixth. Greys and black have no hue and are expected
    // at hue 0, saturation 0.
    const Case cases[] = {
        {{200, 100, 50}, {85, 192, 200}, {200, 99, 49}},
        {{0, 128, 255}, {895, 255, 255}, {0, 128, 255}},
        {{10, 20, 30}, {896, 170, 30}, {10, 19, 30}},
        {{128, 128, 128}, {0, 0, 128}, {128, 128, 128}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 255}, {255, 255, 255}},
        {{255, 0, 0}, {0, 255, 255}, {255, 0, 0}},
        {{255, 0, 255}, {1280, 255, 255}, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue);
        EXPECT_EQ(RgbToHsv(c.rgb.red, c.rgb.green, c.rgb.blue), c.hsv);
        EXPECT_EQ(HsvToRgb(c.hsv.hue, c.hsv.saturation, c.hsv.value), c.back);
    }
    // The hue's far end is red again.
    EXPECT_EQ(HsvToRgb(1535, 255, 255), (PainterRgb{255, 0, 0}));
}

TEST(PainterColour, RoundTripsOverTheCubeStayWithinTwoUnits)
{
    // Steps of 15 hit both 0 and 255, giving 18 values a channel and 5832 colours. The edges
    // matter because greys, black and full channels are all among them.
    for (int32_t r = 0; r <= 255; r += 15) {
        for (int32_t g = 0; g <= 255; g += 15) {
            for (int32_t b = 0; b <= 255; b += 15) {
                const PainterHsv hsv = RgbToHsv(r, g, b);
                ASSERT_GE(hsv.hue, 0);
                ASSERT_LE(hsv.hue, 1535);
                // The value is the largest channel exactly, with no rounding allowed; the
                // tolerance of two applies to the way back.
                ASSERT_EQ(hsv.value, std::max({r, g, b}));
                const PainterRgb back = HsvToRgb(hsv.hue, hsv.saturation, hsv.value);
                ASSERT_LE(std::abs(back.red - r), 2) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(back.green - g), 2) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(back.blue - b), 2) << r << "," << g << "," << b;
            }
        }
    }
}

TEST(PainterColour, ChannelTextsAreReadOrCorrected)
{
    UI::Screen screen("channels");
    UI::EditText box;
    ASSERT_TRUE(box.Bind(&screen, "editRed"));
    // `value` is the parsed channel, or -1 when the text held something other than digits. `caret`
    // counts only for rows with a corrected text.
    struct Case {
        const char16_t* typed;
        int32_t value;
        const char16_t* shown; // the box afterwards (null: unchanged)
        size_t caret;
    };
    // A stray character cuts the text at that point and gives -1: "1a2" becomes "1", and "a", with
    // nothing left, becomes "0". A number above 255 is held at 255 and rewritten, even one too
    // long for 32 bits. Empty text reads as 0 and "007" as 7, and both stay as typed so that the
    // user can go on editing.
    const Case cases[] = {
        {u"12a", -1, u"12", 2}, {u"a", -1, u"0", 1},       {u"1a2", -1, u"1", 1},   {u"300", 255, u"255", 3},
        {u"", 0, nullptr, 0},   {u"255", 255, nullptr, 0}, {u"007", 7, nullptr, 0}, {u"99999999999999", 255, u"255", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.typed)));
        box.SetText(std::u16string(c.typed));
        EXPECT_EQ(ParseChannelText(box, false, c.typed), c.value);
        EXPECT_EQ(box.GetText(), c.shown != nullptr ? std::u16string(c.shown) : std::u16string(c.typed));
        // An accepted text leaves the box alone, so there is no caret position to expect.
        if (c.shown != nullptr) {
            EXPECT_EQ(box.GetCaretPos(), c.caret);
        }
    }
    // Too large with the completion's flag: the box takes typing again.
    EXPECT_EQ(ParseChannelText(box, true, u"256"), 255);
    // The second argument is what differs from the "300" row above: with it set, the correction
    // also puts the box back into typing.
    EXPECT_TRUE(box.IsCapturing());
}

// --- The preset file --------------------------------------------------------

TEST(ArmyPresets, EntriesAreReadInOrderAndHeldToBytes)
{
    // Five entries, two of them usable. "Short" has two channels, the third has no name and "Flat"
    // has a number where the table belongs; these are dropped without disturbing the order of the
    // rest.
    LuaConfig config("presets");
    ASSERT_TRUE(config.RunString("colour_presets = {"
                                 " { name = 'Ember', colour = { 255.9, 300, 10.7 } },"
                                 " { name = 'Short', colour = { 1, 2 } },"
                                 " { colour = { 1, 2, 3 } },"
                                 " { name = 'Below', colour = { -4, 0, 128 } },"
                                 " { name = 'Flat', colour = 7 },"
                                 "}"));
    const std::vector<ArmyPresetColorsForm::Preset> presets = ArmyPresetColorsForm::ReadPresets(config);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, u"Ember");
    // 255.9 drops its fraction; 300 is no byte and is held at 255 rather
    // than wrapped to 44.
    EXPECT_EQ(presets[0].colour, 0xFFFFFF0Au);
    // The channels -4, 0, 128 become 0, 0, 0x80 under a full alpha byte, so a negative channel is
    // held at 0 and the entry stays valid.
    EXPECT_EQ(presets[1].name, u"Below");
    EXPECT_EQ(presets[1].colour, 0xFF000080u);

    LuaConfig empty("none");
    EXPECT_TRUE(ArmyPresetColorsForm::ReadPresets(empty).empty());
    // The slot is found from the last part of the widget's path, whatever its case, so a button
    // inside a list row gets the same answer as a bare one. The buttons run from 01 to 06; 07,
    // other buttons and an empty name give -1.
    for (const char* name : {"btnPreset01", "BTNPRESET06", "customListPreview/3/btnPreset04"})
        EXPECT_EQ(ArmyPresetColorsForm::GetPresetTextureSlot(name), ArmyPresetColorsForm::kPresetColourSlot) << name;
    for (const char* name : {"btnPreset07", "btnAccept", ""})
        EXPECT_EQ(ArmyPresetColorsForm::GetPresetTextureSlot(name), -1) << name;
}

// --- The painter on the sample mod -----------------------------------------

class PainterApp : public RecordingApplication {
public:
    // Returns the fixture's front end without owning it. It is null before SetUp has set it and
    // again once TearDown has ended the front end.
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

class ArmyPainter : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // The clock reads m_nanoseconds, which only Frame moves, so the tests do not depend on
        // real time. The lambda holds `this`, which is why TearDown has to replace it before the
        // fixture goes.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        std::filesystem::create_directories(m_dir / "player");
        ASSERT_TRUE(FilePath::AddAlias("player", "current profile", 101,
                                       FilePathHD::Create((m_dir / "player").string().c_str(), 3)));
        // The "player" alias is set first, so that the reload finds this test's empty profile
        // folder behind it.
        CreateUnitCustomizationManager()->Reload();
        app.frontEnd = &fe;
        ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
        // Reaching the menus takes several updates. The limit of ten frames turns a start that
        // hangs into a failure on the next line instead of an endless loop.
        for (int i = 0; i < 10 && fe.GetState() != UIFrontEnd::kMenus; ++i) Frame(0.016f);
        ASSERT_EQ(fe.GetState(), UIFrontEnd::kMenus);
        // Starts each test with no menu screen active, so that the Active checks see what the
        // painter itself opened.
        DeactivateAllScreensAndFlush();
        painter = GetUnitCustomizationForm();
        ASSERT_NE(painter, nullptr);
    }
    void TearDown() override
    {
        // The front end ends while the application still points to it; the pointer, the screens
        // and the manager follow in that order, and the base fixture comes last.
        fe.End(FEER_Quit);
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        DestroyUnitCustomizationManager();
        Plat::Time::SetClock({});
        SampleModFrontEndTest::TearDown();
    }
    void Frame(float seconds)
    {
        // The clock moves before the updates, so code that reads the time and code that takes the
        // frame's length see the same step. The product is cut to whole nanoseconds: 0.1f adds
        // 100000001.
        m_nanoseconds += static_cast<uint64_t>(seconds * 1e9);
        fe.Update(true, seconds);
        UI::ScreenManager::i().Update(seconds);
    }
    // Opens the painter on the force, collecting what it hands back.
    void Open(const std::u16string& force)
    {
        // The callback runs when the painter closes, not here. It takes over the scheme, and
        // `completions` tells a painter that has not closed (0) from one that has handed back (1).
        ASSERT_TRUE(UnitCustomizationForm::Open(force, [this](std::unique_ptr<TeamColour::UserChoice> scheme) {
            ++completions;
            handed = std::move(scheme);
        }));
        ASSERT_TRUE(Active(UnitCustomizationForm::kScreenName));
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static void Click(const char* screen, const char* widget)
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        ASSERT_TRUE(screens.ClickButton(screen, widget)) << screen << "/" << widget;
        // Flushed so that a screen opened or closed by the click already shows in Active on the
        // caller's next line.
        screens.Flush();
    }
    static std::u16string Text(const char* screen, const char* widget)
    {
        UI::Screen* s = UI::ScreenManager::i().FindScreen(screen);
        UI::Widget* w = s != nullptr ? s->FindWidget(widget) : nullptr;
        // The "?" keeps a missing screen or widget apart from a label that is there but empty,
        // which some tests expect.
        return w != nullptr ? w->text : u"?";
    }
    // Names a new scheme through "ArmyNew".
    void NewScheme(const std::u16string& name)
    {
        Click(UnitCustomizationForm::kScreenName, "btnNew");
        ASSERT_TRUE(Active(UnitCustomizationForm::kNewScreen));
        UI::Screen* screen = UI::ScreenManager::i().FindScreen(UnitCustomizationForm::kNewScreen);
        // The text is put straight into the widget, without key events. Whether the name was taken
        // shows in the popup: it closes on success and stays open on a refusal, so callers check
        // kNewScreen afterwards.
        screen->FindWidget("editForceName")->text = name;
        Click(UnitCustomizationForm::kNewScreen, "btnOK");
    }
    // The slot's colour as 0xAARRGGBB. Needs an open painter, since the scheme is used without a
    // null check.
    uint32_t Colour(uint32_t slot) const { return painter->GetScheme()->GetUnitCustomization().GetColour(slot); }
    std::vector<std::u16string> UserForces() const
    {
        std::vector<std::u16string> names;
        for (const auto& scheme : GetUnitCustomizationManager()->GetUserSchemes()) names.push_back(scheme.forceName);
        return names;
    }
    size_t SchemeFiles() const
    {
        const std::filesystem::path folder = m_dir / "player/Schemes";
        // The folder need not exist before the first save, and iterating a missing one would
        // throw; it counts as no files.
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // Starts at one second rather than zero, so the first frame does not run at time 0.
    uint64_t m_nanoseconds = 1'000'000'000;
    PainterApp app;
    UIFrontEnd fe;
    UnitCustomizationForm* painter = nullptr;
    int completions = 0;
    std::unique_ptr<TeamColour::UserChoice> handed;
};

TEST_F(ArmyPainter, OpensOnTheForcesSchemeWithItsArmyAndPictures)
{
    Open(u"Iron Legion");
    ASSERT_NE(painter->GetScheme(), nullptr);
    EXPECT_STREQ(painter->GetScheme()->GetLocalInfo().GetAssociatedRace(), "iron_march");
    EXPECT_EQ(painter->GetArmyIndex(), 1);
    EXPECT_EQ(Text("UnitCustomization", "lblForceName"), u"Iron Legion");
    EXPECT_FALSE(painter->IsModified());
    // A preset: the button resets it.
    EXPECT_FALSE(painter->IsCustomScheme());
    // Slot 0 is current, its bytes shown; the preview runs on the army's
    // first model with the colours.
    EXPECT_EQ(painter->GetCurrentSlot(), 0);
    const uint32_t primary = Colour(0);
    EXPECT_EQ(
        Text("UnitCustomization", "editRed"), std::u16string(u"") + [&] {
            // Red is bits 16 to 23 of the colour. The decimal digits are plain ASCII, so widening
            // them one by one gives the same text as the edit box.
            std::string s = std::to_string((primary >> 16) & 0xFF);
            return std::u16string(s.begin(), s.end());
        }());
    const UnitCustomizationPreviewWidget& preview = painter->GetPreview();
    EXPECT_TRUE(preview.IsRunning());
    EXPECT_EQ(preview.GetModel(), "zubr_warrior");
    EXPECT_TRUE(preview.GetCustomization().Equals(painter->GetScheme()->GetUnitCustomization()));
    // No badge named by the preset: none shown; stepping on shows the first.
    EXPECT_EQ(painter->GetBadgeIndex(), -1);
    // Stepping on from -1 lands on 0, so "no badge" behaves as the place before the first. The
    // scheme then has a badge name, and the change counts as an edit.
    painter->StepBadge(true);
    EXPECT_EQ(painter->GetBadgeIndex(), 0);
    EXPECT_NE(painter->GetScheme()->GetLocalInfo().GetBadgeName(), nullptr);
    EXPECT_TRUE(painter->IsModified());
    painter->StepBadge(false);
    EXPECT_EQ(painter->GetBadgeIndex(), 2); // wrapped to the last of three
}

TEST_F(ArmyPainter, NewSchemesAreSavedRenamedAndDeletedInTheProfileFolder)
{
    Open(u"Bison Guard");
    // Kept to show that the new scheme starts from the colours on screen, not from defaults.
    const uint32_t guardPrimary = Colour(0);

    // A copy under a new name is stored at once, keeping the colours.
    NewScheme(u"Red Tide");
    EXPECT_FALSE(Active(UnitCustomizationForm::kNewScreen));
    EXPECT_EQ(UserForces(), (std::vector<std::u16string>{u"Red Tide"}));
    EXPECT_EQ(SchemeFiles(), 1u);
    EXPECT_EQ(Colour(0), guardPrimary);
    EXPECT_TRUE(painter->IsCustomScheme());

    // Edited and saved: the same file, the notice names it.
    Click("UnitCustomization", "btnRedUp");
    // An edit touches the open scheme alone until it is saved; the save then clears the flag.
    EXPECT_TRUE(painter->IsModified());
    Click("UnitCustomization", "btnSave");
    EXPECT_FALSE(painter->IsModified());
    EXPECT_TRUE(Active(UnitCustomizationForm::kSaveScreen));
    EXPECT_EQ(Text("ArmySave", "lblSavedName"), u"Red Tide");
    Click("ArmySave", "btnOK");
    EXPECT_EQ(SchemeFiles(), 1u);
    // The manager's stored scheme has to match the painter's working one, so the edit reached the
    // store and not just the screen.
    EXPECT_EQ(GetUnitCustomizationManager()->GetTeamColourForForce(u"Red Tide")->GetUnitCustomization().GetColour(0),
              Colour(0));

    // Another name for it ("renamed" as a new scheme) and a name any army
    // already has, in another case: refused, the popup stays.
    NewScheme(u"Ember Tide");
    EXPECT_EQ(UserForces().size(), 2u);
    // "Cinder Host" belongs to another army than the one open, so the check covers every army's
    // names and ignores case.
    NewScheme(u"CINDER HOST");
    EXPECT_TRUE(Active(UnitCustomizationForm::kNewScreen));
    EXPECT_TRUE(Active("MessageBox"));
    // Two screens are open here: the refusal lies over the naming popup, so the message is closed
    // first and the popup cancelled after it.
    Click("MessageBox", "btnOk");
    Click(UnitCustomizationForm::kNewScreen, "btnCancel");
    EXPECT_EQ(UserForces().size(), 2u);

    // Deleted: the file goes, the list falls back to the army's others.
    Click("UnitCustomization", "btnDelete");
    ASSERT_TRUE(Active(UnitCustomizationForm::kDeleteScreen));
    Click(UnitCustomizationForm::kDeleteScreen, "btnOK");
    EXPECT_EQ(UserForces(), (std::vector<std::u16string>{u"Red Tide"}));
    EXPECT_EQ(SchemeFiles(), 1u);
}

TEST_F(ArmyPainter, ASchemeWithoutANameIsNeverStored)
{
    Open(u"Bison Guard");
    // Three spaces must be refused like an empty text; a plain check for emptiness would let them
    // through.
    for (const char16_t* blank : {u"", u"   "}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(blank)));
        NewScheme(blank);
        EXPECT_TRUE(Active("MessageBox"));
        // Compared through the localiser by text id, so the test holds whatever the wording in the
        // sample's texts.
        EXPECT_EQ(Text("MessageBox", "lblMsg"), Localizer::FormatText(23200).text);
        Click("MessageBox", "btnOk");
    }
    // A force without a scheme opens blank: saving it is refused the same
    // way, and it stays unsaved.
    Open(u"Nobody's Army");
    EXPECT_EQ(std::u16string(painter->GetScheme()->GetUnitCustomization().GetForceName()), u"");
    // An edit first, so that the refused save has something to lose: the painter must still count
    // as modified afterwards.
    Click("UnitCustomization", "btnGreenUp");
    Click("UnitCustomization", "btnSave");
    EXPECT_FALSE(Active(UnitCustomizationForm::kSaveScreen));
    EXPECT_TRUE(Active("MessageBox"));
    EXPECT_EQ(Text("MessageBox", "lblMsg"), Localizer::FormatText(23200).text);
    EXPECT_TRUE(painter->IsModified());
    EXPECT_TRUE(UserForces().empty());
    EXPECT_EQ(SchemeFiles(), 0u);
}

TEST_F(ArmyPainter, ASaveThatFailsIsNotReportedAsSaved)
{
    // A file where the schemes' folder belongs: no scheme file can be made.
    {
        // The stream is a temporary and closes at the end of the statement, so the file is in
        // place before the painter tries to use that path as a folder.
        std::ofstream(m_dir / "player/Schemes") << "in the way";
    }
    Open(u"Bison Guard");
    Click("UnitCustomization", "btnRedUp");
    Click("UnitCustomization", "btnSave");
    // Three things must hold together after the failure: no notice, the edits still marked
    // unsaved, and no entry in the manager for a scheme that has no file.
    EXPECT_FALSE(Active(UnitCustomizationForm::kSaveScreen));
    EXPECT_TRUE(painter->IsModified());
    EXPECT_TRUE(UserForces().empty());
}

TEST_F(ArmyPainter, DeletingAUserSchemeNamedLikeAPresetBringsThePresetBack)
{
    Open(u"Bison Guard");
    // The preset's own colour, taken before the edit; both halves of the test have to come back to
    // it.
    const uint32_t stored = Colour(0);
    Click("UnitCustomization", "btnBlueUp");
    Click("UnitCustomization", "btnSave");
    Click("ArmySave", "btnOK");
    // The saved scheme carries the preset's name and takes its place while it exists. The preset
    // itself is untouched, which the deletion below brings to light.
    ASSERT_EQ(UserForces(), (std::vector<std::u16string>{u"Bison Guard"}));
    EXPECT_NE(Colour(0), stored);

    Click("UnitCustomization", "btnDelete");
    Click(UnitCustomizationForm::kDeleteScreen, "btnOK");
    EXPECT_TRUE(UserForces().empty());
    EXPECT_EQ(Colour(0), stored);
    EXPECT_FALSE(painter->IsCustomScheme());

    // On the preset the button drops the edits and reloads it.
    Click("UnitCustomization", "btnBlueUp");
    // The same button and question as for a deletion, but there is no user scheme left to remove,
    // so the confirmed action just restores the preset's colours.
    Click("UnitCustomization", "btnDelete");
    Click(UnitCustomizationForm::kDeleteScreen, "btnOK");
    EXPECT_EQ(Colour(0), stored);
}

TEST_F(ArmyPainter, ThePreviewGetsTheColoursAtMostEveryHalfSecond)
{
    Open(u"Bison Guard");
    const UnitCustomizationPreviewWidget& preview = painter->GetPreview();
    // Opening hands the colours over at least once, so the later checks compare against this count
    // rather than against zero.
    const uint32_t opened = preview.GetCustomizationCount();
    EXPECT_GE(opened, 1u);

    // An edit every tenth of a second for two seconds: the colours follow
    // in steps more than half a second apart.
    std::vector<int> handedAt;
    uint32_t count = opened;
    for (int frame = 0; frame < 20; ++frame) {
        // Red down and green up take turns, so each frame brings a fresh edit and the preview has
        // something waiting throughout.
        UI::ScreenManager::i().ClickButton("UnitCustomization", frame % 2 ? "btnGreenUp" : "btnRedDown");
        Frame(0.1f);
        if (preview.GetCustomizationCount() != count) {
            // One frame may hand the colours over once at most, however many edits have gathered.
            EXPECT_EQ(preview.GetCustomizationCount(), count + 1);
            count = preview.GetCustomizationCount();
            handedAt.push_back(frame);
        }
    }
    ASSERT_GE(handedAt.size(), 3u);
    // Five frames of 0.1f move the clock by 500000005 nanoseconds, just over half a second, so
    // five is the smallest gap allowed between two hand-overs.
    for (size_t i = 1; i < handedAt.size(); ++i) EXPECT_GE(handedAt[i] - handedAt[i - 1], 5) << i;
    // After the pause the last edit follows, once.
    Frame(0.6f);
    EXPECT_FALSE(painter->IsPreviewPending());
    const uint32_t settled = preview.GetCustomizationCount();
    EXPECT_TRUE(preview.GetCustomization().Equals(painter->GetScheme()->GetUnitCustomization()));
    // A whole second without an edit must add nothing: the hand-over follows changes, not the
    // clock alone.
    Frame(1.0f);
    EXPECT_EQ(preview.GetCustomizationCount(), settled);

    // Without auto-apply edits wait for the apply button.
    ASSERT_TRUE(UI::ScreenManager::i().ClickCheckButton("UnitCustomization", "btnAutoApply"));
    UI::ScreenManager::i().ClickButton("UnitCustomization", "btnGreenUp");
    Frame(1.0f);
    // The pause is well past the half second, so the unchanged count comes from the switched-off
    // option and not from the waiting time.
    EXPECT_EQ(preview.GetCustomizationCount(), settled);
    Click("UnitCustomization", "btnPreviewApply");
    EXPECT_EQ(preview.GetCustomizationCount(), settled + 1);
    EXPECT_TRUE(preview.GetCustomization().Equals(painter->GetScheme()->GetUnitCustomization()));
}

TEST_F(ArmyPainter, APresetColourFromThePickerPaintsTheCurrentSlot)
{
    Open(u"Bison Guard");
    ASSERT_TRUE(UI::ScreenManager::i().ClickRadioButton("UnitCustomization", "btnColor2"));
    Click("UnitCustomization", "btnPresetColors");
    ASSERT_TRUE(Active(ArmyPresetColorsForm::kScreenName));
    // The sample's eight presets: a full row and a row of two, the rest of
    // it hidden.
    UI::Screen* picker = UI::ScreenManager::i().FindScreen(ArmyPresetColorsForm::kScreenName);
    // List rows repeat the same button names, so the widget is looked up by its row's path. A
    // missing widget counts as not shown, which suits the checks for hidden cells.
    auto shown = [picker](int row, const char* button) {
        UI::Widget* w = picker->FindWidget(UI::CustomListBox::SubItemName("customListPreview", row, button).c_str());
        return w != nullptr && w->visible;
    };
    // Rows hold six buttons, so eight presets fill row 0 and the first two cells of row 1. The
    // last filled and the first hidden cell are checked to catch a count that is off by one.
    EXPECT_TRUE(shown(0, "btnPreset06"));
    EXPECT_TRUE(shown(1, "btnPreset02"));
    EXPECT_FALSE(shown(1, "btnPreset03"));
    EXPECT_FALSE(shown(1, "btnPreset06"));
    // Input for the painter is swallowed while the picker is open.
    Plat::InputEvent escape;
    escape.kind = Plat::InputEventKind::Press;
    escape.key = Plat::InputKey::Escape;
    // True means the event was used up. Passed on, this Escape could start leaving the painter
    // underneath the picker.
    EXPECT_TRUE(painter->OnInput(escape));

    ASSERT_TRUE(UI::ScreenManager::i().ClickRadioButton(
        ArmyPresetColorsForm::kScreenName,
        UI::CustomListBox::SubItemName("customListPreview", 1, "btnPreset02").c_str()));
    EXPECT_EQ(Text(ArmyPresetColorsForm::kScreenName, "lblColourName"), u"Old Gold");
    // "btnColor2" is slot 1, since slots count from 0. Its alpha is remembered because a preset
    // brings colour channels and must leave the slot's alpha as it was.
    const uint32_t alpha = Colour(1) & 0xFF000000u;
    Click(ArmyPresetColorsForm::kScreenName, "btnAccept");
    EXPECT_FALSE(Active(ArmyPresetColorsForm::kScreenName));
    // 0xBE963C is 190, 150, 60, so the green edit box below has to read 150.
    EXPECT_EQ(Colour(1), alpha | 0x00BE963Cu);
    EXPECT_TRUE(painter->IsModified());
    EXPECT_EQ(Text("UnitCustomization", "editGreen"), u"150");

    // Opened again: a fresh grid with nothing checked; accepting then only
    // closes it.
    Click("UnitCustomization", "btnPresetColors");
    EXPECT_EQ(Text(ArmyPresetColorsForm::kScreenName, "lblColourName"), u"");
    Click(ArmyPresetColorsForm::kScreenName, "btnAccept");
    // Accepting with nothing checked must not write a default colour, so the slot still holds the
    // earlier preset.
    EXPECT_EQ(Colour(1), alpha | 0x00BE963Cu);
}

TEST_F(ArmyPainter, LeavingWithUnsavedEditsHandsBackTheStoredScheme)
{
    Open(u"Bison Guard");
    const uint32_t stored = Colour(0);
    painter->Randomize();
    // Random colours have to be opaque: the top byte is the alpha.
    EXPECT_EQ(Colour(0) >> 24, 0xFFu);
    painter->StepChannel(UnitCustomizationForm::Red, Colour(0) >> 16 != 0xFF);
    // Without a real difference from the stored colour, the comparison at the end would pass even
    // if the edited scheme were handed back.
    ASSERT_NE(Colour(0), stored);
    UI::ScreenManager::i().ClickButton("UnitCustomization", "btnRandomize");

    // Escape with the picture panel open only hides it; the next asks.
    Click("UnitCustomization", "btnBadgeLoad");
    Plat::InputEvent escape;
    escape.kind = Plat::InputEventKind::Press;
    escape.key = Plat::InputKey::Escape;
    // The first Escape is reported as not used although it hides the panel; the second is used and
    // opens the question. The flush below makes that screen active.
    EXPECT_FALSE(painter->OnInput(escape));
    EXPECT_TRUE(painter->OnInput(escape));
    UI::ScreenManager::i().Flush();
    ASSERT_TRUE(Active(UnitCustomizationForm::kBackScreen));
    Click(UnitCustomizationForm::kBackScreen, "btnNo");
    EXPECT_TRUE(Active(UnitCustomizationForm::kScreenName));
    // Answering No is not a completion, so the callback must not have run yet.
    EXPECT_EQ(completions, 0);

    Click("UnitCustomization", "btnCancel");
    Click(UnitCustomizationForm::kBackScreen, "btnYes");
    EXPECT_FALSE(Active(UnitCustomizationForm::kScreenName));
    EXPECT_EQ(completions, 1);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(std::u16string(handed->GetUnitCustomization().GetForceName()), u"Bison Guard");
    // The handed scheme carries the stored colour, not the random one: leaving drops the edits but
    // still returns a usable scheme.
    EXPECT_EQ(handed->GetUnitCustomization().GetColour(0), stored);
    EXPECT_FALSE(painter->GetPreview().IsRunning());
}

TEST_F(ArmyPainter, TheSpectrumAndValueBarMapTheirEdges)
{
    Open(u"Bison Guard");
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(UnitCustomizationForm::kScreenName);
    // Builds a move that says where the pointer is but nothing about buttons, so the held state
    // has to come from the input system, which the next helper sets.
    auto pointer = [](float x, float y) {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::PointerMove;
        event.x = x;
        event.y = y;
        return event;
    };
    auto button = [](int32_t state) {
        Plat::InputEvent event;
        event.kind = state != 0 ? Plat::InputEventKind::Press : Plat::InputEventKind::Release;
        event.key = Plat::InputKey::MouseLeft;
        event.state = state;
        Plat::Input::PushEvent(event);
        // Poll takes the pushed event in, so that the button counts as held or released. The queue
        // is then emptied, leaving the state without an event that a later reader might pick up.
        Plat::Input::Poll();
        for (Plat::InputEvent drained; Plat::Input::PopEvent(drained);) {}
    };
    const UI::Rect2f spectrum =
        UI::ScreenManager::i().FindScreen("UnitCustomization")->FindWidget("CustomColourSpectrum")->rect;
    // Not used without a button held.
    EXPECT_FALSE(screen->SendWidgetEvent("CustomColourSpectrum", pointer(spectrum.left, spectrum.top)));
    EXPECT_FALSE(painter->IsModified());

    button(1);
    struct Case {
        float x, y; // across and down the spectrum, 0..1 inside it
        int32_t hue, saturation;
    };
    // Across gives hue 0 to 1535, down gives saturation 255 to 0. Points outside are held at the
    // nearest edge: 1.5, -0.5 counts as 1, 0 and gives 1535, 255. Half way down, 127.5 drops its
    // fraction to 127.
    const Case cases[] = {{0.0f, 0.0f, 0, 255}, {1.0f, 1.0f, 1535, 0}, {1.5f, -0.5f, 1535, 255}, {-0.2f, 0.5f, 0, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const float x = spectrum.left + (spectrum.right - spectrum.left) * c.x;
        const float y = spectrum.top + (spectrum.bottom - spectrum.top) * c.y;
        EXPECT_TRUE(screen->SendWidgetEvent("CustomColourSpectrum", pointer(x, y)));
        EXPECT_EQ(UnitCustomizationForm::GetPickerHsv().hue, c.hue);
        EXPECT_EQ(UnitCustomizationForm::GetPickerHsv().saturation, c.saturation);
    }
    EXPECT_TRUE(painter->IsModified());
    // The last point: hue 0 at half saturation, at the slot's value.
    const int32_t value = UnitCustomizationForm::GetPickerHsv().value;
    // Masked to the three colour bytes, so the alpha has no part in the comparison. The expected
    // bytes come from HsvToRgb at the value the picker kept, because the spectrum sets hue and
    // saturation only.
    EXPECT_EQ(painter->GetScheme()->GetUnitCustomization().GetColour(0) & 0xFFFFFFu,
              static_cast<uint32_t>(HsvToRgb(0, 127, value).red << 16 | HsvToRgb(0, 127, value).green << 8 |
                                    HsvToRgb(0, 127, value).blue));

    // The value bar: full at its top, none at its bottom and below.
    const UI::Rect2f bar = screen->FindWidget("CustomColourValue")->rect;
    // Top, bottom and a point below the bar: a drag that runs past the end must stay at 0 rather
    // than go negative.
    for (auto [y, expected] : {std::pair{bar.top, 255}, std::pair{bar.bottom, 0}, std::pair{bar.bottom + 0.1f, 0}}) {
        EXPECT_TRUE(screen->SendWidgetEvent("CustomColourValue", pointer(bar.left, y)));
        EXPECT_EQ(UnitCustomizationForm::GetPickerHsv().value, expected);
    }
    EXPECT_EQ(painter->GetScheme()->GetUnitCustomization().GetColour(0) & 0xFFFFFFu, 0u);
    // The button state belongs to the input system and not to this fixture, so a press left held
    // would reach the tests that follow.
    button(0);
}

TEST_F(ArmyPainter, ChangingArmyWithUnsavedEditsAsksFirst)
{
    Open(u"Bison Guard");
    Click("UnitCustomization", "btnRedUp");
    ASSERT_TRUE(painter->IsModified());
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The selection alone does not change the army while edits are unsaved; the answer in the box
    // decides.
    ASSERT_TRUE(screens.SelectItem("UnitCustomization", "comboArmy", 2));
    screens.Flush();
    ASSERT_TRUE(Active("MessageBox"));
    EXPECT_EQ(Text("MessageBox", "lblMsg"), Localizer::FormatText(23104).text);
    // No: the herd stays, with its edits.
    Click("MessageBox", "btnNo");
    // Index 0 again although item 2 was picked, so No also leaves the painter free to be asked a
    // second time, as below.
    EXPECT_EQ(painter->GetArmyIndex(), 0);
    EXPECT_TRUE(painter->IsModified());

    ASSERT_TRUE(screens.SelectItem("UnitCustomization", "comboArmy", 2));
    screens.Flush();
    Click("MessageBox", "btnYes");
    EXPECT_EQ(painter->GetArmyIndex(), 2);
    EXPECT_FALSE(painter->IsModified());
    // The new army opens on a scheme of its own, with that army's race, and starts without unsaved
    // edits.
    EXPECT_EQ(std::u16string(painter->GetScheme()->GetUnitCustomization().GetForceName()), u"Cinder Host");
    EXPECT_STREQ(painter->GetScheme()->GetLocalInfo().GetAssociatedRace(), "ash_court");
}

TEST_F(ArmyPainter, PickingAnotherSchemeLoadsItOrAsksFirst)
{
    Open(u"Bison Guard");
    NewScheme(u"Red Tide");
    Click("UnitCustomization", "btnRedUp");
    Click("UnitCustomization", "btnSave");
    Click("ArmySave", "btnOK");
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // Items are found by text, since their order depends on which user schemes exist. A failed
    // ASSERT leaves this lambda only, and the test goes on after the call.
    auto pick = [&](const char16_t* name) {
        UI::Screen* screen = screens.FindScreen("UnitCustomization");
        UI::TextComboBox combo;
        combo.Bind(screen, "comboScheme");
        const int32_t item = combo.FindItemText(name);
        ASSERT_NE(item, UI::TextListBox::LBI_Null) << testing::PrintToString(std::u16string(name));
        ASSERT_TRUE(screens.SelectItem("UnitCustomization", "comboScheme", item));
        screens.Flush();
    };
    auto force = [&] { return std::u16string(painter->GetScheme()->GetUnitCustomization().GetForceName()); };

    // No edits: the stored scheme loads at once.
    pick(u"Bison Guard");
    EXPECT_EQ(force(), u"Bison Guard");
    EXPECT_FALSE(Active("MessageBox"));
    const uint32_t guard = Colour(0);

    // Edits: No keeps the scheme and its selection.
    Click("UnitCustomization", "btnBlueUp");
    pick(u"Red Tide");
    ASSERT_TRUE(Active("MessageBox"));
    Click("MessageBox", "btnNo");
    // The list had already moved to "Red Tide" when the question came up, so the scheme and the
    // label are both checked.
    EXPECT_EQ(force(), u"Bison Guard");
    EXPECT_EQ(Text("UnitCustomization", "lblForceName"), u"Bison Guard");
    EXPECT_TRUE(painter->IsModified());
    // Yes drops the edits for the other's stored colours.
    pick(u"Red Tide");
    Click("MessageBox", "btnYes");
    EXPECT_FALSE(painter->IsModified());
    EXPECT_EQ(force(), u"Red Tide");
    EXPECT_EQ(Colour(0),
              GetUnitCustomizationManager()->GetTeamColourForForce(u"Red Tide")->GetUnitCustomization().GetColour(0));
    // Guards the comparison above: the two schemes differ by the saved red step, so equal colours
    // would mean the old scheme was still loaded.
    EXPECT_NE(Colour(0), guard);

    // The camera buttons turn the preview by a sixty-fourth of a half turn.
    Click("UnitCustomization", "btnOrbitUp");
    Click("UnitCustomization", "btnOrbitRight");
    // A quarter of pi times a sixteenth is about 0.0491 radians. Up raises the pitch, while right
    // lowers the yaw, hence the minus sign on the next line.
    EXPECT_FLOAT_EQ(painter->GetPreview().GetPitch(), 0.785398163f * 0.0625f);
    EXPECT_FLOAT_EQ(painter->GetPreview().GetYaw(), -0.785398163f * 0.0625f);
}

} // namespace
