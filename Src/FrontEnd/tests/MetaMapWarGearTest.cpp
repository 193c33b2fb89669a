// The war gear selection and commander screens, driven through their Flash
// movies: on the sample campaign (the herd owns the horn helm; the iron
// horns need it; at most two items) and on small campaigns of the tests'
// own for lists the sample cannot hold (more than ten items, clauses that
// name nothing, chains of prerequisites, many race powers and strongholds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCommanderForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/NullCampaign.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace wargear_test {

using campaigntest::sample::kAshfall;
using campaigntest::sample::kHerd;
using campaigntest::sample::kRidge;
// Short names for the three screens under test. Commands go to a screen by name and its recorded
// calls are read back the same way, so the helpers below take one of these.
constexpr const char* kSelection = MetaMapWarGearSelection::kScreenName;
constexpr const char* kCommander = MetaMapCommanderScreen::kScreenName;
constexpr const char* kBox = MetaMapMessageBox::kScreenName;

using Entry = MetaMapWarGearBase::WarGearEntry;

// Hands the fixture's front end to code that asks the application for one. The pointer is
// borrowed: SetUp sets it and TearDown clears it, so it must not be relied on outside a running
// test.
class WarGearApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

// A war gear item of a test campaign.
struct FakeItem {
    // The clause is a key on the model, and the next two fields are the values it takes with the
    // item on or off. Items sharing a clause compete for it, as "head" does in the tests below.
    int32_t id;
    const char* clause;
    const char* equipped;
    const char* unequipped;
    // Ids of other items, not indexes into the campaign's list.
    std::vector<int32_t> prerequisites;
    float opacity = 1.0f;
    int32_t stat = 0; // counts for the statistics when not 0
};

// A campaign of war gear items, strongholds, race powers and squads as a
// test lays them out. Purchases are recorded and obey requisition.
class FakeWarGearCampaign final : public NullCampaign {
public:
    // No item laid out by these tests has a negative id, so -1 cannot be mistaken for one.
    int32_t GetInvalidId() override { return -1; }
    int32_t GetPlayerArmy() override { return kHerd; }
    const char* GetPlayerRaceName() override { return "zubr_herd"; }
    int32_t GetMaxWarGear() override { return maxWarGear; }
    const std::vector<int32_t>& GetOwnedWarGear() override { return owned; }
    const std::vector<int32_t>& GetArmyWarGear(int32_t) override
    {
        // Refills the shared buffer on each call. The returned reference holds these ids until the
        // next call here or to GetWarGearPrerequisites, which writes to the same vector.
        m_ids.clear();
        for (const FakeItem& item : items) m_ids.push_back(item.id);
        return m_ids;
    }
    CampaignWarGearClauses GetWarGearClauses(int32_t, int32_t id) override
    {
        // An id that is not in the list gives a value-initialised set of clauses instead of a
        // failure. The other item getters also answer unknown ids with a plain default.
        const FakeItem* item = Find(id);
        return item ? CampaignWarGearClauses{item->clause, item->equipped, item->unequipped} : CampaignWarGearClauses{};
    }
    LocString GetWarGearName(int32_t, int32_t id) override { return LocString(u"Item" + Number(id)); }
    LocString GetWarGearTitle(int32_t, int32_t id) override { return LocString(u"Title" + Number(id)); }
    LocString GetWarGearDescription(int32_t, int32_t id) override { return LocString(u"About" + Number(id)); }
    const char* GetWarGearIcon(int32_t, int32_t id) override { return Find(id) ? "icon" : ""; }
    float GetWarGearOpacity(int32_t, int32_t id) override { return Find(id) ? Find(id)->opacity : 1.0f; }
    // A stat of 0 doubles as "does not count", so a test gives a stat just to the items whose
    // effect it wants to see.
    bool GetWarGearCountsForStats(int32_t, int32_t id) override { return Find(id) && Find(id)->stat != 0; }
    void GetWarGearStatValues(int32_t, int32_t id, int32_t& equipped, int32_t& unequipped) override
    {
        // The stat applies with the item on and 0 with it off, so marking an item with stat 3
        // raises the sum by 3 and unmarking it takes the 3 away again.
        equipped = Find(id) ? Find(id)->stat : 0;
        unequipped = 0;
    }
    const std::vector<int32_t>& GetWarGearPrerequisites(int32_t, int32_t id) override
    {
        // Copies into the buffer that GetArmyWarGear also uses, so a list of army items obtained
        // earlier by reference now holds these prerequisites.
        m_ids = Find(id) ? Find(id)->prerequisites : std::vector<int32_t>{};
        return m_ids;
    }
    bool PurchaseWarGear(int32_t id) override
    {
        // Recorded and accepted without conditions: requisition is not touched and the item is not
        // added to the owned list.
        purchases.push_back(id);
        return true;
    }
    // The statistics add up the values they are given.
    void GetCommanderStats(const SquadBlueprint*, const std::vector<int32_t>& values,
                           const std::vector<int32_t>& bought, float& first, float& second, float& third) override
    {
        // Adjusts the figures passed in rather than setting them, so the caller's starting values
        // show through. The odd fractions make rounding visible: one value of 3 on a base of 5
        // gives 8.5, and 125 less 0.25 gives 124.75.
        for (const int32_t v : values) first += static_cast<float>(v) + 0.5f;
        second += static_cast<float>(bought.size());
        third -= 0.25f;
    }

    // The commander's side.
    int32_t GetArmyRequisition(int32_t) override { return requisition; }
    int32_t GetArmyRequisitionRate(int32_t) override { return 7; }
    CampaignStats GetCampaignStats() override { return {{3, 2, 1, 0, 0, 0, 0}}; }
    void GetStartingSquads(int32_t, int32_t, std::vector<int32_t>& o, std::vector<int32_t>& b) override
    {
        o = ownedSquads;
        b = buyableSquads;
    }
    const char* GetSquadBlueprintName(int32_t squad) override
    {
        // Negative and too large ids give an empty name rather than reading outside the vector.
        // The pointer belongs to the stored string, so squadNames must not change while a caller
        // still uses it.
        return squad >= 0 && static_cast<size_t>(squad) < squadNames.size() ? squadNames[squad].c_str() : "";
    }
    LocString GetSquadName(int32_t squad) override { return LocString(u"Squad" + Number(squad)); }
    LocString GetSquadDescription(int32_t squad) override { return LocString(u"Desc" + Number(squad)); }
    // Asks count first because operator[] on a map would insert a missing squad. A squad without
    // an entry costs 0. This is the full price, before any reduction.
    int32_t GetSquadCost(int32_t, int32_t squad) override { return squadCosts.count(squad) ? squadCosts[squad] : 0; }
    bool HasAbility(int32_t, const char* ability) override
    {
        // Answers for this one ability; other names get false even when the switch is on.
        return reducedCosts && std::string(ability) == "reduced_costs";
    }
    float GetReducedCostFactor(int32_t) override { return 0.75f; }
    bool BuySquad(int32_t squad) override
    {
        // Refuses in two ways: the switch for a campaign that says no, and a cost above what is
        // left. A cost equal to the requisition passes. Nothing is deducted on a refusal.
        if (!buyingWorks || GetSquadCost(0, squad) > requisition) return false;
        // Takes the full cost, without the reduction factor. With 50 in hand and a cost of 40, 10
        // remains, while a screen doing its own sum with the reduced 30 would arrive at 20.
        requisition -= GetSquadCost(0, squad);
        return true;
    }
    int32_t GetTerritoryCount() override { return territories; }
    // Even territories carry a race power and odd ones have none.
    float GetTerritoryRacePowerLevel(int32_t t) override { return t % 2 == 0 ? 1.0f : 0.0f; }
    // Two ranges in one rule. Below 100 are ordinary territories, of which the player lacks just
    // number 2; from 100 up are the strongholds' homes, where the even ones are the player's. Home
    // 104 is held, home 105 is not.
    bool IsPlayerTerritory(int32_t t) override { return t < 100 ? t != 2 : (t - 100) % 2 == 0; }
    const char* GetRacePowerIcon(int32_t) override { return "power"; }
    LocString GetRacePowerText(int32_t t) override { return LocString(u"PowerText" + Number(t)); }
    LocString GetRacePowerName(int32_t t) override { return LocString(u"PowerName" + Number(t)); }
    int32_t GetStrongholdCount() override { return strongholds; }
    // Stronghold, army and home line up: stronghold 3 belongs to army 3, whose home is territory
    // 103. Starting homes at 100 keeps them apart from the ordinary territories counted by
    // GetTerritoryCount.
    int32_t GetStrongholdArmy(int32_t i) override { return i; }
    int32_t GetArmyHomeTerritory(int32_t army) override { return 100 + army; }
    int32_t GetCampaignProgress() override { return progress; }
    const char* GetTerritoryBonusAbilityIcon(int32_t) override { return "bonus"; }
    LocString GetStrongholdPowerText(const char*) override { return LocString(u"Open"); }
    LocString GetStrongholdPowerName(const char*) override { return LocString(u"Taken"); }
    LocString GetLockedStrongholdPowerText(const char*) override { return LocString(u"Shut"); }
    LocString GetLockedStrongholdPowerName(const char*) override { return LocString(u"Locked"); }

    std::vector<FakeItem> items;
    std::vector<int32_t> owned;
    std::vector<int32_t> purchases;
    // Two items at most, the same limit as the sample campaign.
    int32_t maxWarGear = 2;
    int32_t requisition = 100;
    std::vector<int32_t> ownedSquads;
    std::vector<int32_t> buyableSquads;
    std::vector<std::string> squadNames;
    std::map<int32_t, int32_t> squadCosts;
    bool reducedCosts = false;
    // Set to false to make BuySquad refuse even when the requisition is sufficient.
    bool buyingWorks = true;
    int32_t territories = 0;
    int32_t strongholds = 0;
    // Strongholds with an index below this are shown on the commander screen, as far as its slots
    // reach.
    int32_t progress = 0;

private:
    const FakeItem* Find(int32_t id) const
    {
        // The first item with the id wins. The pointer leads into items, so it is good until that
        // vector changes, and callers have to handle null.
        for (const FakeItem& item : items) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }
    static std::u16string Number(int32_t n)
    {
        const std::string text = std::to_string(n);
        // Digits and the minus sign are ASCII, so widening the text character by character gives
        // correct UTF-16.
        return std::u16string(text.begin(), text.end());
    }
    // Backing store for the two getters that return a reference to a list of ids. It holds the
    // answer to the latest of those calls.
    std::vector<int32_t> m_ids;
};

// Shared fixture: registers the real forms, starts the sample campaign and offers helpers that
// press buttons and read what the screens sent to their movies. A test either keeps the sample
// campaign or gives a form a FakeWarGearCampaign of its own before showing it.
class WarGearScreensTest : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        // The application must know the front end before the forms and screens are used, as they
        // may ask for it through GetFrontEnd.
        app.frontEnd = &frontEnd;
        campaigntest::RegisterForm<MetaMapMessageBox>(frontEnd);
        campaigntest::RegisterForm<MetaMapWarGearSelection>(frontEnd);
        campaigntest::RegisterForm<MetaMapCommanderScreen>(frontEnd);
        campaigntest::RegisterForm<MetaMapCampaignNugget>(frontEnd);
        ASSERT_NE(MetaMapCampaign(), nullptr);
        // Each test begins from a newly started campaign, so purchases and territory changes made
        // by an earlier test do not carry over.
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(kHerd, 1));
        // The screens these leave to, built elsewhere: empty ones here.
        for (const char* name : {"MetaMapMapView", "MetaMapCampaignNugget"}) {
            ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        }
    }
    void TearDown() override
    {
        // Test campaigns are locals of the test bodies and are gone by the time this runs. Both
        // forms therefore let go of them first, before the screens are ended and unloaded. This
        // also needs both forms to be registered still.
        Selection().UseCampaign(nullptr);
        Commander().UseCampaign(nullptr);
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    // Dereferences without a check, so the form has to be in the front end's table. A test that
    // takes it out must put it back before it ends.
    MetaMapWarGearSelection& Selection() { return *frontEnd.GetFormAs<MetaMapWarGearSelection>(); }
    MetaMapCommanderScreen& Commander() { return *frontEnd.GetFormAs<MetaMapCommanderScreen>(); }
    // Works on a screen that is loaded and has its movie; the result is dereferenced unchecked.
    static UI::SwfMovie& Movie(const char* screen) { return *UI::ScreenManager::i().FindSwfMovie(screen, "Swf"); }
    static bool Click(const char* screen, const char* button)
    {
        // Sends the press as the movie would, with the button's name as the argument. The screen
        // handles it within this call, so tests look at the result on the next line.
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", UI::SwfMovie::kButtonClicked, button);
    }
    static bool Command(const char* screen, const char* command, const char* arguments)
    {
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", command, arguments);
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    // Prepares the movie's answer and triggers nothing. The screen asks for the selected id when a
    // button is pressed, so this has to come before the click.
    static void Select(int32_t id) { Movie(kSelection).SetAnswer("_root.GetSelectedWargearID", std::to_string(id)); }
    // The calls since the last look whose method begins with the prefix.
    static std::vector<std::string> Calls(const char* screen, const std::string& prefix = "_root.")
    {
        std::vector<std::string> out;
        for (const UI::SwfCall& call : Movie(screen).GetCalls()) {
            // The screens' question for the selection shows nothing.
            if (call.method.rfind(prefix, 0) != 0 || call.method == "_root.GetSelectedWargearID") continue;
            // Method and arguments are joined by one space, and a call without arguments is the
            // bare method name. Expected strings in the tests must have this form exactly.
            out.push_back(call.arguments.empty() ? call.method : call.method + " " + call.arguments);
        }
        // Empties the whole record, including calls the prefix filtered out. To look at several
        // kinds of call from one action, fetch them once without a prefix and sort them out with
        // Only or Sent.
        Movie(screen).ClearCalls();
        return out;
    }
    static bool Sent(const std::vector<std::string>& calls, const std::string& call)
    {
        // Compares whole strings, so "_root.SetRequisition 100" is not satisfied by a call to
        // SetRequisitionRate.
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The calls of the screen's latest look that begin with the prefix.
    static std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix)
    {
        // Keeps the order of the calls. A prefix can cover several methods: "_root.ShowRacePower"
        // also picks up ShowRacePowerDisabled.
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        }
        return out;
    }
    // Opens the war gear screen on a test campaign.
    void ShowSelection(FakeWarGearCampaign& fake)
    {
        // The campaign is handed over before the screen opens, because entering reads the items
        // and fills the slots at once. The fake must outlive the screen's use of it.
        Selection().UseCampaign(&fake);
        ASSERT_TRUE(ShowWarGearScreen([this](int32_t done) { results.push_back(done); }));
    }
    void ShowCommander(FakeWarGearCampaign* fake)
    {
        // Null puts the screen on the sample campaign. The screen is filled on activation, so one
        // that is already active must be deactivated before it is shown again with new data.
        Commander().UseCampaign(fake);
        ActivateScreenByName(kCommander, 0);
    }
    std::map<std::string, std::string> PreviewClauses()
    {
        // Copied into a sorted map so that tests compare content and do not depend on the order in
        // which the preview keeps its clauses.
        std::map<std::string, std::string> out;
        for (const auto& [clause, value] : Selection().GetPreview().GetClauses()) out[clause] = value;
        return out;
    }

    WarGearApp app;
    UIFrontEnd frontEnd;
    // One entry for each run of the completion passed to ShowWarGearScreen. Comparing with {1}
    // thus checks both the value and that it ran once.
    std::vector<int32_t> results;
};

// The two empty classes give the tests separate suite names over the same fixture.
class MetaMapWarGear : public WarGearScreensTest {};
class MetaMapCommander : public WarGearScreensTest {};

// ---- the war gear selection ---------------------------------------------------

TEST_F(MetaMapWarGear, EnteringFillsTheSlotsShowsTheStatesAndDressesTheModel)
{
    // A null completion is allowed: the screen opens all the same and nothing is called when it
    // closes.
    ASSERT_TRUE(ShowWarGearScreen(nullptr));
    ASSERT_TRUE(Active(kSelection));
    const std::vector<std::string> calls = Calls(kSelection);
    EXPECT_EQ(Only(calls, "_root.SetItemEntryWidgetData"),
              (std::vector<std::string>{
                  "_root.SetItemEntryWidgetData 0,Horn Helm,wargear_horn_helm,0",
                  "_root.SetItemEntryWidgetData 1,Iron Horns,wargear_iron_horns,1",
                  "_root.SetItemEntryWidgetData 2,Hide Cloak,wargear_hide_cloak,2",
                  "_root.SetItemEntryWidgetData 3,Totem Staff,wargear_totem_staff,3",
                  "_root.SetItemEntryWidgetData 4,,,-1",
                  "_root.SetItemEntryWidgetData 5,,,-1",
                  "_root.SetItemEntryWidgetData 6,,,-1",
                  "_root.SetItemEntryWidgetData 7,,,-1",
                  "_root.SetItemEntryWidgetData 8,,,-1",
                  "_root.SetItemEntryWidgetData 9,,,-1",
              }));
    // Ten slots less four items. The visible state is sent for the empty slots alone.
    EXPECT_EQ(Only(calls, "_root.SetItemEntryWidgetVisibleState").size(), 6u);
    EXPECT_TRUE(Sent(calls, "_root.SetItemEntryWidgetVisibleState 9,0"));
    // The helm is owned; the horns need it and have it; one place is left.
    EXPECT_EQ(Only(calls, "_root.SetItemEntryWidgetStatus"), (std::vector<std::string>{
                                                                 "_root.SetItemEntryWidgetStatusExisting 0",
                                                                 "_root.SetItemEntryWidgetStatusAvailable 1",
                                                                 "_root.SetItemEntryWidgetStatusAvailable 2",
                                                                 "_root.SetItemEntryWidgetStatusAvailable 3",
                                                             }));
    // Statistics: the helm's 2 (the sample adds them to 5 and ten times to
    // 100), one place left.
    EXPECT_TRUE(Sent(calls, "_root.SetCommanderStatusInformation 7,120,125,1"));
    EXPECT_TRUE(Sent(calls, std::string("_root.SetCommanderRaceIcon ") + Campaign().GetPlayerRaceName()));
    // The description is cleared last, since no item is highlighted on entry.
    EXPECT_EQ(calls.back(), "_root.SetWargearInformation ,,");
    // The helm and the horns share "head". The owned helm decides it, while the cloak and the
    // staff are not on and leave their clauses at the "off" values.
    EXPECT_EQ(PreviewClauses(),
              (std::map<std::string, std::string>{{"head", "helm_on"}, {"back", "cloak_off"}, {"hand", "staff_off"}}));
    EXPECT_EQ(Selection().GetPreview().GetOpacity(), 1.0f);
    EXPECT_TRUE(Selection().GetPreview().IsRunning());
}

TEST_F(MetaMapWarGear, EnteringLeavesOutClausesThatNameNothingAndListsTenIdsAtMost)
{
    FakeWarGearCampaign fake;
    // Twelve items with ids 100 to 111, two more than there are slots. Ids far from the slot
    // numbers make a mix-up of the two visible, which the sample's 0 to 3 would hide.
    for (int32_t id = 100; id < 112; ++id) fake.items.push_back({id, "head", "on", "off", {}});
    // This is item 102, and the next line changes item 104. They are the two that the screen
    // reports and leaves out.
    fake.items[2].clause = "";
    fake.items[4].unequipped = "";
    // Must exist before the screen is shown, because the messages are written while it is entered.
    db::CaptureSink log;
    ShowSelection(fake);
    const std::vector<std::string> calls = Calls(kSelection);

    EXPECT_TRUE(log.Contains("Unknown ClauseKey '' for Wargear selection."));
    EXPECT_TRUE(log.Contains("Unknown ClauseValue '' for Wargear selection."));
    // Ten slots: the two left out keep theirs, empty and hidden; 110 and 111
    // find no slot.
    std::vector<int32_t> listed;
    std::vector<int32_t> slots;
    // The list has gaps where the slots do not: item 103 is third in the list but sits in slot 3.
    // Code that needs a slot has to use the entry's own number and not its position in the list.
    for (const Entry& entry : Selection().GetWarGear()) {
        listed.push_back(entry.id);
        slots.push_back(entry.slot);
    }
    EXPECT_EQ(listed, (std::vector<int32_t>{100, 101, 103, 105, 106, 107, 108, 109}));
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Selection().FindSlot(103), 3);
    // An item that found no slot gives -1, which must not be used as a slot number.
    EXPECT_EQ(Selection().FindSlot(110), -1);
    EXPECT_TRUE(Sent(calls, "_root.SetItemEntryWidgetData 3,Item103,icon,103"));
    EXPECT_TRUE(Sent(calls, "_root.SetItemEntryWidgetData 2,,,-1"));
    EXPECT_TRUE(Sent(calls, "_root.SetItemEntryWidgetVisibleState 4,0"));
    // Just slots 2 and 4 are hidden; the other eight hold items.
    EXPECT_EQ(Only(calls, "_root.SetItemEntryWidgetVisibleState").size(), 2u);
    // The states go to the items' own slots.
    EXPECT_TRUE(Sent(calls, "_root.SetItemEntryWidgetStatusAvailable 9"));
    EXPECT_FALSE(Sent(calls, "_root.SetItemEntryWidgetStatusAvailable 2"));
}

TEST_F(MetaMapWarGear, OneItemShowsPerClauseAndAnEquippedUpgradeWinsOverWhatItNeeds)
{
    // Builds entries that all claim "head", so a list of them has one winner. Fields not set here
    // keep their defaults, as the choice is checked without a screen or campaign.
    const auto entry = [](int32_t id, int32_t state, std::vector<int32_t> needs) {
        Entry e;
        e.id = id;
        e.state = state;
        e.clause = "head";
        e.prerequisites = std::move(needs);
        return e;
    };
    using S = MetaMapWarGearBase::WarGearState;
    struct Case {
        const char* name;
        MetaMapWarGearBase::WarGearList list;
        int32_t shown;
    };
    // Owned (kExisting) and marked (kPurchase) both count as equipped; the other two states do
    // not. Among equipped items the earlier one stays unless a later one needs it. In the last
    // case 2 replaces 1 and then 3 replaces 2, although 3 names only 2 as its prerequisite.
    const Case cases[] = {
        {"the first when none is equipped", {entry(1, S::kAvailable, {}), entry(2, S::kUnavailable, {})}, 1},
        {"an equipped one over one that is not", {entry(1, S::kAvailable, {}), entry(2, S::kPurchase, {})}, 2},
        {"an equipped one stays before one that is not", {entry(1, S::kExisting, {}), entry(2, S::kAvailable, {})}, 1},
        {"two equipped: the first", {entry(1, S::kExisting, {}), entry(2, S::kPurchase, {})}, 1},
        {"two equipped: the upgrade", {entry(1, S::kExisting, {}), entry(2, S::kPurchase, {1})}, 2},
        {"an upgrade not equipped does not show", {entry(1, S::kExisting, {}), entry(2, S::kAvailable, {1})}, 1},
        {"the upgrade of an upgrade",
         {entry(1, S::kExisting, {}), entry(2, S::kExisting, {1}), entry(3, S::kPurchase, {2})},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = MetaMapWarGearBase::ChooseClauses(c.list);
        // One clause in the list gives one entry in the result, however many items share it.
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen.at("head")->id, c.shown);
    }
}

TEST_F(MetaMapWarGear, AddingAndRemovingWalksThePrerequisitesAndTheLimit)
{
    FakeWarGearCampaign fake;
    // A chain on one clause, where the crown needs the horns and the horns need the cap, plus a
    // cloak that stands alone. With two places the chain cannot be completed, which brings the
    // limit into play as well as the prerequisites.
    fake.items = {
        {10, "head", "cap", "bare", {}},
        {11, "head", "horns", "bare", {10}, 1.0f, 3},
        {12, "head", "crown", "bare", {11}},
        {13, "back", "cloak", "none", {}, 0.5f},
    };
    ShowSelection(fake);
    // Reads the states the form keeps, in list order. They can differ from the statuses sent to
    // the movie once the limit is reached.
    const auto states = [this] {
        std::vector<int32_t> out;
        for (const Entry& entry : Selection().GetWarGear()) out.push_back(entry.state);
        return out;
    };
    using S = MetaMapWarGearBase::WarGearState;
    // Nothing is owned, so the items without prerequisites are open and the two further along the
    // chain are shut.
    EXPECT_EQ(states(), (std::vector<int32_t>{S::kAvailable, S::kUnavailable, S::kUnavailable, S::kAvailable}));
    // Drops the calls made on entry, so that the first step sees just its own.
    Calls(kSelection);

    // What one press should lead to. The states are the form's own and the statuses are what the
    // movie is told; a null button means that the step does not check the button call.
    struct Step {
        const char* name;
        int32_t selected;
        std::vector<int32_t> states;
        std::vector<std::string> statuses;
        const char* button;
        std::map<std::string, std::string> clauses;
        float opacity;
    };
    // The steps run in order on one screen and build on each other, so a step cannot be moved or
    // removed alone. After the second, cap and horns fill both places: the crown's prerequisite is
    // met and its state is kAvailable, yet the movie shows it as unavailable, as with the cloak.
    // The state says what the prerequisites allow, and the limit is added when it is shown.
    const Step steps[] = {
        {"the cap marked: the horns open",
         10,
         {S::kPurchase, S::kAvailable, S::kUnavailable, S::kAvailable},
         {"Purchase 0", "Available 1", "Unavailable 2", "Available 3"},
         "_root.SetAddRemoveButtonEnabledRemove",
         {{"head", "cap"}, {"back", "none"}},
         1.0f},
        {"the horns marked: the limit is reached, what is open shows shut",
         11,
         {S::kPurchase, S::kPurchase, S::kAvailable, S::kAvailable},
         {"Purchase 0", "Purchase 1", "Unavailable 2", "Unavailable 3"},
         "_root.SetAddRemoveButtonEnabledRemove",
         {{"head", "horns"}, {"back", "none"}},
         1.0f},
        {"the cloak cannot be added past the limit",
         13,
         {S::kPurchase, S::kPurchase, S::kAvailable, S::kAvailable},
         {},
         nullptr,
         {{"head", "horns"}, {"back", "none"}},
         1.0f},
        {"removing the cap drops the horns and the crown in one refresh",
         10,
         {S::kAvailable, S::kUnavailable, S::kUnavailable, S::kAvailable},
         {"Available 0", "Unavailable 1", "Unavailable 2", "Available 3"},
         "_root.SetAddRemoveButtonEnabledAdd",
         {{"head", "bare"}, {"back", "none"}},
         1.0f},
        {"the translucent cloak marked",
         13,
         {S::kAvailable, S::kUnavailable, S::kUnavailable, S::kPurchase},
         {"Available 0", "Unavailable 1", "Unavailable 2", "Purchase 3"},
         "_root.SetAddRemoveButtonEnabledRemove",
         {{"head", "bare"}, {"back", "cloak"}},
         0.5f},
    };
    // Each round selects, clicks and then takes the calls, which also clears them for the next
    // round.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Select(step.selected);
        ASSERT_TRUE(Click(kSelection, "AddRemoveItem"));
        EXPECT_EQ(states(), step.states);
        const std::vector<std::string> calls = Calls(kSelection);
        std::vector<std::string> statuses;
        for (const std::string& call : Only(calls, "_root.SetItemEntryWidgetStatus")) {
            // Cuts off the common part of the method name, leaving for example "Purchase 0", the
            // status and the slot.
            statuses.push_back(call.substr(std::string("_root.SetItemEntryWidgetStatus").size()));
        }
        EXPECT_EQ(statuses, step.statuses);
        if (step.button != nullptr) {
            EXPECT_TRUE(Sent(calls, step.button));
        }
        EXPECT_EQ(PreviewClauses(), step.clauses);
        // With the cloak marked the preview takes its 0.5; in the steps before, the model is
        // opaque at 1.
        EXPECT_EQ(Selection().GetPreview().GetOpacity(), step.opacity);
    }

    // The horns' statistic counts while they are marked.
    Select(10);
    Click(kSelection, "AddRemoveItem");
    Select(13);
    // The loop left the cloak marked and the cap has taken the second place. The cloak must come
    // off before the horns can be added.
    Click(kSelection, "AddRemoveItem");
    Select(11);
    Click(kSelection, "AddRemoveItem");
    // The horns' 3 and the fake's 0.5 on a base of 5 make 8.5, shown as 9. Two items bought turn
    // 100 into 102, 124.75 is shown as 125, and no place is left. Dropping the fractions would
    // give 8 and 124 instead.
    EXPECT_TRUE(Sent(Calls(kSelection), "_root.SetCommanderStatusInformation 9,102,125,0"));
}

TEST_F(MetaMapWarGear, TheHighlightDescribesTheItemAndASelectionOffTheListChangesNothing)
{
    ASSERT_TRUE(ShowWarGearScreen(nullptr));
    Calls(kSelection);
    struct Case {
        int32_t selected;
        const char* information;
        const char* button;
    };
    // The owned helm offers removal but the button is disabled, since what is owned cannot be
    // given back. The horns can be added. An id off the list clears the description and disables
    // the button.
    const Case cases[] = {
        {0, "_root.SetWargearInformation Horn Helm,Hardened horn over the brow.,wargear_horn_helm",
         "_root.SetAddRemoveButtonDisabledRemove"},
        {1, "_root.SetWargearInformation Iron Horns,Iron caps on the horns.,wargear_iron_horns",
         "_root.SetAddRemoveButtonEnabledAdd"},
        {42, "_root.SetWargearInformation ,,", "_root.SetAddRemoveButtonDisabledAdd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Select(c.selected);
        ASSERT_TRUE(Click(kSelection, "HighlightedItem"));
        // Exactly these two calls in this order: highlighting does not refresh the slots'
        // statuses.
        EXPECT_EQ(Calls(kSelection), (std::vector<std::string>{c.information, c.button}));
    }

    db::CaptureSink log;
    // A number that is not on the list, no answer and text that is no number all end the same way:
    // one message in the log and no call to the movie.
    for (const char* answer : {"42", "", "x"}) {
        SCOPED_TRACE(answer);
        Movie(kSelection).SetAnswer("_root.GetSelectedWargearID", answer);
        ASSERT_TRUE(Click(kSelection, "AddRemoveItem"));
        EXPECT_EQ(Calls(kSelection), (std::vector<std::string>{}));
    }
    // The capture began after the highlighting above, so the three messages come from the three
    // presses in the loop.
    EXPECT_EQ(log.Count("Invalid Wargear ID from selected ItemEntryWidget (Invalid wargear (research) ID)."), 3u);
}

TEST_F(MetaMapWarGear, ContinueBuysWhatIsMarkedAndCompletesOnceAfterTheExitAnimation)
{
    ASSERT_TRUE(ShowWarGearScreen([this](int32_t done) { results.push_back(done); }));
    Select(1);
    ASSERT_TRUE(Click(kSelection, "AddRemoveItem"));
    Calls(kSelection);
    ASSERT_TRUE(Click(kSelection, "Continue"));
    // Continue buys at once, as the next line shows, but the screen stays up and the completion
    // waits until the movie reports that its exit animation is over.
    EXPECT_EQ(Calls(kSelection), (std::vector<std::string>{"_root.OnScreenExit"}));
    EXPECT_EQ(Campaign().GetOwnedWarGear(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(Active(kSelection));
    EXPECT_TRUE(results.empty());

    ASSERT_TRUE(Command(kSelection, "OnScreenExitEnd", ""));
    EXPECT_FALSE(Active(kSelection));
    EXPECT_EQ(results, std::vector<int32_t>{1});
    // The completion is given up when it runs, which is why the second exit event below has
    // nothing left to call.
    EXPECT_FALSE(Selection().HasCompletion());
    EXPECT_FALSE(Selection().GetPreview().IsRunning());
    // A late second exit event completes nothing more.
    Command(kSelection, "OnScreenExitEnd", "");
    EXPECT_EQ(results, std::vector<int32_t>{1});

    // Shown again, the helm and the horns are owned.
    ASSERT_TRUE(ShowWarGearScreen(nullptr));
    // The purchase reached the campaign: the horns now come back as owned on a new entry, beside
    // the helm.
    EXPECT_EQ(Only(Calls(kSelection), "_root.SetItemEntryWidgetStatusExisting").size(), 2u);
}

TEST_F(MetaMapWarGear, WithoutTheFormTheCompletionRunsAtOnce)
{
    // Takes the form out of the front end's table, so that the lookup by screen name finds none.
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(MetaMapWarGearSelection::kScreenName)].reset();
    db::CaptureSink log;
    EXPECT_FALSE(ShowWarGearScreen([this](int32_t done) { results.push_back(done); }));
    // The caller gets false and its completion has already run with 1. A flow that waits for this
    // screen therefore goes on even though nothing was shown.
    EXPECT_EQ(results, std::vector<int32_t>{1});
    EXPECT_TRUE(log.Contains("CAMPAIGN SCREEN -- no form for screen MetaMapWarGearSelection"));
    // TearDown reaches the form through Selection, which dereferences it, so it has to be back in
    // the table before the test ends.
    campaigntest::RegisterForm<MetaMapWarGearSelection>(frontEnd);
}

TEST_F(MetaMapWarGear, DraggingOverTheMovieTurnsTheModelWhenTheArgumentsRead)
{
    ASSERT_TRUE(ShowWarGearScreen(nullptr));
    // Polling turns the pushed event into the current button state. The queue is then drained so
    // that no event is left for later readers; the held state remains.
    const auto button = [](int32_t state) {
        Plat::InputEvent event;
        event.kind = state != 0 ? Plat::InputEventKind::Press : Plat::InputEventKind::Release;
        event.key = Plat::InputKey::MouseLeft;
        event.state = state;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        for (Plat::InputEvent drained; Plat::Input::PopEvent(drained);) {}
    };
    // Held down through all the cases, since the model turns just while the left button is
    // pressed.
    button(1);
    struct Case {
        const char* arguments;
        bool reads;
        bool turns;
    };
    // Four numbers are needed, separated by commas or spaces. The third is the one that turns the
    // model here: 0.1 does, while 0.00005 is read without complaint but has no effect. Too few
    // numbers, a blank field, text and nan are refused.
    const Case cases[] = {
        {"0.5,0.5,0.1,0", true, true},
        {"0.5 0.5 -0.1 0.0", true, true},
        {"0.5,0.5,0.00005,0", true, false}, // too small to turn
        {"0.5,0.5,0.1", false, false},
        {"0.5,,0.5,0.1,0", false, false},
        {"a,b,c,d", false, false},
        {"0.5,0.5,nan,0", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        db::CaptureSink log;
        // The model keeps its turn from one case to the next, so the comparison is with the yaw
        // just before this command and not with a fixed value.
        const float yaw = Selection().GetPreview().GetYaw();
        // The command counts as handled even when its arguments do not read. The refusal shows in
        // the log and in the unchanged yaw.
        ASSERT_TRUE(Command(kSelection, "onMouseMove", c.arguments));
        EXPECT_EQ(log.Contains("Invalid arguments for Scaleform widget command (onMouseMove)."), !c.reads);
        EXPECT_EQ(Selection().GetPreview().GetYaw() != yaw, c.turns);
    }
    button(0);
    const float yaw = Selection().GetPreview().GetYaw();
    // The same arguments that turned the model in the first case leave it alone once the button is
    // up.
    Command(kSelection, "onMouseMove", "0.5,0.5,0.1,0");
    EXPECT_EQ(Selection().GetPreview().GetYaw(), yaw);
}

// ---- the commander screen ---------------------------------------------------

TEST_F(MetaMapCommander, EnteringShowsRequisitionStatisticsAndTheSquadsMergedByName)
{
    struct Case {
        const char* name;
        bool reducedCosts;
        const char* scoutCost;
        const char* warriorCost;
    };
    // Both reduced prices fit a factor of 0.75 with the fraction dropped: 40 gives 30, and 25
    // gives 18.75, shown as 18.
    const Case cases[] = {{"full price", false, "25", "40"}, {"reduced costs", true, "18", "30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Started again for each case, so that the second begins with the same squads and
        // requisition as the first.
        ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        // Holding the ridge is what gives the herd its reduced costs; the next line makes sure of
        // that before prices are compared.
        if (c.reducedCosts) Campaign().ApplyTerritoryResult(kRidge, kHerd);
        ASSERT_EQ(Campaign().HasAbility(kHerd, "reduced_costs"), c.reducedCosts);
        ShowCommander(nullptr);
        const std::vector<std::string> calls = Calls(kCommander);
        EXPECT_TRUE(Sent(calls, "_root.SetRequisition 100"));
        EXPECT_TRUE(
            Sent(calls, "_root.SetRequisitionRate " + std::to_string(Campaign().GetArmyRequisitionRate(kHerd))));
        const CampaignStats figures = Campaign().GetCampaignStats();
        // The first three campaign figures followed by the commander's statistics, the same 7, 120
        // and 125 that the war gear screen shows for the owned helm. Here the separator is a comma
        // and a space.
        EXPECT_TRUE(Sent(calls, "_root.SetStats " + std::to_string(figures.values[0]) + ", " +
                                    std::to_string(figures.values[1]) + ", " + std::to_string(figures.values[2]) +
                                    ", 7, 120, 125"));
        EXPECT_TRUE(Sent(calls, std::string("_root.SetRaceIcon ") + Campaign().GetPlayerRaceName()));
        // Two warriors owned; a scout and a third warrior for sale: by name,
        // the owned warriors before the one for sale.
        const std::string scout = " zubr_scout Quick on the plain, and sees far. Scout";
        const std::string warrior = " zubr_warrior A bull of the herd, strong in the charge. Warrior";
        std::vector<std::string> shown;
        for (const std::string& call : calls) {
            if (call.find("StartingSquad") != std::string::npos && call.rfind("_root.Hide", 0) != 0)
                shown.push_back(call);
        }
        // Owned squads come through ShowStartingSquad without a price, and those for sale through
        // DisableStartingSquad with the price at the end. The number is the place in the merged
        // list, not a squad id.
        EXPECT_EQ(shown, (std::vector<std::string>{
                             "_root.DisableStartingSquad 0" + scout + " " + c.scoutCost,
                             "_root.ShowStartingSquad 1" + warrior,
                             "_root.ShowStartingSquad 2" + warrior,
                             "_root.DisableStartingSquad 3" + warrior + " " + c.warriorCost,
                         }));
        // Sixteen slots in total: four are filled, and 4 to 15 are hidden.
        EXPECT_EQ(Only(calls, "_root.HideStartingSquad").size(), 12u);
        EXPECT_TRUE(Sent(calls, "_root.HideStartingSquad 4"));
        EXPECT_TRUE(Sent(calls, "_root.HideStartingSquad 15"));
        ASSERT_EQ(Commander().GetStartingSquads().size(), 4u);
        EXPECT_FALSE(Commander().GetStartingSquads()[0].bought);
        EXPECT_TRUE(Commander().GetStartingSquads()[1].bought);
        // The next round activates the screen again, and it is that entry which fills it with the
        // new prices.
        DeactivateScreenByName(kCommander);
    }
}

TEST_F(MetaMapCommander, ShowsTwoAbilitiesAndEightStrongholdsAtMost)
{
    FakeWarGearCampaign fake;
    // Race powers on every even territory; the player holds all but 2.
    fake.territories = 9;
    // Ten of the twelve lie below the progress of 10, still two more than the eight slots. Both
    // limits are thus passed at once.
    fake.strongholds = 12;
    fake.progress = 10;
    ShowCommander(&fake);
    const std::vector<std::string> calls = Calls(kCommander);
    // Territories 0, 4, 6 and 8 have a power and are the player's; number 2 has one but is not
    // held. The first two that qualify take slots 0 and 1.
    EXPECT_EQ(Only(calls, "_root.ShowAbility"), (std::vector<std::string>{
                                                    "_root.ShowAbility 0 power PowerText0 PowerName0",
                                                    "_root.ShowAbility 1 power PowerText4 PowerName4",
                                                }));
    EXPECT_TRUE(Only(calls, "_root.HideAbility").empty());
    // Strongholds below the progress, eight at most; odd homes are not the
    // player's.
    std::vector<std::string> powers;
    for (const std::string& call : calls) {
        // Matches the name anywhere in the call, so a HideRacePower would turn up here as well and
        // fail the comparison.
        if (call.find("RacePower") != std::string::npos) powers.push_back(call);
    }
    EXPECT_EQ(powers, (std::vector<std::string>{
                          "_root.ShowRacePower 0 bonus Open Taken",
                          "_root.ShowRacePowerDisabled 1 bonus Shut Locked",
                          "_root.ShowRacePower 2 bonus Open Taken",
                          "_root.ShowRacePowerDisabled 3 bonus Shut Locked",
                          "_root.ShowRacePower 4 bonus Open Taken",
                          "_root.ShowRacePowerDisabled 5 bonus Shut Locked",
                          "_root.ShowRacePower 6 bonus Open Taken",
                          "_root.ShowRacePowerDisabled 7 bonus Shut Locked",
                      }));
    DeactivateScreenByName(kCommander);

    // Few of either: the rest of the slots are hidden.
    fake.territories = 2;
    // Of territories 0 and 1 just the first has a power, and only stronghold 0 lies below the
    // progress. One slot of each kind is filled and the others must be hidden.
    fake.progress = 1;
    ShowCommander(&fake);
    const std::vector<std::string> few = Calls(kCommander);
    EXPECT_EQ(Only(few, "_root.ShowAbility").size(), 1u);
    EXPECT_EQ(Only(few, "_root.HideAbility"), std::vector<std::string>{"_root.HideAbility 1"});
    EXPECT_EQ(Only(few, "_root.ShowRacePower").size(), 1u);
    EXPECT_EQ(Only(few, "_root.HideRacePower").size(), 7u);
    EXPECT_TRUE(Sent(few, "_root.HideRacePower 7"));
}

TEST_F(MetaMapCommander, BuysASquadAfterAYesWhenTheRequisitionCoversIt)
{
    FakeWarGearCampaign fake;
    fake.squadNames = {"a_bull", "b_calf", "c_horn"};
    fake.ownedSquads = {1};
    // Given out of order on purpose for the check: sorted by name with the owned calf, the list is
    // bull, calf, horn, so slots 0, 1 and 2 match the squad ids.
    fake.buyableSquads = {2, 0};
    fake.squadCosts = {{0, 60}, {2, 40}};
    // Covers either squad at its reduced price, 45 or 30, but not both.
    fake.requisition = 50;
    fake.reducedCosts = true; // 60 -> 45 and 40 -> 30
    ShowCommander(&fake);
    ASSERT_EQ(Commander().GetStartingSquads().size(), 3u);
    Calls(kCommander);

    // Owned and past the list: nothing; the rest asks.
    for (const char* button : {"BonusUnit01", "BonusUnit05"}) {
        // The button carries the slot as two digits. Slot 1 is owned and slot 5 lies past the
        // three squads; the press is accepted in both cases but no box opens.
        ASSERT_TRUE(Click(kCommander, button));
        EXPECT_FALSE(Active(kBox)) << button;
    }
    // No: nothing bought.
    const Localizer::ResourceList texts = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
    ASSERT_TRUE(Click(kCommander, "BonusUnit02"));
    // The question is put together during the click, so the texts can go right after it. Doing
    // this ahead of the checks on the box keeps a failure there from leaving them loaded.
    Localizer::ResUnload(texts);
    ASSERT_TRUE(Active(kBox));
    const std::vector<std::string> question = Calls(kBox, "_root.SetMessage");
    ASSERT_EQ(question.size(), 1u);
    // Quotes the reduced price, 40 times 0.75.
    EXPECT_EQ(question[0], "_root.SetMessage Buy Squad2 for 30 requisition?");
    ASSERT_TRUE(Click(kBox, "No"));
    EXPECT_EQ(fake.requisition, 50);
    EXPECT_TRUE(Calls(kCommander).empty());

    // Yes: bought, shown as owned, the requisition updated.
    ASSERT_TRUE(Click(kCommander, "BonusUnit02"));
    ASSERT_TRUE(Click(kBox, "Yes"));
    // The fake deducts the full 40 from 50. The 10 that the screen sends next is therefore the
    // campaign's own figure and not one worked out from the quoted 30.
    EXPECT_EQ(fake.requisition, 10);
    // A purchase updates its own slot and the requisition, without filling the whole screen again.
    EXPECT_EQ(Calls(kCommander),
              (std::vector<std::string>{"_root.ShowStartingSquad 2 c_horn Desc2 Squad2", "_root.SetRequisition 10"}));
    EXPECT_TRUE(Commander().GetStartingSquads()[2].bought);

    // Bought already, or dearer than what is left: nothing is asked.
    for (const char* button : {"BonusUnit02", "BonusUnit00"}) {
        ASSERT_TRUE(Click(kCommander, button));
        // The horn is owned now, and the bull's 45 is more than the 10 left.
        EXPECT_FALSE(Active(kBox)) << button;
    }
    EXPECT_EQ(fake.requisition, 10);
}

TEST_F(MetaMapCommander, KeepsASquadForSaleWhenTheCampaignRefusesThePurchase)
{
    FakeWarGearCampaign fake;
    fake.squadNames = {"a_bull"};
    fake.buyableSquads = {0};
    fake.squadCosts = {{0, 20}};
    // The cost of 20 is well within the default requisition of 100, so the question is asked and
    // the refusal comes from the campaign after the Yes.
    fake.buyingWorks = false;
    ShowCommander(&fake);
    Calls(kCommander);
    ASSERT_TRUE(Click(kCommander, "BonusUnit00"));
    ASSERT_TRUE(Click(kBox, "Yes"));
    // The yes alone changes nothing: without the campaign's consent the slot stays for sale and no
    // new requisition is sent.
    EXPECT_TRUE(Calls(kCommander).empty());
    EXPECT_FALSE(Commander().GetStartingSquads()[0].bought);
}

TEST_F(MetaMapCommander, ExitsToTheWarGearScreenAndBackOrToTheMap)
{
    // Wargear: the war gear screen, which comes back here when it closes.
    ShowCommander(nullptr);
    ASSERT_TRUE(Click(kCommander, "Wargear"));
    // The press just starts the exit. The screen stays active until the movie reports the end of
    // its animation, and then the next screen opens.
    EXPECT_TRUE(Active(kCommander));
    ASSERT_TRUE(Command(kCommander, "OnScreenExitEnd", ""));
    EXPECT_FALSE(Active(kCommander));
    ASSERT_TRUE(Active(kSelection));
    // The commander has a model preview of its own, which stops when the screen is left.
    EXPECT_FALSE(Commander().GetPreview().IsRunning());
    ASSERT_TRUE(Click(kSelection, "Continue"));
    ASSERT_TRUE(Command(kSelection, "OnScreenExitEnd", ""));
    EXPECT_FALSE(Active(kSelection));
    // Closing the war gear screen ran the completion that the commander had passed to it, which
    // brings the commander back.
    EXPECT_TRUE(Active(kCommander));

    // Back: the map, also when the movie never reports the end.
    ASSERT_TRUE(Click(kCommander, "Back"));
    // No OnScreenExitEnd is sent this time. Moving the clock just past the waiting time makes the
    // screen carry out the pending change by itself, so a silent movie cannot hold the player
    // there.
    UI::ScreenManager::i().Update(MetaMapBase::kPendingActionSeconds + 0.1f);
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(Active(kCommander));
    EXPECT_TRUE(Active("MetaMapMapView"));
}

TEST_F(MetaMapCommander, StrongholdButtonsOpenTheStoryOfTheStrongholdsHome)
{
    ShowCommander(nullptr);
    for (int32_t stronghold = 0; stronghold < Campaign().GetStrongholdCount(); ++stronghold) {
        SCOPED_TRACE(stronghold);
        // These buttons are named by the plain stronghold number, without the prefix that the
        // squad buttons have.
        ASSERT_TRUE(Click(kCommander, std::to_string(stronghold).c_str()));
        const int32_t home = Campaign().GetArmyHomeTerritory(Campaign().GetStrongholdArmy(stronghold));
        const auto& nugget = *frontEnd.GetFormAs<MetaMapCampaignNugget>();
        EXPECT_TRUE(Active("MetaMapCampaignNugget"));
        EXPECT_EQ(nugget.GetNuggetId(), home);
        // The story is opened for reading alone: no victory screen follows it and no completion
        // waits for it to close.
        EXPECT_FALSE(nugget.IsVictoryScreenAfter());
        EXPECT_FALSE(nugget.HasCompletion());
        // Closed again so that the active check in the next round proves a new opening.
        DeactivateScreenByName("MetaMapCampaignNugget");
    }
    // Ties one stronghold to a known territory. The loop takes its expected homes from the
    // campaign itself and would not notice if they were all different.
    EXPECT_EQ(Campaign().GetArmyHomeTerritory(Campaign().GetStrongholdArmy(1)), kAshfall);
}

} // namespace wargear_test
