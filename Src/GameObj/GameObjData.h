#pragma once
// Everything of the game object but its identity, shared by the game
// object's source files (not a public header of the library's users).
// Fields are set to their idle values by the constructor and again by
// EndGame; deleting a member always clears its field, so EndGame may run
// while a game is only half loaded.
#include "Src/GameObj/GameObj.h"

#include "Engine/File/ChunkyMemento.h"
#include "Engine/Util/InitList.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/ChecksumVote.h"
#include "Src/GameObj/PeerSessionPort.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameObjChat.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/ModMessage.h"
#include "Src/GameObj/ZarvPersistentState.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/WorldHolder.h"
#include "Simulation/ModSound.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisEntityMelee.h"
#include "simvis/SimVisParticleTunables.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TeamColourUIDefaults;

struct GameObj::Data {
    explicit Data(GameObj& game) : initList("Game Data Init"), dataErrorReport(game), dataChecksums(dataErrorReport) {}
    ~Data();

    // A simulation player to remove from a frame on.
    struct ScheduledDrop {
        uint32_t simPlayerId = 0;
        uint32_t killType = 0; // 0 aborted, 1 disconnected, 2 kicked, 3 terminated
        uint32_t frame = 0;
    };

    std::unique_ptr<GameUIHolder> gameUI;
    std::unique_ptr<ChunkyMemento> savedUIState; // the UI state of a saved game, for the "UI" step
    std::unique_ptr<WorldHolder> worldSession;   // non-null while the game's world is loaded
    std::unique_ptr<ModSound> sound;             // the rules' sound interface, per game
    std::unique_ptr<SimVisTerrainAnimator> terrainAnimator;
    std::unique_ptr<SimVisEntityMelee> entityMelee;
    std::unique_ptr<SimVisParticleTunables> particleTunables;
    std::unique_ptr<ModMessage> modMessage;         // the rules' message channel between machines
    std::unique_ptr<ZarvPersistentState> zarvState; // the mission scripts' lasting marks
    bool loading = false;                           // from StartGame until the mission starts
    InitList::Manager initList;                     // "Game Data Init"
    bool loadStepPending = false;                   // run a start-up step in the next update
    uint32_t loadStartTime = 0;                     // ms of the platform clock at StartGame
    bool waitForStartButton = false;                // loading ends in a start button
    Player* localPlayer = nullptr;                  // not owned
    int32_t localPlayerMode = 0;                    // 0 defeated, 1 playing, 2 observing
    std::vector<uint64_t> peers;                    // low 32 bits of the slots' peer ids, once each
    std::set<uint32_t> loadingPeers;                // peers whose loading-done is awaited
    std::set<uint32_t> departedPeers;               // peers whose destruction frame has come
    std::unique_ptr<GameAI> aiManager;
    // What a peer network reports sync errors to; outlives the controller.
    std::unique_ptr<SyncErrorReport> syncErrorReport;
    PeerSessionPort* peerPort = nullptr;              // a port given by the owner (tests)
    std::unique_ptr<PeerSessionPort> ownPort;         // else the online client's, per game
    bool ownsGameDataChannel = false;                 // this object created channel 11
    std::unique_ptr<SimulationController> controller; // owns the network
    bool aiThinkPending = false;
    std::vector<ScheduledDrop> scheduledDrops;
    // The peers' data checksums of the loaded game and their vote once all
    // have loaded (a fresh vote every game); mismatches go to OnSyncError.
    GameSyncErrorReport dataErrorReport;
    ChecksumVote dataChecksums;
    std::array<uint8_t, 16> matchId{}; // new for every network game, nil otherwise
    bool syncErrorSeen = false;
    bool syncErrorDuringLoad = false;
    bool simulationHalted = false;
    bool endBoxStopOnClose = false; // what closing the shown end box does
    GameAI::Factory aiFactory;      // empty: the rules library's AI players

    // The game's world (set by the session step; tests of the flow set it
    // themselves) and the running state.
    World* world = nullptr;
    bool running = false;
    bool paused = false; // without a controller
    // What the steps made and must take back.
    bool parentalControlInstalled = false;
    bool modGameCreated = false;
    bool shinyOverride = false;
    bool teamColourDefaultsMade = false;
    bool luaDeveloperMode = false;  // what the "UI" and "Lua Reset" steps registered
    bool shadowVolumes = false;     // Local.ini "ShadowVolume" or the option "svol"
    bool fullResTeamColour = false; // Local.ini "fullres_teamcolour"
    bool terrainDetail = true;      // option "noterraindetail" clears it
    bool fogOfWarBlur = false;      // Local.ini "terrainenablefowblur" without "noblurfow"

    GameRecorder* recorder = nullptr;   // not owned: the application's
    GameInfo* gameInfo = nullptr;       // not owned: the application's
    GameEndState* endState = nullptr;   // not owned: the application's
    RecordedChatTarget* chat = nullptr; // not owned: where replayed lines go
    // The game's chat and its recorder, from the "UI" step to its unload
    // (the recorder is deleted first).
    std::unique_ptr<GameObjChat> ownChat;
    std::unique_ptr<GameRecorder2ChatAdapter> chatRecorder;
    // The game's ear on the lobby in a network game (StartGame to EndGame).
    std::unique_ptr<ApplicationServices::LobbyListening> lobbyListener;

    void CreateVisualObjects();
    void DeleteVisualObjects();

    // The per-game objects of CreateNetwork besides the AI and controller,
    // and their deletion in the order of the game's end.
    void CreatePerGameObjects();
    void DeletePerGameObjects();
    // The simulation visuals' frame update (inline: every frame of a
    // running game).
    void UpdateVisuals(float dt)
    {
        UpdateVisuals(dt, controller ? controller->GetSimRate() : SimulationController::kDefaultSimRate);
    }
    // The same with the controller's rate known (the running frame has
    // the controller at hand).
    void UpdateVisuals(float dt, float rate)
    {
        if (SimVis* visuals = SimVis::Instance()) visuals->Update(world, localPlayer, dt, rate);
    }
    // True while the mod's running game exists.
    bool HasModGame() const { return modGameCreated; }
};

// The current mod's interfaces of the running game, null without a mod
// (or, for the game's own interfaces, without a running game).
inline GameRulesInterface* CurrentGameRules()
{
    ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetGameRulesInterface() : nullptr;
}

inline GameUIInterface* CurrentGameUI()
{
    ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetGameUIInterface() : nullptr;
}

inline CampaignInterface* CurrentCampaign()
{
    ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetCampaignInterface() : nullptr;
}

// Local.ini's value of the key, or the default when it (or the file) is
// missing; nothing is written.
inline int LocalIniSetting(const char* key, int fallback)
{
    int value = fallback;
    ConfigFile* ini = AppConfig::GetLocalIni();
    if (ini == nullptr || !ini->GetInt(key, value)) value = fallback;
    return value;
}
