/*
 * Lets the code under test run without the program's own rules, profile or team colour code.
 * GameInfoTest registers a FakeServices for the length of a test, and GameInfo code then gets its
 * rules and colours through that object, whose public fields a test may change as it goes.
 * MakeScenario() and the temporary folder supply real files, so that paths, chunks and scenario
 * lookups run through the engine's code. SetUp() has to run before scenarios are made, and
 * TearDown() withdraws the services before the fixture that owns them is destroyed.
 */
#pragma once
// Doubles for the game-description tests: a game-rules library with tables
// the test sets, and the services (profile, application GameInfo, team
// colours) registered for the test's duration. Team colour choices are
// stand-in objects of the test: only their force names matter here.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Loc/Localizer.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct FakeWinCondition {
    int32_t id;
    std::string name;
    bool forced = false;
    bool exclusive = false;
    bool primary = false;
    bool byDefault = false;
};

// Answers from plain tables. Options and win conditions are addressed in two ways, by position in
// the table and by id, and the two must not be mixed up: option position 2 is id 5, win condition
// position 0 is id 7.
class FakeRaces final : public RaceInterface {
public:
    std::vector<std::string> races{"herd", "march", "court"};
    // Maps an option id to its number of choices. Choices count from 0, so id 1 accepts 0 to 2.
    std::map<int32_t, uint32_t> choiceCounts{{1, 3}, {2, 2}, {5, 4}};
    std::map<int32_t, uint32_t> defaultChoices{{1, 1}, {2, 0}, {5, 2}};
    // Id 4 is forced without being a default, so it turns up in a stored description that asked
    // only for 7.
    std::vector<FakeWinCondition> winConditions{{7, "Annihilate", false, false, true, true},
                                                {4, "Forced", true, false, false, false},
                                                {8, "Control", false, true, true, false}};
    int32_t defaultTeamMode = 0;
    std::string tutorialScenario; // "" : the rules have no tutorial

    const char* GetTutorialScenarioName() override { return tutorialScenario.c_str(); }
    int32_t GetOptionCount() override { return static_cast<int32_t>(choiceCounts.size()); }
    int32_t GetOptionID(int32_t position) override
    {
        auto it = choiceCounts.begin();
        // Map iterators can only step, and the step is not checked: the position has to lie
        // between 0 and GetOptionCount() - 1.
        std::advance(it, position);
        return it->first;
    }
    void GetOptionName(int32_t, LocString& out) override { out = LocString(u""); }
    int32_t GetChoiceCount(int32_t id) override
    {
        // Looked up before the [] access, which would otherwise add the unknown id and raise
        // GetOptionCount().
        return choiceCounts.count(id) ? static_cast<int32_t>(choiceCounts[id]) : 0;
    }
    // An unknown id gets 0; [] also adds it here, but only to this map, so the option count is
    // unaffected.
    uint32_t GetDefaultChoice(int32_t id) override { return defaultChoices[id]; }
    bool IsChoiceValid(int32_t id, uint32_t choice) override
    {
        return choiceCounts.count(id) != 0 && choice < choiceCounts[id];
    }
    void GetChoiceText(int32_t, uint32_t, LocString& out) override { out = LocString(u""); }
    int32_t GetDefaultTeamMode() override { return defaultTeamMode; }
    void GetDefaultWinConditions(std::vector<int32_t>& ids) override
    {
        for (const auto& w : winConditions) {
            if (w.byDefault) ids.push_back(w.id);
        }
    }
    int32_t GetWinConditionCount() override { return static_cast<int32_t>(winConditions.size()); }
    const char* GetWinConditionName(int32_t p) override { return Valid(p) ? winConditions[p].name.c_str() : ""; }
    int32_t GetWinConditionID(int32_t p) override { return Valid(p) ? winConditions[p].id : -1; }
    bool IsWinConditionForced(int32_t p) override { return Valid(p) && winConditions[p].forced; }
    bool IsWinConditionExclusive(int32_t p) override { return Valid(p) && winConditions[p].exclusive; }
    bool IsWinConditionPrimary(int32_t p) override { return Valid(p) && winConditions[p].primary; }
    void GetWinConditionDisplayName(int32_t, LocString& out) override { out = LocString(u""); }
    // An unknown id gives the number of conditions, one past the last position, whereas
    // FindWinConditionByName() gives -1. Both are refused by Valid(), so GetWinConditionID()
    // answers -1 for either.
    int32_t FindWinConditionByID(int32_t id) override
    {
        for (size_t i = 0; i < winConditions.size(); ++i) {
            if (winConditions[i].id == id) return static_cast<int32_t>(i);
        }
        return static_cast<int32_t>(winConditions.size());
    }
    int32_t FindWinConditionByName(const char* name) override
    {
        for (size_t i = 0; i < winConditions.size(); ++i) {
            if (winConditions[i].name == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    int32_t GetRaceCount() override { return static_cast<int32_t>(races.size()); }
    void GetRaceDisplayName(int32_t, LocString& out) override { out = LocString(u""); }
    int32_t FindRaceByName(const char* name) override
    {
        for (size_t i = 0; i < races.size(); ++i) {
            if (races[i] == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    const char* GetRaceName(int32_t p) override
    {
        return p >= 0 && p < GetRaceCount() ? races[static_cast<size_t>(p)].c_str() : "";
    }

private:
    bool Valid(int32_t p) const { return p >= 0 && p < static_cast<int32_t>(winConditions.size()); }
};

// A team colour choice of the tests: the pointer handed out as a
// TeamColour::UserChoice is this object, reached back only by the services.
struct FakeChoice {
    std::u16string force;
};

// The returned pointer shares ownership with `owner` but shows the fake under another type.
// Releasing the last copy destroys a FakeChoice, never a UserChoice, and weak pointers expire as
// usual. The object must not be used as a real UserChoice.
inline std::shared_ptr<TeamColour::UserChoice> MakeChoice(const std::u16string& force)
{
    auto owner = std::make_shared<FakeChoice>(FakeChoice{force});
    return std::shared_ptr<TeamColour::UserChoice>(owner, reinterpret_cast<TeamColour::UserChoice*>(owner.get()));
}
inline std::shared_ptr<TeamColour::Badge> MakeBadge()
{
    auto owner = std::make_shared<FakeChoice>();
    return std::shared_ptr<TeamColour::Badge>(owner, reinterpret_cast<TeamColour::Badge*>(owner.get()));
}
// Valid only for choices from MakeChoice(). A null choice gives "<null>", so a failed comparison
// reports it and does not crash.
inline std::u16string ForceOf(const std::shared_ptr<TeamColour::UserChoice>& choice)
{
    return choice ? reinterpret_cast<const FakeChoice*>(choice.get())->force : u"<null>";
}

class FakeServices final : public GameInfoServices {
public:
    FakeRaces rules;
    bool hasRules = true;
    GameInfo* application = nullptr;
    std::u16string profileName = u"Tester";
    LuaConfig* profileConfig = nullptr;
    std::map<std::string, std::vector<std::u16string>> presets;
    std::map<std::string, std::vector<std::u16string>> ownSchemes;

    RaceInterface* GetRaceInterface() override { return hasRules ? &rules : nullptr; }
    GameInfo* GetApplicationGameInfo() override { return application; }
    std::u16string GetCurrentProfileName() override { return profileName; }
    LuaConfig* GetCurrentProfileConfig() override { return profileConfig; }
    std::u16string GetForceName(const TeamColour::UserChoice& choice) override
    {
        return reinterpret_cast<const FakeChoice&>(choice).force;
    }
    // Makes a new object on each call, so two choices for one force are equal in text but not in
    // pointer.
    std::shared_ptr<TeamColour::UserChoice> GetTeamColourForForce(std::u16string_view force) override
    {
        // Like the manager: an unknown force gets the default choice.
        return MakeChoice(force.empty() ? u"default" : std::u16string(force));
    }
    void CollectSchemesForRace(const std::string& race, bool presetsOnly, std::vector<std::u16string>& out) override
    {
        if (!presetsOnly) out.insert(out.end(), ownSchemes[race].begin(), ownSchemes[race].end());
        out.insert(out.end(), presets[race].begin(), presets[race].end());
    }
    void WriteUserChoiceChunk(Chunky& chunky, const TeamColour::UserChoice& choice) override
    {
        // A TCUC folder around one UNCU chunk with just the force name. ReadUserChoiceChunk() has
        // to open and close the same two levels, otherwise the reader would be left inside the
        // wrong chunk.
        chunky.WriteFolderChunk(Chunky::MakeID("TCUC"), 1);
        chunky.WriteDataChunk(Chunky::MakeID("UNCU"), 1);
        chunky.GetAdapter().WriteString(GetForceName(choice));
        chunky.PopChunk();
        chunky.PopChunk();
    }
    std::shared_ptr<TeamColour::UserChoice> ReadUserChoiceChunk(Chunky& chunky) override
    {
        chunky.ReadFolderChunk(Chunky::MakeID("TCUC"), 1);
        chunky.ReadDataChunk(Chunky::MakeID("UNCU"), 1);
        std::u16string force;
        chunky.GetAdapter().ReadString(force);
        chunky.PopChunk();
        chunky.PopChunk();
        return MakeChoice(force);
    }
    void WriteBadgeChunk(Chunky& chunky, const TeamColour::Badge&) override
    {
        // An empty folder: its presence is all that is stored, and reading it gives a fresh badge.
        chunky.WriteFolderChunk(Chunky::MakeID("TCBD"), 1);
        chunky.PopChunk();
    }
    std::shared_ptr<TeamColour::Badge> ReadBadgeChunk(Chunky& chunky) override
    {
        chunky.ReadFolderChunk(Chunky::MakeID("TCBD"), 1);
        chunky.PopChunk();
        return MakeBadge();
    }
};

// Registers the doubles, a string table with the computer names and a
// scenario folder on the "data" alias.
class GameInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameInfoServices::Set(&services);
        folder.MakeFolder("Scenarios/MP");
        folder.MakeFolder("Scenarios/SP");
        folder.Write("Locale/game.loc", "1500\tComputer %1%\n");
        // The folder is loaded as it is now, so the string table has to be written before this.
        locale = Localizer::ResLoadFolder((dir / "Locale").string().c_str());
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(dir.string().c_str(), 3)));
    }
    void TearDown() override
    {
        GameInfoServices::Set(nullptr);
        Localizer::ResUnload(locale);
        FilePath::RemoveAllAliases();
    }

    // Writes a multiplayer scenario file and returns its listed description.
    ScenarioInfo MakeScenario(const char* baseName, uint32_t maxPlayers, int32_t mapSize = 64)
    {
        ScenarioInfo info;
        info.SetMaxPlayers(maxPlayers);
        info.SetMapSize(mapSize);
        info.SetModName("zubr");
        info.SetName(u"Test Map");
        info.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        {
            // The surrounding block closes the file before the description is returned, so a test
            // can read or remove it right away.
            const std::string path = std::string("Data:Scenarios/MP/") + baseName + ".sgb";
            ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Write);
            EXPECT_TRUE(stream);
            ByteStreamAdapter adapter(stream.Get());
            Chunky chunky(adapter);
            chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 2004);
            WorldManager::WriteScenarioHeader(chunky, info);
            chunky.PopChunk();
        }
        // Set after the header is written, so these describe the listed entry and are not part of
        // the file. The path goes without the .sgb ending.
        info.SetFileKind(ScenarioInfo::Kind_Scenario);
        info.SetValidated(true);
        info.SetPath((std::string("Data:Scenarios/MP/") + baseName).c_str());
        return info;
    }

    // Seats of the given types; players get a name, a race, readiness and
    // their seat index as team.
    static void SetSeats(GameInfo& game, std::initializer_list<PlayerType> types)
    {
        // Dropping to 0 first discards old seats, so nothing from an earlier call stays in the new
        // ones.
        game.SetPlayerCount(0);
        game.SetPlayerCount(static_cast<uint32_t>(types.size()));
        uint32_t i = 0;
        for (PlayerType type : types) {
            game.ResetPlayer(i, type);
            GameInfoPlayer& p = game.GetPlayer(i);
            if (p.IsPlayer() || type == PlayerType::Observer) {
                // One character holds the index, so names are right up to seat 9 ("P9"), the last
                // of the ten seats in the copy test.
                p.name = std::u16string{u'P', static_cast<char16_t>(u'0' + i)};
                p.ready = true;
                if (type != PlayerType::Observer) p.race = "herd";
                p.team = i;
            }
            ++i;
        }
    }

    FakeServices services;
    TempFolder folder{"gameinfo"};
    // Initialised from `folder`, so it has to stay declared after it.
    const std::filesystem::path dir = folder.Path();
    Localizer::ResourceList locale;
};
