// The options popup on its screen file: rows shown per tab, change
// tracking through the row widgets, the restart and leave questions, and
// a stored volume near the slider's ends that opening leaves alone.
#include "Src/FrontEnd/UIFrontEnd/Forms/OptionsPopupForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

using Store = GameOptionsStore;

// Hands out the front end that the fixture sets in SetUp, null until then. The pointer owns
// nothing, since the fixture holds the front end as a member.
class OptionsFrontEndApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

UI::ScreenManager& OptionsScreens()
{
    return UI::ScreenManager::i();
}

// Builds the full name of a widget inside one list row. The prefix in the name goes with the row's
// kind: the tests use 0_ for on/off radio buttons, 1_ for LOW/MED/HIGH, 3_ for a combo box and 4_
// for a slider with its test button. The row counts from 0. It matches the store's row number in
// these tests because they address rows outside a game, where the graphics tab shows all 13.
std::string OptionsRowItem(int32_t listRow, const char* name)
{
    return UI::CustomListBox::SubItemName(OptionsForm::kListName, listRow, name);
}

// Runs the real popup against settings held in memory. The form's store is given pointers to the
// ini and profile members, so both are declared before the form and outlive it. Tests drive the
// popup through widget clicks, then read the result from the form, from these two configs or from
// the recording application.
class OptionsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            FilePath::AddAlias("data", "optionstest", 100, FilePathHD::Create(GRAVETIDE_DATA_DIR "/Engine/Data", 1)));
        m_loc = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
        app.frontEnd = &frontEnd;
        // The box must be in the screen table before it is fetched on the next line. The table
        // owns it, and the raw pointer kept here is good only until TearDown resets that entry.
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
        box = frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen);
        ASSERT_NE(box, nullptr);
        // These starting values are what the tests measure against: volumes close to 1 and 0, and
        // a model detail of 1, which the graphics tab shows as MED.
        ASSERT_TRUE(profile.RunString("Sound = { VolumeMusic = 0.97, VolumeSfx = 0.03 }"));
        ini.SetInt("modeldetail", 1);
        form = std::make_unique<OptionsForm>();
        form->GetStore().UseLocalIni(&ini);
        form->GetStore().UseProfileConfig(&profile);
    }
    void TearDown() override
    {
        // The form goes first, while the message box and the loaded screens it works with still
        // exist. The string resources and the data alias, which SetUp added before them, go last.
        form.reset();
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)].reset();
        OptionsScreens().UnloadAllScreens();
        Localizer::ResUnload(m_loc);
        FilePath::RemoveAlias("data", "optionstest");
    }
    void Open(bool inGame = false)
    {
        // The mode has to be set before the screen is activated, because opening is what fills the
        // list and the mode decides which rows are shown.
        form->SetInGame(inGame);
        ActivateScreenByName(OptionsForm::kScreenName, 0);
    }
    bool IsOpen() const
    {
        // Flushing first lets pending screen changes take effect, so a close asked for by the
        // click just before is already seen here.
        OptionsScreens().Flush();
        return OptionsScreens().IsScreenActive(OptionsForm::kScreenName);
    }
    bool Click(const std::string& widget)
    {
        // False means that the click reached no such button. One test relies on this to show that
        // a row lacks a test button.
        return OptionsScreens().ClickButton(OptionsForm::kScreenName, widget.c_str());
    }
    bool ClickRadio(const std::string& widget)
    {
        return OptionsScreens().ClickRadioButton(OptionsForm::kScreenName, widget.c_str());
    }
    // The question shown (its text), or none; the box stays up.
    std::optional<std::u16string> Question()
    {
        OptionsScreens().Flush();
        if (!box->IsShown()) return std::nullopt;
        return box->GetMessage();
    }
    void Answer(const char* button)
    {
        // A failed assertion here leaves only this helper, and the calling test goes on. The flush
        // afterwards carries out what the answer set off, such as closing the popup.
        ASSERT_TRUE(OptionsScreens().FindScreen("MessageBox")->ClickButton(button));
        OptionsScreens().Flush();
    }
    int32_t ListRows() const
    {
        // Also works after the popup has closed: the screen can still be found and its list then
        // counts 0 rows.
        UI::CustomListBox list(OptionsScreens().FindScreen(OptionsForm::kScreenName), OptionsForm::kListName);
        return list.GetItemCount();
    }
    // Tells a key that was never stored (no value) from one stored as 0, which is a real setting
    // here: camera detail off is 0.
    std::optional<int> IniValue(const char* key) const
    {
        int v = 0;
        if (!ini.GetInt(key, v)) return std::nullopt;
        return v;
    }

    Localizer::ResourceList m_loc;
    OptionsFrontEndApp app;
    UIFrontEnd frontEnd;
    UIMessageBox* box = nullptr;
    ConfigFile ini;
    LuaConfig profile;
    std::unique_ptr<OptionsForm> form;
};

TEST_F(OptionsFormTest, TabsShowTheirRowsAndInAGameOnlyThoseShownThere)
{
    Open();
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(form->GetCurrentTab(), Store::kGraphics);
    EXPECT_EQ(ListRows(), 13);
    // The row's widgets follow its kind and state: model detail (MED).
    UI::RadioButton medium(OptionsScreens().FindScreen(OptionsForm::kScreenName),
                           OptionsRowItem(2, "1_radiobutton_MED").c_str());
    // Checked because SetUp stored modeldetail as 1.
    EXPECT_TRUE(medium.GetChecked());
    UI::TextComboBox resolutions(OptionsScreens().FindScreen(OptionsForm::kScreenName),
                                 OptionsRowItem(1, "3_combobox").c_str());
    EXPECT_EQ(resolutions.GetItemCount(), static_cast<int32_t>(form->GetStore().GetResolutions().size()));
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    EXPECT_EQ(form->GetCurrentTab(), Store::kSound);
    EXPECT_EQ(ListRows(), 7);
    ASSERT_TRUE(Click("btn_Back"));
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ListRows(), 0) << "closing destroys the rows";

    Open(true);
    EXPECT_EQ(ListRows(), 6) << "graphics rows 0, 4, 7, 10, 11, 12";
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    EXPECT_EQ(ListRows(), 4);
    ASSERT_TRUE(ClickRadio("btn_Controls"));
    EXPECT_EQ(ListRows(), 3);
}

// Opening with volumes near the slider's ends and leaving is no change: no
// question, and an Accept would store the volumes as they were.
TEST_F(OptionsFormTest, OpeningAndLeavingIsNoChangeEvenForVolumesNearTheEnds)
{
    Open();
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    // Row 6 is the music volume and row 4 the effects volume. The comparison is tight enough to
    // catch a slider widget that writes a rounded or clamped value back to the store while its row
    // is being built.
    EXPECT_FLOAT_EQ(form->GetStore().State(Store::kSound, 6).slider, 0.97f);
    EXPECT_FLOAT_EQ(form->GetStore().State(Store::kSound, 4).slider, 0.03f);
    EXPECT_FALSE(form->IsChanged());
    ASSERT_TRUE(Click("btn_Back"));
    EXPECT_EQ(Question(), std::nullopt);
    EXPECT_FALSE(IsOpen());

    Open();
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    ASSERT_TRUE(Click("btn_Accept"));
    EXPECT_EQ(Question(), std::nullopt);
    profile.PushTable("Sound");
    // The tolerance leaves room for float rounding, while a volume snapped to 1 or 0 would be off
    // by 0.03 and fail.
    EXPECT_NEAR(profile.GetNumber("VolumeMusic"), 0.97, 1e-6);
    EXPECT_NEAR(profile.GetNumber("VolumeSfx"), 0.03, 1e-6);
    profile.PopTable();
}

// The music slider is heard while dragged; throwing the change away puts
// the stored volume back.
TEST_F(OptionsFormTest, DraggingTheMusicSliderIsHeardAtOnceAndBackRestoresIt)
{
    Plat::Input::Setup(false, 0);
    Open();
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    Plat::InputEvent press;
    press.kind = Plat::InputEventKind::Press;
    press.key = Plat::InputKey::MouseLeft;
    Plat::Input::PushEvent(press);
    // Polling takes the pushed press into the input state, so the left button counts as held. The
    // loop below then empties the queue, so the press is never delivered as an event and only the
    // held state remains for the drag.
    Plat::Input::Poll();
    Plat::InputEvent drained;
    while (Plat::Input::PopEvent(drained)) {}
    const std::string track = OptionsRowItem(6, "4_slider_Bar");
    const UI::Rect2f rect = *OptionsScreens().GetWidgetRect(OptionsForm::kScreenName, track.c_str());
    Plat::InputEvent move;
    move.kind = Plat::InputEventKind::PointerMove;
    move.key = Plat::InputKey::PointerMove;
    // Halfway along the track, so the slider should read 0.5: a track from 100 to 300 would give x
    // = 200.
    move.x = rect.left + 0.5f * (rect.right - rect.left);
    move.y = rect.CentreY();
    // Drops the volumes recorded while opening, so that what follows can only come from the drag.
    app.soundVolumes.clear();
    ASSERT_TRUE(OptionsScreens().FindScreen(OptionsForm::kScreenName)->SendWidgetEvent(track.c_str(), move));
    ASSERT_FALSE(app.soundVolumes.empty());
    EXPECT_EQ(app.soundVolumes.back().first, ApplicationServices::kSoundMusic);
    EXPECT_NEAR(app.soundVolumes.back().second, 0.5f, 1e-4f);
    EXPECT_TRUE(form->IsChanged());
    EXPECT_FALSE(form->IsRestartNeeded());

    ASSERT_TRUE(Click("btn_Back"));
    Answer("btnYes");
    EXPECT_FALSE(IsOpen());
    // The last volume sent must be the stored 0.97 and not the dragged 0.5. The cast gives the
    // pair the same type as the recorded entries.
    EXPECT_EQ(app.soundVolumes.back(), std::make_pair(int32_t(ApplicationServices::kSoundMusic), 0.97f));
    Plat::Input::Shutdown();
}

// A test button plays its row's sample at the row's volume on the one test
// channel; a second press replaces it and closing the popup stops it.
TEST_F(OptionsFormTest, TestButtonsPlayTheRowsSampleOnOneChannel)
{
    TempFolder samples{"optionsamples"};
    // Empty files will do, since the test looks at channel handles and not at what is heard.
    samples.Write("Sound/Samples/ambient_sample.wav", "");
    samples.Write("Sound/Samples/fx_sample.wav", "");
    ASSERT_TRUE(FilePath::AddAlias("data", "samples", 110, FilePathHD::Create(samples.Path().string().c_str(), 1)));
    ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
    ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
    ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));

    Open();
    ASSERT_TRUE(ClickRadio("btn_Sound"));
    EXPECT_FALSE(OptionsForm::GetTestChannel().IsValid());
    ASSERT_TRUE(Click(OptionsRowItem(3, "4_btn_Test")));
    // Keeps a copy of the handle, so that the second press can be shown to have started a new
    // playback and not left the first one in place.
    const se::ChannelHandle first = OptionsForm::GetTestChannel();
    EXPECT_TRUE(first.IsValid());
    ASSERT_TRUE(Click(OptionsRowItem(4, "4_btn_Test")));
    EXPECT_TRUE(OptionsForm::GetTestChannel().IsValid());
    EXPECT_FALSE(OptionsForm::GetTestChannel() == first);
    EXPECT_FALSE(Click(OptionsRowItem(6, "4_btn_Test"))) << "the music row has no test button";
    ASSERT_TRUE(Click("btn_Back"));
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(OptionsForm::GetTestChannel().IsValid());

    se::Interface::Shutdown();
    se::SoundParamManager::Shutdown();
    FilePath::RemoveAlias("data", "samples");
}

// What a change, then Accept or Back, asks and leaves behind.
TEST_F(OptionsFormTest, AcceptAndBackAskAsTheChangesNeed)
{
    const std::u16string restart = Localizer::GetString(OptionsForm::kRestartQuestion).text;
    const std::u16string leave = Localizer::GetString(OptionsForm::kLeaveQuestion).text;
    // With an empty text, the later comparisons could match a box that shows no message at all.
    ASSERT_FALSE(restart.empty());

    // A change without restart: Accept stores and closes, no question.
    Open();
    ASSERT_TRUE(ClickRadio(OptionsRowItem(9, "0_radiobutton_OFF")));
    EXPECT_TRUE(form->IsChanged());
    EXPECT_FALSE(form->IsRestartNeeded());
    ASSERT_TRUE(Click("btn_Accept"));
    EXPECT_EQ(Question(), std::nullopt);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(IniValue("cameradetail"), 0);

    // A restart change, No: every row reloaded, open on the same tab.
    Open();
    ASSERT_TRUE(ClickRadio(OptionsRowItem(2, "1_radiobutton_LOW")));
    EXPECT_TRUE(form->IsRestartNeeded());
    ASSERT_TRUE(Click("btn_Accept"));
    EXPECT_EQ(Question(), restart);
    Answer("btnNo");
    EXPECT_TRUE(IsOpen());
    EXPECT_FALSE(form->IsChanged());
    EXPECT_EQ(form->GetCurrentTab(), Store::kGraphics);
    // The reload reads the stored 1 again, so the row returns to MED and the LOW just picked is
    // gone.
    EXPECT_EQ(form->GetStore().State(Store::kGraphics, 2).choice, Store::kMed);
    EXPECT_EQ(IniValue("modeldetail"), 1);
    EXPECT_TRUE(app.restartRequests.empty());

    // Again, Yes: stored, and the devices restart.
    ASSERT_TRUE(ClickRadio(OptionsRowItem(2, "1_radiobutton_HIGH")));
    ASSERT_TRUE(Click("btn_Accept"));
    EXPECT_EQ(Question(), restart);
    Answer("btnYes");
    EXPECT_EQ(IniValue("modeldetail"), 2);
    // One request in the whole test: neither the camera change nor the restart answered with No
    // added any.
    EXPECT_EQ(app.restartRequests, std::vector<int32_t>{1});

    // Back with a change asks; No stays with the change, Yes throws it away.
    ActivateScreenByName(OptionsForm::kScreenName, 0);
    // Row 9 was stored as OFF by the first Accept, so ON is a real change and Back has something
    // to ask about.
    ASSERT_TRUE(ClickRadio(OptionsRowItem(9, "0_radiobutton_ON")));
    ASSERT_TRUE(Click("btn_Back"));
    EXPECT_EQ(Question(), leave);
    // Escape while the question is up does not close the popup.
    Plat::InputEvent escape;
    escape.kind = Plat::InputEventKind::Press;
    escape.key = Plat::InputKey::Escape;
    EXPECT_FALSE(form->OnInput(escape));
    Answer("btnNo");
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(form->IsChanged());
    EXPECT_TRUE(form->OnInput(escape)) << "Escape is Back";
    EXPECT_EQ(Question(), leave);
    Answer("btnYes");
    EXPECT_FALSE(IsOpen());
    // Throwing the change away brings the row back to the stored OFF, and the ini keeps its 0.
    EXPECT_EQ(form->GetStore().State(Store::kGraphics, 9).choice, Store::kOff);
    EXPECT_EQ(IniValue("cameradetail"), 0);
}

} // namespace
