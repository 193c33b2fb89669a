// The map chooser and the map info on scenario files of a temporary data
// folder: the list's order, what its opening selects and reports, its
// handlers while hidden, and what the info shows of a map and of none.
#include "Src/FrontEnd/UIFrontEnd/Groups/MapGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/GroupsTestSupport.h"

namespace {

// Drives a map list and a map info panel over scenario files written into the test's data folder,
// then reads the outcome back from the widgets by name. SetUp builds a new list whose callbacks
// append to selections and accepted or raise cancels, so a test acts on the widgets and compares
// these records afterwards. Rows are filled by Show and emptied by Hide, so maps have to be on
// disk before the opening that should list them.
class MapGroups : public GroupsScreenTest {
protected:
    void SetUp() override
    {
        GroupsScreenTest::SetUp();
        MakeScreen();
        list = std::make_unique<MapListGroup>(kScreen, "grpMapList", "lstBoxMaps", "btnAccept", "btnCancel");
        list->BindSelChanged([this](const ScenarioInfo* s) { selections.push_back(s ? s->GetFileName() : "<none>"); });
        list->BindAccept([this](const ScenarioInfo& s) { accepted.push_back(s.GetFileName()); });
        list->BindCancel([this] { ++cancels; });
    }
    void TearDown() override
    {
        // The list was built after the base SetUp and MakeScreen, so it goes before the base
        // TearDown.
        list.reset();
        GroupsScreenTest::TearDown();
    }
    static std::vector<std::string> ListedFiles()
    {
        std::vector<std::string> names;
        for (const auto& item : W("lstBoxMaps")->items) names.push_back(item.name);
        return names;
    }

    std::unique_ptr<MapListGroup> list;
    std::vector<std::string> selections;
    std::vector<std::string> accepted;
    int cancels = 0;
};

TEST_F(MapGroups, ListsMapsByPlayersThenLocalisedName)
{
    struct Map {
        const char* file;
        const char16_t* name;
        uint32_t players;
    };
    // Names are compared without regard to case; a six-player map follows
    // every four-player map whatever its name.
    const Map maps[] = {{"m_six", u"Aardvark", 6}, {"m_zulu", u"zulu", 4},   {"m_bravo", u"Bravo", 4},
                        {"m_two", u"Zed", 2},      {"m_alpha", u"alpha", 4}, {"m_eight", u"Able", 8}};
    for (const Map& m : maps) WriteMap(m.file, m.name, m.players);
    list->Show(nullptr);
    // The six-player "Aardvark" comes after "zulu" because the player count is compared first.
    // Among the four-player maps a comparison by character code would put "Bravo" before "alpha",
    // since capitals have the lower codes.
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"m_two", "m_alpha", "m_bravo", "m_zulu", "m_six", "m_eight"}));
    EXPECT_EQ(W("lstBoxMaps")->items[1].text, u"alpha");
    EXPECT_TRUE(list->IsShown());
    EXPECT_TRUE(W("grpMapList")->visible);
}

TEST_F(MapGroups, OpeningSelectsTheCurrentMapAndReportsOnce)
{
    WriteMap("m_a", u"A", 2);
    WriteMap("m_b", u"B", 4);
    ScenarioInfo current;
    current.SetPath("Data:Scenarios/MP/m_b");
    ScenarioInfo unknown;
    unknown.SetPath("Data:Scenarios/MP/gone");
    struct Case {
        const ScenarioInfo* current;
        int32_t selected;
        const char* reported;
    };
    // The rows are m_a (2 players) and m_b (4), so the current m_b is row 1. A path not in the
    // list and a null both fall back to row 0.
    const Case cases[] = {{&current, 1, "m_b"}, {&unknown, 0, "m_a"}, {nullptr, 0, "m_a"}};
    for (const Case& c : cases) {
        // Without this the equality below would also see the reports of earlier cases and could
        // not prove a single report per opening.
        selections.clear();
        list->Show(c.current);
        EXPECT_EQ(W("lstBoxMaps")->selected, c.selected);
        EXPECT_EQ(selections, std::vector<std::string>{c.reported});
        list->Hide();
    }
}

TEST_F(MapGroups, AnEmptyFolderSelectsNothingAndReportsNone)
{
    list->Show(nullptr);
    EXPECT_EQ(W("lstBoxMaps")->items.size(), 0u);
    EXPECT_EQ(selections, std::vector<std::string>{"<none>"});
    // With no row selected there is no scenario to hand to the accept callback, so the click must
    // not reach it.
    W("btnAccept")->FireClicked();
    EXPECT_TRUE(accepted.empty());
}

TEST_F(MapGroups, UserActsReportWhileShownOnly)
{
    WriteMap("m_a", u"A", 2);
    WriteMap("m_b", u"B", 4);
    // Hidden (after construction and after Hide) the shared buttons do nothing.
    W("btnAccept")->FireClicked();
    W("btnCancel")->FireClicked();
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(cancels, 0);

    list->Show(nullptr);
    // Drops the opening's own report of m_a, leaving just the pick of row 1.
    selections.clear();
    EXPECT_TRUE(W("lstBoxMaps")->PickRow(1));
    W("lstBoxMaps")->FireItemActivated(1);
    W("btnAccept")->FireClicked();
    W("btnCancel")->FireClicked();
    EXPECT_EQ(selections, std::vector<std::string>{"m_b"});
    // One entry comes from activating the row and one from the accept button.
    EXPECT_EQ(accepted, (std::vector<std::string>{"m_b", "m_b"}));
    EXPECT_EQ(cancels, 1);

    list->Hide();
    EXPECT_FALSE(list->IsShown());
    EXPECT_FALSE(W("grpMapList")->visible);
    EXPECT_EQ(W("lstBoxMaps")->items.size(), 0u);
    W("btnAccept")->FireClicked();
    W("btnCancel")->FireClicked();
    EXPECT_EQ(accepted.size(), 2u);
    EXPECT_EQ(cancels, 1);
}

TEST_F(MapGroups, AMapAddedOnDiskIsListedAtTheNextOpening)
{
    WriteMap("m_a", u"A", 2);
    list->Show(nullptr);
    EXPECT_EQ(ListedFiles().size(), 1u);
    // Written while the list is open; the hiding and showing that follow must pick it up.
    WriteMap("m_b", u"B", 2);
    list->Hide();
    list->Show(nullptr);
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"m_a", "m_b"}));
}

TEST_F(MapGroups, InfoShowsAMapAndClearsToTheNoMapText)
{
    MapInfoGroup info(kScreen, "txtMapName", "lblMapDesc", "lblMaxPlayers", "lblMapSize", "artMapPicture");
    WriteMap("m_icon", u"Icon Map", 6, 128);
    folder.Write("Scenarios/MP/m_icon_icon.tga", "x");
    const ScenarioInfo map = GetWorldManager().FindScenarioByFileName("m_icon", true);
    ASSERT_FALSE(map.IsEmpty());

    info.Show(map);
    EXPECT_EQ(W("txtMapName")->text, u"Icon Map");
    ASSERT_EQ(W("lblMapDesc")->items.size(), 1u);
    EXPECT_EQ(W("lblMapDesc")->items[0].text, u"About it");
    EXPECT_EQ(W("lblMaxPlayers")->text, u"6");
    EXPECT_EQ(W("lblMapSize")->text, u"128");
    EXPECT_EQ(W("artMapPicture")->textures[UI::kTextureNormal], map.GetIconPath());
    // Keeps the comparison above from passing on two empty strings.
    EXPECT_FALSE(map.GetIconPath().empty());

    info.Clear();
    EXPECT_EQ(W("txtMapName")->text, u"No map");
    EXPECT_TRUE(W("lblMapDesc")->items.empty());
    EXPECT_EQ(W("lblMaxPlayers")->text, u"");
    EXPECT_EQ(W("lblMapSize")->text, u"");
    EXPECT_EQ(W("artMapPicture")->textures[UI::kTextureNormal], "");
}

} // namespace
