// The options store: every row kind's way from the stored value to the row
// state and back, the profile rows' defaults and ranges, the rows without a
// profile, the rules' rows and the resolution list.
#include "Src/FrontEnd/UIFrontEnd/OptionsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

using Store = GameOptionsStore;
using Keys = std::vector<std::pair<const char*, int>>;

vx::DisplayMode StoreMode(int32_t w, int32_t h, uint8_t bpp)
{
    vx::DisplayMode m;
    m.width = w;
    m.height = h;
    m.bitsPerPixel = bpp;
    return m;
}

// The store is handed pointers to ini and profile, so a test can replace or refill either object
// in place and the store works on the new contents at its next load or save. SetUp gives every
// test the same three usable resolutions.
class OptionsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.UseLocalIni(&ini);
        store.UseProfileConfig(&profile);
        vx::DriverDesc driver;
        // Three of these must fall out: 640x480 is too small, 799x600 is one pixel short of the
        // 800 wide minimum, and 1280x1024 has only 8 bits. The repeated 1024x768x32 must collapse
        // into one entry, which leaves indices 0 to 2 for the tests below.
        driver.modes = {StoreMode(640, 480, 32),  StoreMode(800, 600, 16),  StoreMode(1024, 768, 16),
                        StoreMode(1024, 768, 32), StoreMode(1024, 768, 32), StoreMode(1280, 1024, 8),
                        StoreMode(799, 600, 32)};
        store.BuildResolutionList(&driver);
    }
    // An absent key gives nullopt, so a stored 0 and a key that was not written stay
    // distinguishable in the checks.
    std::optional<int> IniValue(const char* key) const
    {
        int v = 0;
        if (!ini.GetInt(key, v)) return std::nullopt;
        return v;
    }
    // The pop has to match the push, or the next lookup would start inside this table instead of
    // at the top level.
    double ProfileNumber(const char* table, const char* key)
    {
        profile.PushTable(table);
        const double v = profile.GetNumber(key);
        profile.PopTable();
        return v;
    }

    // Records the volume calls that the store makes, which the profile tests read from
    // soundVolumes.
    RecordingApplication app;
    ConfigFile ini;
    LuaConfig profile;
    Store store;
};

TEST_F(OptionsStoreTest, TheResolutionListKeepsLargeEnoughModesOf16Or32BitsOnce)
{
    // Order matters as well as content: the modes keep the driver's order, and the list index of
    // the resolution row counts along it.
    const std::vector<Store::Resolution> expected = {{800, 600, 16}, {1024, 768, 16}, {1024, 768, 32}};
    EXPECT_EQ(store.GetResolutions(), expected);
    // A null driver description empties the list built in SetUp instead of leaving the old modes
    // in place.
    store.BuildResolutionList(nullptr);
    EXPECT_TRUE(store.GetResolutions().empty());
}

// Local.ini rows: stored keys -> row state -> keys written back unchanged.
TEST_F(OptionsStoreTest, LocalIniRowsRoundTripThroughTheirRowState)
{
    // One stored state, the row state it must load as and the keys that state must write. Each row
    // kind fills one of choice, slider and listIndex and marks the other two as not applicable.
    struct Case {
        int32_t tab;
        int32_t row;
        Keys stored;
        int32_t choice;    // expected radio choice (kNoChoice: not a radio row)
        float slider;      // expected slider (NAN: not a slider row)
        int32_t listIndex; // expected list index (-2: not a list row)
        Keys written;
    };
    // Zero is a real slider position, so the marker for rows without a slider has to lie outside
    // the numbers. It is tested with isnan because NAN compares unequal even to itself.
    const float n = NAN;
    // Gamma runs from 5 to 15 over the slider: 3 is held at 0.0 and written as 5, 20 at 1.0 and
    // written as 15, and a missing key gives 0.5 and 10. A resolution with no match, such as 24
    // bits, selects index 0, while a missing depth counts as 16. A shadow level counts only if the
    // levels below it are on, so blob and volume without map load as low and write volume 0.
    // sound_limitsamples is inverted: 1 loads as off, and on is written as 0.
    const Case kCases[] = {
        {Store::kGraphics, 0, {{"screengamma", 3}}, Store::kNoChoice, 0.0f, -2, {{"screengamma", 5}}},
        {Store::kGraphics, 0, {{"screengamma", 20}}, Store::kNoChoice, 1.0f, -2, {{"screengamma", 15}}},
        {Store::kGraphics, 0, {}, Store::kNoChoice, 0.5f, -2, {{"screengamma", 10}}},
        {Store::kGraphics,
         1,
         {{"screenwidth", 1024}, {"screenheight", 768}, {"screendepth", 32}},
         Store::kNoChoice,
         n,
         2,
         {{"screenwidth", 1024}, {"screenheight", 768}, {"screendepth", 32}}},
        {Store::kGraphics,
         1,
         {{"screenwidth", 1024}, {"screenheight", 768}, {"screendepth", 24}},
         Store::kNoChoice,
         n,
         0,
         {{"screenwidth", 800}, {"screenheight", 600}, {"screendepth", 16}}},
        {Store::kGraphics,
         1,
         {{"screenwidth", 1024}, {"screenheight", 768}},
         Store::kNoChoice,
         n,
         1,
         {{"screenwidth", 1024}, {"screenheight", 768}, {"screendepth", 16}}},
        {Store::kGraphics, 2, {}, Store::kHigh, n, -2, {{"modeldetail", 2}}},
        {Store::kGraphics, 3, {}, Store::kMed, n, -2, {{"texturedetail", 1}}},
        {Store::kGraphics, 3, {{"texturedetail", 9}}, Store::kHigh, n, -2, {{"texturedetail", 2}}},
        {Store::kGraphics, 4, {}, Store::kLow, n, -2, {{"terrainenablefowblur", 0}}},
        {Store::kGraphics, 5, {{"event_detail_level", 1}}, Store::kMed, n, -2, {{"event_detail_level", 1}}},
        {Store::kGraphics,
         6,
         {{"shadowblob", 1}, {"shadowmap", 0}, {"shadowvolume", 1}},
         Store::kLow,
         n,
         -2,
         {{"shadowblob", 1}, {"shadowmap", 0}, {"shadowvolume", 0}}},
        {Store::kGraphics, 6, {}, Store::kNone, n, -2, {{"shadowblob", 0}, {"shadowmap", 0}, {"shadowvolume", 0}}},
        {Store::kGraphics,
         6,
         {{"shadowblob", 1}, {"shadowmap", 1}, {"shadowvolume", 0}},
         Store::kMed,
         n,
         -2,
         {{"shadowblob", 1}, {"shadowmap", 1}, {"shadowvolume", 0}}},
        {Store::kGraphics,
         6,
         {{"shadowblob", 2}, {"shadowmap", 2}, {"shadowvolume", 2}},
         Store::kHigh,
         n,
         -2,
         {{"shadowblob", 1}, {"shadowmap", 1}, {"shadowvolume", 1}}},
        {Store::kGraphics, 7, {{"dynamiclights", 0}}, Store::kMed, n, -2, {{"dynamiclights", 2}}},
        {Store::kGraphics, 7, {{"dynamiclights", 3}}, Store::kHigh, n, -2, {{"dynamiclights", 3}}},
        {Store::kGraphics, 8, {{"fx_detail_level", 0}}, Store::kLow, n, -2, {{"fx_detail_level", 0}}},
        {Store::kGraphics, 9, {}, Store::kOn, n, -2, {{"cameradetail", 1}}},
        {Store::kGraphics, 9, {{"cameradetail", 0}}, Store::kOff, n, -2, {{"cameradetail", 0}}},
        {Store::kGraphics, 10, {{"unit_occlusion", -3}}, Store::kOn, n, -2, {{"unit_occlusion", 1}}},
        {Store::kGraphics, 11, {{"persistent_bodies", -1}}, Store::kNone, n, -2, {{"persistent_bodies", 0}}},
        {Store::kGraphics, 11, {{"persistent_bodies", 7}}, Store::kNone, n, -2, {{"persistent_bodies", 0}}},
        {Store::kGraphics, 11, {{"persistent_bodies", 2}}, Store::kMed, n, -2, {{"persistent_bodies", 2}}},
        {Store::kGraphics, 12, {{"persistent_decals", 5}}, Store::kLow, n, -2, {{"persistent_decals", 0}}},
        {Store::kGraphics, 12, {{"persistent_decals", 2}}, Store::kHigh, n, -2, {{"persistent_decals", 2}}},
        {Store::kSound, 0, {{"sound_limitsamples", 2}}, Store::kOn, n, -2, {{"sound_limitsamples", 0}}},
        {Store::kSound, 0, {{"sound_limitsamples", 1}}, Store::kOff, n, -2, {{"sound_limitsamples", 1}}},
        {Store::kSound, 1, {{"sound_quality", 7}}, Store::kMed, n, -2, {{"sound_quality", 1}}},
        {Store::kSound, 1, {{"sound_quality", 0}}, Store::kLow, n, -2, {{"sound_quality", 0}}},
        {Store::kSound, 2, {{"sound_nrchannels", 48}}, Store::kMed, n, -2, {{"sound_nrchannels", 32}}},
        {Store::kSound, 2, {{"sound_nrchannels", 64}}, Store::kHigh, n, -2, {{"sound_nrchannels", 64}}},
        {Store::kSound, 2, {}, Store::kMed, n, -2, {{"sound_nrchannels", 32}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "tab " << c.tab << " row " << c.row);
        // Starting from an empty file keeps keys of the previous case from standing in for ones
        // this case leaves out to test the default.
        ini = ConfigFile();
        for (const auto& [key, value] : c.stored) ini.SetInt(key, value);
        store.LoadRow(c.tab, c.row);
        const Store::RowState& state = store.State(c.tab, c.row);
        if (c.choice != Store::kNoChoice) {
            EXPECT_EQ(state.choice, c.choice);
        }
        if (!std::isnan(c.slider)) {
            EXPECT_FLOAT_EQ(state.slider, c.slider);
        }
        if (c.listIndex != -2) {
            EXPECT_EQ(state.listIndex, c.listIndex);
        }
        // Emptied again before saving, so that a matching value can only come from StoreRow and
        // not from the keys loaded above.
        ini = ConfigFile();
        store.StoreRow(c.tab, c.row);
        // Only the listed keys are compared; a further key written by the row would go unnoticed
        // here.
        for (const auto& [key, value] : c.written) EXPECT_EQ(IniValue(key), value) << key;
    }
}

TEST_F(OptionsStoreTest, GammaAndResolutionStoreTheRowState)
{
    // On the 5 to 15 range 0.55 lies at 10.5, and the whole number stored for it is 10, not 11.
    store.State(Store::kGraphics, 0).slider = 0.55f;
    store.StoreRow(Store::kGraphics, 0);
    EXPECT_EQ(IniValue("screengamma"), 10);

    // A changed resolution also leaves the window mode, once.
    store.State(Store::kGraphics, 1).listIndex = 1;
    // StoreRow uses this flag up: the first save writes screenwindowed as 0 and clears the flag.
    store.SetResolutionChanged(true);
    store.StoreRow(Store::kGraphics, 1);
    EXPECT_EQ(IniValue("screenwidth"), 1024);
    EXPECT_EQ(IniValue("screendepth"), 16);
    EXPECT_EQ(IniValue("screenwindowed"), 0);
    EXPECT_FALSE(store.GetResolutionChanged());
    // Set back to 1 so that a second save which still touched the window mode would show; with the
    // flag cleared the value must survive.
    ini.SetInt("screenwindowed", 1);
    store.StoreRow(Store::kGraphics, 1);
    EXPECT_EQ(IniValue("screenwindowed"), 1);

    // An empty list selects nothing and stores nothing.
    store.BuildResolutionList(nullptr);
    // Without a fresh file the 1024 saved above would still be found by the last check.
    ini = ConfigFile();
    store.LoadRow(Store::kGraphics, 1);
    // Index 0 is only a resting value here, as the list has no element 0. Saving therefore has to
    // look at the list before it uses the index.
    EXPECT_EQ(store.State(Store::kGraphics, 1).listIndex, 0);
    store.StoreRow(Store::kGraphics, 1);
    EXPECT_FALSE(IniValue("screenwidth"));
}

// Profile rows: stored values, defaults written back, out-of-range values
// replaced, and what is written from the row state.
TEST_F(OptionsStoreTest, ProfileRowsReadDefaultsAndRangesAndStoreNumbers)
{
    // VolumeSfx and scrollRate are above their ranges, VolumeVoice and invertDeclination are
    // missing, and VolumeAmbient and invertPan are valid, so one load covers the three situations.
    ASSERT_TRUE(profile.RunString("Sound = { VolumeAmbient = 0.3, VolumeSfx = 1.5 } "
                                  "Controls = { scrollRate = 3.5, invertPan = 0 }"));
    store.LoadAll();
    EXPECT_FLOAT_EQ(store.State(Store::kSound, 3).slider, 0.3f);
    EXPECT_FLOAT_EQ(store.State(Store::kSound, 4).slider, 0.75f);
    EXPECT_DOUBLE_EQ(ProfileNumber("Sound", "VolumeSfx"), 0.75) << "the default is written back";
    EXPECT_DOUBLE_EQ(ProfileNumber("Sound", "VolumeVoice"), 0.75);
    EXPECT_DOUBLE_EQ(ProfileNumber("Controls", "scrollRate"), 1.0) << "out of range: the default";
    // The default rate 1.0 sits at 0.45 because the slider spans 0.1 to 2.1: (1.0 - 0.1) / 2.0 =
    // 0.45.
    EXPECT_NEAR(store.State(Store::kControls, 0).slider, 0.45f, 1e-6f);
    EXPECT_EQ(store.State(Store::kControls, 1).choice, Store::kOff);
    EXPECT_EQ(store.State(Store::kControls, 2).choice, Store::kOff);
    EXPECT_DOUBLE_EQ(ProfileNumber("Controls", "invertDeclination"), 0.0);
    // Has to stop the test when it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(app.soundVolumes.empty()) << "loading puts the music volume into effect";
    EXPECT_EQ(app.soundVolumes.back(), std::make_pair(int32_t(ApplicationServices::kSoundMusic), 0.75f));

    store.State(Store::kSound, 3).slider = 0.5f;
    store.State(Store::kControls, 0).slider = 1.0f;
    store.State(Store::kControls, 1).choice = Store::kOn;
    store.State(Store::kControls, 2).choice = Store::kOn;
    // Drops the calls made while loading, so the list compared below holds only what saving and
    // applying caused.
    app.soundVolumes.clear();
    store.StoreAndApplyAll();
    EXPECT_DOUBLE_EQ(ProfileNumber("Sound", "VolumeAmbient"), 0.5);
    // Full slider gives the top of the range, 0.1 + 1.0 * 2.0 = 2.1. The tolerance covers the
    // float slider ending up as a double.
    EXPECT_NEAR(ProfileNumber("Controls", "scrollRate"), 2.1, 1e-6);
    EXPECT_DOUBLE_EQ(ProfileNumber("Controls", "invertPan"), 1.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Controls", "invertDeclination"), 1.0);
    // The exact sequence is compared, so both the order, with music last, and a repeated call
    // would matter. Ambient alone was moved; the others carry the default 0.75 from loading.
    const std::vector<std::pair<int32_t, float>> applied = {{ApplicationServices::kSoundAmbient, 0.5f},
                                                            {ApplicationServices::kSoundSfx, 0.75f},
                                                            {ApplicationServices::kSoundVoice, 0.75f},
                                                            {ApplicationServices::kSoundMusic, 0.75f}};
    EXPECT_EQ(app.soundVolumes, applied);
}

TEST_F(OptionsStoreTest, WithoutAProfileItsRowsKeepTheirStateAndStoreNothing)
{
    store.UseProfileConfig(nullptr, true);
    // 0.2 differs from the 0.75 default, so a load that fell back to defaults without a profile
    // would be noticed.
    store.State(Store::kSound, 6).slider = 0.2f;
    store.State(Store::kControls, 1).choice = Store::kOff;
    store.LoadAll();
    EXPECT_FLOAT_EQ(store.State(Store::kSound, 6).slider, 0.2f);
    EXPECT_EQ(store.State(Store::kControls, 1).choice, Store::kOff);
    EXPECT_EQ(store.State(Store::kSound, 0).choice, Store::kOn) << "Local.ini rows still load";
    store.StoreAndApplyAll();
    EXPECT_TRUE(app.soundVolumes.empty());
    // The detached profile object must stay untouched: not even an empty Sound table may appear in
    // it.
    EXPECT_EQ(profile.GetType("Sound"), LuaConfig::TypeNil);
    EXPECT_EQ(IniValue("sound_limitsamples"), 0);
}

TEST_F(OptionsStoreTest, RulesRowsFollowTheOptionValuesOnce)
{
    // The callbacks hold this local by reference, so they may run only while the test body does.
    // The second one adds 10, which tells its calls from those of the first.
    std::vector<int32_t> set;
    std::vector<GameUIOption> options(3);
    options[0] = {900, 950, 0, [&set](int32_t v) { set.push_back(v); }, 5};
    options[1] = {901, 951, 1, [&set](int32_t v) { set.push_back(10 + v); }, 1};
    options[2] = {902, 952, 1, {}, 9};
    store.AddModuleRows(options);
    // The repeated call must replace or ignore, not append: three built-in rows plus three options
    // stay 6, not 9.
    store.AddModuleRows(options);
    ASSERT_EQ(store.RowCount(Store::kControls), 6);
    // The states run parallel to the rows, so both have to grow together.
    EXPECT_EQ(store.GetTab(Store::kControls).states.size(), 6u);
    EXPECT_EQ(store.Desc(Store::kControls, 4).nameId, 901u);
    EXPECT_EQ(store.Desc(Store::kControls, 4).kind, Store::kLowMedHigh);
    // Values out of range are still usable: 5 on an on/off option counts as on, and 9 on a
    // three-step option is held at high.
    EXPECT_EQ(store.State(Store::kControls, 3).choice, Store::kOn);
    EXPECT_EQ(store.State(Store::kControls, 4).choice, Store::kMed);
    EXPECT_EQ(store.State(Store::kControls, 5).choice, Store::kHigh);

    store.State(Store::kControls, 3).choice = Store::kOff;
    store.State(Store::kControls, 4).choice = Store::kNone; // no low/medium/high choice: 0
    store.StoreAndApplyAll();
    EXPECT_EQ(store.GetModuleOptions()[0].value, 0);
    EXPECT_EQ(store.GetModuleOptions()[1].value, 0);
    // The 9 is saved back as 2, the value of high, and the option without a callback is stored
    // without a call.
    EXPECT_EQ(store.GetModuleOptions()[2].value, 2);
    // 0 comes from the first callback and 10 + 0 from the second. The exact match also shows that
    // adding the rows called neither of them.
    EXPECT_EQ(set, (std::vector<int32_t>{0, 10}));
}

} // namespace
