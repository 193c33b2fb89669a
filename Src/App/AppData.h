#pragma once
// The application's sections of a saved game. The world manager calls this
// handler while it writes and reads saved-game files:
//   APPD (folder, v2, "App Data")
//     GINF (folder, v2, "Game Information"): the game description's chunks
//   APST (folder, v2, "App State"): the running game object's own state
// Game sections go to and come from either the application's game
// description or a target description (LoadGameDescription).
#include "Simulation/WorldRules.h"

#include <cstdint>

class GameInfo;

class AppData final : public AppDataBase {
public:
    static constexpr uint32_t kSectionVersion = 2;

    void WriteGameSections(Chunky& chunky) override;
    // Takes the saved game's scenario, game type and simulation player ids
    // (of seats both descriptions have and the application's does not
    // close) into the application's description; on a read error the
    // application's description is left as it was.
    void ReadGameSectionsToApp(Chunky& chunky) override;
    void ReadGameSections(Chunky& chunky) override;
    void TakeScenarioInfo(const ScenarioInfo& info) override;
    void WriteAppState(Chunky& chunky, World& world) override;
    void ReadAppState(Chunky& chunky, World& world) override;

    // Reads the description of the saved game at `path` into `description`.
    // 0 success; on failure 1 when the description reports why (its load
    // status), else 2.
    int32_t LoadGameDescription(const char* path, GameInfo& description);

private:
    GameInfo* m_target = nullptr; // set only while LoadGameDescription runs
};
