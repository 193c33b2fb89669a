#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/InitList.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/RecordedCommand.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameObj/SimulationController.h"

namespace {
constexpr uint32_t kAppStateFolderId = Chunky::MakeID("IGUI");
constexpr uint32_t kAppStateVersion = 1;
} // namespace

// Everything of the game object but its identity. Fields are set to their
// idle values by the constructor and again by EndGame.
struct GameObj::Data {
    Data() : initList("Game Data Init") {}

    World* world = nullptr;          // the simulation's world; not owned
    bool loading = false;            // from StartGame until the mission starts
    bool running = false;            // the mission started
    InitList::Manager initList;      // the game's start-up list
    bool loadStepPending = false;    // run a start-up step in the next update
    uint32_t loadStartTime = 0;      // ms of the platform clock at StartGame
    bool waitForStartButton = false; // loading ends in a start button
    bool paused = false;
    bool simulationHalted = false;

    // A simulation player to remove from a frame on.
    struct ScheduledDrop {
        uint32_t simPlayerId = 0;
        uint32_t killType = 0; // 0 aborted, 1 disconnected, 2 kicked, 3 terminated
        uint32_t frame = 0;
    };

    Player* localPlayer = nullptr;                    // not owned
    std::unique_ptr<SimulationController> controller; // owns the network
    bool aiThinkPending = false;
    std::vector<ScheduledDrop> scheduledDrops;

    GameRecorder* recorder = nullptr;   // not owned: the application's
    GameInfo* gameInfo = nullptr;       // not owned: the application's
    GameEndState* endState = nullptr;   // not owned: the application's
    RecordedChatTarget* chat = nullptr; // not owned
};

GameObj::GameObj() : m_data(std::make_unique<Data>()) {}

GameObj::~GameObj() = default;

void GameObj::StartGame()
{
    Data& d = *m_data;
    d.loadStepPending = true;
    d.loading = true;
    d.running = false;
    d.paused = false;
    d.simulationHalted = false;
    d.loadStartTime = Plat::Time::GetTimeMilliseconds();
    d.waitForStartButton = false;
    CreateNetwork();
    StartRecording();
}

void GameObj::Update(bool active, float dt)
{
    Data& d = *m_data;
    if (d.loading) {
        // A loading frame does nothing else: one step, or the wait.
        if (d.loadStepPending) {
            d.loadStepPending = false;
            LoadStep();
        } else if (!d.waitForStartButton) {
            WaitForStart();
        }
        return;
    }
    // An inactive window keeps a network game running, not a local one.
    if (d.controller && !d.simulationHalted && (active || IsNetworkSessionActive())) {
        d.aiThinkPending = false;
        d.controller->SetWorld(d.world);
        const int32_t before = d.controller->GetFrame();
        d.controller->Update(dt);
        // The AI thinks first in the update after a frame ran.
        d.aiThinkPending = d.controller && d.controller->IsStarted() && d.controller->GetFrame() != before;
    }
}

void GameObj::LoadStep()
{
    Data& d = *m_data;
    if (!d.loading) {
        return;
    }
    int result;
    if (Plat::Options::Exist("loadstep")) {
        result = d.initList.LoadAll() ? InitList::Manager::kLoaded : InitList::Manager::kFailed;
    } else {
        result = d.initList.Load();
    }
    switch (result) {
    case InitList::Manager::kMore: d.loadStepPending = true; break;
    case InitList::Manager::kLoaded:
        // The next updates wait for the start.
        break;
    default:
        // The application stops the game; EndGame unloads what loaded.
        if (ApplicationServices* app = ApplicationServices::Instance()) {
            app->RequestGameStop();
        }
        break;
    }
}

void GameObj::WaitForStart()
{
    Data& d = *m_data;
    if (d.initList.GetState() != InitList::Manager::kComplete || d.waitForStartButton) {
        return;
    }
    StartMission();
}

void GameObj::StartMission()
{
    Data& d = *m_data;
    d.loading = false;
    d.running = true;
    SeedWorldRandom();
    dbTracef("GAME -- Starting mission...");
}

void GameObj::SeedWorldRandom()
{
    Data& d = *m_data;
    if (d.world == nullptr || d.gameInfo == nullptr) return;
    // A saved game's world state carries its generator where the game left
    // it; every other game draws from the description's seed, which every
    // peer and every replay of the recording holds alike.
    if (d.gameInfo->GetScenarioInfo().GetFileKind() == ScenarioInfo::Kind_SavedGame) return;
    d.world->SetRandomSeed(d.gameInfo->GetRandomSeed());
}

void GameObj::OnStartButton()
{
    m_data->waitForStartButton = false;
}

void GameObj::EndGame(bool abandon)
{
    (void)abandon;
    Data& d = *m_data;
    d.loadStepPending = false;
    // Unloads exactly the steps that loaded, so a half-loaded game ends too.
    d.initList.Unload();
    StopRecording();
    d.loading = false;
    d.running = false;
    d.paused = false;
    d.simulationHalted = false;
    d.waitForStartButton = false;
    // The controller goes with its network; drops of this game are void.
    d.controller.reset();
    d.scheduledDrops.clear();
    d.aiThinkPending = false;
}

World* GameObj::GetWorld() const
{
    return m_data->world;
}

World*& GameObj::GetWorldUnchecked()
{
    return m_data->world;
}

bool GameObj::IsPaused() const
{
    const Data& d = *m_data;
    return d.controller ? d.controller->IsPaused() : d.paused;
}

void GameObj::OnNetEvent(const Net::Event& event)
{
    switch (event.GetType()) {
    case Net::kGameDataEvent:
    case Net::kDestroyPeerEvent:
        // Game messages and peer departures belong to the network game;
        // without one running there is nobody to hand them to.
        break;
    default: break;
    }
}

void GameObj::WriteAppState(Chunky& chunky)
{
    chunky.WriteFolderChunk(kAppStateFolderId, kAppStateVersion);
    chunky.PopChunk();
}

void GameObj::ReadAppState(Chunky& chunky)
{
    chunky.ReadFolderChunk(kAppStateFolderId, kAppStateVersion);
    chunky.PopChunk();
}

bool GameObj::IsLoading() const
{
    return m_data->loading;
}

bool GameObj::IsGameRunning() const
{
    return m_data->running;
}

InitList::Manager& GameObj::GetInitList()
{
    return m_data->initList;
}

void GameObj::SetGameRecorder(GameRecorder* recorder)
{
    m_data->recorder = recorder;
}

GameRecorder* GameObj::GetGameRecorder() const
{
    return m_data->recorder;
}

void GameObj::SetGameInfo(GameInfo* info)
{
    m_data->gameInfo = info;
}

void GameObj::SetGameEndState(GameEndState* state)
{
    m_data->endState = state;
}

void GameObj::StartRecording()
{
    Data& d = *m_data;
    if (d.recorder == nullptr || d.gameInfo == nullptr || d.recorder->IsPlayingBack()) return;
    const GameType type = d.gameInfo->GetGameType();
    if (type != GameType::Skirmish && type != GameType::Multi) return;
    if (d.gameInfo->GetScenarioInfo().GetFileKind() == ScenarioInfo::Kind_SavedGame) return;
    d.recorder->OpenForWrite(kTempRecordingPath, *d.gameInfo);
    dbTracef("GAME -- Recording game");
}

void GameObj::StopRecording()
{
    Data& d = *m_data;
    if (d.recorder == nullptr) return;
    if (d.recorder->IsPlayingBack()) d.recorder->ClearRecords();
    const bool recorded = d.recorder->IsRecording() && d.recorder->HasRecordedFrames();
    if (d.endState != nullptr) d.endState->SetRecordingAvailable(recorded);
    if (recorded) d.recorder->Close();
}

void GameObj::SetLocalPlayer(Player* player)
{
    m_data->localPlayer = player;
}

Player* GameObj::GetLocalPlayer() const
{
    return m_data->localPlayer;
}

void GameObj::SetChatTarget(RecordedChatTarget* chat)
{
    m_data->chat = chat;
}

SimulationController* GameObj::GetSimulationController() const
{
    return m_data->controller.get();
}

void GameObj::CreateNetwork()
{
    Data& d = *m_data;
    std::unique_ptr<INetwork> network;
    if (d.recorder != nullptr && d.recorder->IsPlayingBack()) {
        auto playback = std::make_unique<PlaybackNetwork>(*d.recorder, this);
        playback->SetSessionTest(&IsNetworkSessionActive);
        network = std::move(playback);
    } else {
        // The game has no peer network for an online session: such a game
        // runs on the local network.
        network = std::make_unique<DummyNetwork>(&IsNetworkSessionActive);
    }
    d.controller.reset();
    d.controller = std::make_unique<SimulationController>(std::move(network));
    d.controller->SetGameObj(this);
    d.controller->SetGameRecorder(d.recorder);
    d.controller->SetWorld(d.world);
    d.aiThinkPending = false;
    d.simulationHalted = false;
}

void GameObj::PostFrame()
{
    Data& d = *m_data;
    if (IsNetworkSessionActive()) ProcessScheduledDrops();
    if (d.world != nullptr && d.world->IsGameOver()) {
        OnGameOver();
        return;
    }
}

void GameObj::SchedulePeerDestruction(uint32_t peer, int32_t frame)
{
    Data& d = *m_data;
    const int32_t current = d.world ? d.world->GetFramesSimulated() : 0;
    dbTracef("GAME -- peer %x scheduled for destruction on frame %d (current %d)", peer, frame, current);
    if (d.gameInfo == nullptr) return;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        if (slot.peerKey != static_cast<uint64_t>(peer)) continue;
        const uint32_t simId = static_cast<uint32_t>(slot.simPlayerId);
        d.scheduledDrops.push_back({simId, 0, static_cast<uint32_t>(frame)});
        dbTracef("GAME -- sim player %d scheduled for destruction on frame %d", static_cast<int32_t>(simId), frame);
    }
}

void GameObj::ProcessScheduledDrops()
{
    Data& d = *m_data;
    const uint32_t current = d.world ? static_cast<uint32_t>(d.world->GetFramesSimulated()) : 0;
    while (!d.scheduledDrops.empty() && current >= d.scheduledDrops.front().frame) {
        const Data::ScheduledDrop drop = d.scheduledDrops.front();
        d.scheduledDrops.erase(d.scheduledDrops.begin());
        const int32_t index = d.gameInfo ? d.gameInfo->FindPlayerBySimId(drop.simPlayerId) : -1;
        if (index < 0) {
            dbTracef("GAME -- Trying to drop unknown player index, sim ID %u, kill type %u, kill frame %u",
                     drop.simPlayerId, drop.killType, drop.frame);
            continue;
        }
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(index));
        switch (slot.type) {
        case PlayerType::Remote: {
            RecordCommand(RecordedKillPlayerCmd(drop.simPlayerId, drop.killType));
            KillPlayer(drop.simPlayerId, drop.killType);
            break;
        }
        case PlayerType::RemoteAI:
            // Taking a dropped computer over needs the AI players, which
            // this game does not have: the computer stays idle.
            break;
        case PlayerType::AI: break;
        default:
            dbTracef("GAME -- Trying to drop unknown player type, network ID %x, sim ID %d, gameinfo info index %d, "
                     "player type %d",
                     static_cast<uint32_t>(slot.peerKey), static_cast<int32_t>(drop.simPlayerId), index,
                     static_cast<int32_t>(slot.type));
            break;
        }
    }
}

void GameObj::KillPlayer(uint32_t simPlayerId, uint32_t killType)
{
    (void)killType;
    Data& d = *m_data;
    const int32_t current = d.world ? d.world->GetFramesSimulated() : 0;
    dbTracef("GAME -- Frame %d - SimKillPlayer - Destroying SimPlayer %d", current, static_cast<int32_t>(simPlayerId));
    const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
    if (!IsNetworkSessionActive() && !playingBack) return;
    // Between frames, on every machine (and in every replay) at the same
    // point of the frame sequence, so the worlds stay equal.
    if (d.world != nullptr) {
        if (Player* player = d.world->GetPlayerFromID(static_cast<int32_t>(simPlayerId))) player->Kill();
    }
}

void GameObj::OnGameOver()
{
    Data& d = *m_data;
    if (d.controller) d.controller->Stop();
    if (ApplicationServices* app = ApplicationServices::Instance()) app->ReportSimStats();
}

void GameObj::OnPlaybackFinished()
{
    Data& d = *m_data;
    if (d.controller) d.controller->Stop();
}

void GameObj::RecordCommand(const RecordedCmd& command)
{
    Data& d = *m_data;
    if (d.recorder == nullptr || !d.recorder->IsRecording()) return;
    std::vector<uint8_t> body;
    std::string error;
    if (!SerializeRecordedCmd(command, body, error)) {
        dbTracef("REC -- Error writing RecordedCmd -- %s", error.c_str());
        return;
    }
    d.recorder->RecordCommand(command.GetType(), body);
}

void GameObj::PlayRecordedCommand(uint32_t kind, const std::vector<uint8_t>& bytes)
{
    std::string error;
    std::unique_ptr<RecordedCmd> command = DeserializeRecordedCmd(kind, bytes.data(), bytes.size(), error);
    if (!command) {
        if (!error.empty()) dbTracef("REC -- Error reading RecordedCommand -- %s", error.c_str());
        return;
    }
    if (kind == RecordedCmd_KillPlayer) {
        const auto& kill = static_cast<const RecordedKillPlayerCmd&>(*command);
        KillPlayer(kill.GetSimPlayerId(), kill.GetKillType());
    } else if (kind == RecordedCmd_Chat) {
        const auto& chat = static_cast<const RecordedChatCmd&>(*command);
        if (m_data->chat != nullptr && chat.GetMessage() != nullptr) m_data->chat->ShowMessage(*chat.GetMessage());
    }
}
