/*
 * Feeds game rules to front end code from two plain vectors and gives a test one screen to work
 * on. A test fills the vectors in services.rules, calls MakeScreen with widget text and finds
 * widgets through W; WriteMap adds scenario files for code that lists maps. SetUp hands the
 * services, string table, "data" alias and scenario acceptor to process-wide holders, so TearDown
 * has to take them back before the fixture's members go away. Options are looked up by ID, win
 * conditions mostly by position.
 */
#pragma once
// What the multiplayer widget group tests share: game rules from tables
// the test sets, the services that hand them out, and a fixture with a
// temporary data folder (string table, multiplayer scenarios) and one
// screen built from the test's own screen text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameSetup/GameInfoServices.h"

struct TableOption {
    int32_t id;
    std::u16string name;
    std::vector<std::u16string> choices;
    // Index into choices, handed out unchecked by GetDefaultChoice, so a test has to keep it below
    // choices.size().
    uint32_t byDefault = 0;
};

struct TableWinCondition {
    int32_t id;
    std::u16string name;
    // A forced condition counts as a default too, even when byDefault is false; see
    // GetDefaultWinConditions.
    bool forced = false;
    bool byDefault = false;
};

class TableRules final : public RaceInterface {
public:
    std::vector<TableOption> options;
    std::vector<TableWinCondition> winConditions;

    const char* GetTutorialScenarioName() override { return ""; }
    int32_t GetOptionCount() override { return static_cast<int32_t>(options.size()); }
    // Takes a position, while the other option methods take the ID returned here. A position out
    // of range gives 0, which a table may also use as a real ID, so loop up to GetOptionCount
    // instead of testing the result.
    int32_t GetOptionID(int32_t p) override { return p >= 0 && p < GetOptionCount() ? options[size_t(p)].id : 0; }
    void GetOptionName(int32_t id, LocString& out) override
    {
        const TableOption* o = Find(id);
        out = LocString(o ? o->name : u"");
    }
    int32_t GetChoiceCount(int32_t id) override
    {
        const TableOption* o = Find(id);
        return o ? static_cast<int32_t>(o->choices.size()) : 0;
    }
    uint32_t GetDefaultChoice(int32_t id) override
    {
        const TableOption* o = Find(id);
        return o ? o->byDefault : 0;
    }
    // An unknown ID has a choice count of 0, so no choice is valid for it. With three choices, 0
    // to 2 pass and 3 fails.
    bool IsChoiceValid(int32_t id, uint32_t choice) override { return choice < uint32_t(GetChoiceCount(id)); }
    void GetChoiceText(int32_t id, uint32_t choice, LocString& out) override
    {
        const TableOption* o = Find(id);
        out = LocString(o && choice < o->choices.size() ? o->choices[choice] : u"");
    }
    int32_t GetDefaultTeamMode() override { return 0; }
    // Appends in table order and does not clear ids, so whatever the caller had in the vector
    // stays in front.
    void GetDefaultWinConditions(std::vector<int32_t>& ids) override
    {
        for (const auto& w : winConditions) {
            if (w.byDefault || w.forced) ids.push_back(w.id);
        }
    }
    int32_t GetWinConditionCount() override { return static_cast<int32_t>(winConditions.size()); }
    const char* GetWinConditionName(int32_t p) override { return Valid(p) ? "wc" : ""; }
    int32_t GetWinConditionID(int32_t p) override { return Valid(p) ? winConditions[size_t(p)].id : -1; }
    bool IsWinConditionForced(int32_t p) override { return Valid(p) && winConditions[size_t(p)].forced; }
    bool IsWinConditionExclusive(int32_t) override { return false; }
    bool IsWinConditionPrimary(int32_t) override { return false; }
    void GetWinConditionDisplayName(int32_t p, LocString& out) override
    {
        out = LocString(Valid(p) ? winConditions[size_t(p)].name : u"");
    }
    // A missing ID gives the count, not -1: with two conditions the answer is 2, a position that
    // Valid rejects. The lookup by name below answers -1 instead.
    int32_t FindWinConditionByID(int32_t id) override
    {
        for (size_t i = 0; i < winConditions.size(); ++i) {
            if (winConditions[i].id == id) return static_cast<int32_t>(i);
        }
        return static_cast<int32_t>(winConditions.size());
    }
    int32_t FindWinConditionByName(const char*) override { return -1; }
    int32_t GetRaceCount() override { return 0; }
    void GetRaceDisplayName(int32_t, LocString& out) override { out = LocString(u""); }
    int32_t FindRaceByName(const char*) override { return -1; }
    const char* GetRaceName(int32_t) override { return ""; }

private:
    // The lower bound is tested while p is still signed; a -1 cast to size_t would become a huge
    // index.
    bool Valid(int32_t p) const { return p >= 0 && p < static_cast<int32_t>(winConditions.size()); }
    // With duplicate IDs the first entry wins. The pointer leads into options, so it must not be
    // kept across a change to that vector.
    const TableOption* Find(int32_t id) const
    {
        for (const auto& o : options) {
            if (o.id == id) return &o;
        }
        return nullptr;
    }
};

class TableRulesServices final : public GameInfoServices {
public:
    TableRules rules;
    // Returns the address of the member, so a test may change the tables after SetUp and callers
    // see the new values.
    RaceInterface* GetRaceInterface() override { return &rules; }
};

class GroupsScreenTest : public ::testing::Test {
protected:
    static constexpr const char* kScreen = "GroupsTest";

    void SetUp() override
    {
        GameInfoServices::Set(&services);
        folder.MakeFolder("Scenarios/MP");
        // The table has to be on disk before ResLoadFolder reads the folder. Each entry is an ID,
        // a tab and the text.
        folder.Write("Locale/frontend.loc", "23004\tNo map\n23044\t%1% [%2%]\n23046\t%1%/%2%\n"
                                            "23047\t%1%/%2% +%3%\n1682\tn/a\n");
        Localizer::ResLoadFolder(folder.File("Locale").c_str());
        ASSERT_TRUE(FilePath::AddAlias("data", "groups test", 100, FilePathHD::Create(folder.Path().c_str(), 3)));
        GetWorldManager().SetScenarioAcceptor([](const char*) { return true; });
    }
    // The global holder points at the services member, so it is cleared here, while that member
    // still exists.
    void TearDown() override
    {
        GetWorldManager().SetScenarioAcceptor(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        GameInfoServices::Set(nullptr);
        Localizer::ResUnloadAll();
        FilePath::RemoveAllAliases();
    }

    // The screen, with the widgets of the screen text (may be empty).
    UI::Screen* MakeScreen(const std::string& text = "")
    {
        UI::Screen* screen = LoadOrCreateScreen(kScreen);
        // The text is set inside the widgets block, so a test passes bare widget entries without
        // the surrounding screen. Empty text leaves the screen as LoadOrCreateScreen gave it.
        if (screen && !text.empty()) UI::BuildScreenFromText(*screen, "screen = { widgets = {" + text + "} }", kScreen);
        return screen;
    }
    static UI::Widget* W(const std::string& name) { return UI::ScreenManager::i().FindWidget(kScreen, name.c_str()); }

    // A multiplayer scenario file with only its header.
    void WriteMap(const char* baseName, const char16_t* name, uint32_t maxPlayers, int32_t mapSize = 64) const
    {
        ScenarioInfo info;
        info.SetMaxPlayers(maxPlayers);
        info.SetMapSize(mapSize);
        info.SetModName("zubr");
        info.SetName(name);
        info.SetDescription(u"About it");
        info.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        // The path goes through the "data" alias, so SetUp must have run: a base name of "duel"
        // becomes Data:Scenarios/MP/duel.sgb, in the folder SetUp made.
        const std::string path = std::string("Data:Scenarios/MP/") + baseName + ".sgb";
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Write);
        ASSERT_TRUE(stream);
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 2004);
        WorldManager::WriteScenarioHeader(chunky, info);
        chunky.PopChunk();
    }

    TempFolder folder{"groups"};
    TableRulesServices services;
};
