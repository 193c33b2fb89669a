#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/File/Chunky.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/InitList.h"
#include "Engine/Util/Inventory.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/CommandHolders.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/CorvexPeerSessionPort.h"
#include "Src/GameObj/P2PNetwork.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/SimulationControllerFrame.h"
#include "Src/GameObj/WorldHolder.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Engine/UI/ScreenManager.h"

#include <algorithm>
#include <cstdio>

#include <random>

namespace {

// The string shown when a computer player asks for the user's attention.
constexpr uint32_t kAIAttentionText = 1757;

bool IsSlotInPlay(const GameInfoPlayer& slot)
{
    return slot.type != PlayerType::MissingObserver && slot.type != PlayerType::Missing &&
           slot.type != PlayerType::Closed;
}

uint64_t LowPeer(uint64_t peer)
{
    return peer & 0xFFFFFFFFull;
}

// Who holds which player in a network game, from the description every
// machine shares: a seat's player belongs to the peer of that seat (the
// human's machine, or the machine the description gives a computer to).
// Observers hold no player.
CommandHolders HoldersOf(const GameInfo& info)
{
    CommandHolders holders;
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = info.GetPlayerConst(i);
        const bool seated = slot.type == PlayerType::Human || slot.type == PlayerType::AI ||
                            slot.type == PlayerType::Remote || slot.type == PlayerType::RemoteAI;
        if (seated)
            holders.SetHolder(static_cast<int32_t>(slot.simPlayerId), static_cast<uint32_t>(LowPeer(slot.peerKey)));
    }
    return holders;
}

} // namespace

GameObj::GameObj() : GameObj(NoStartUpSteps{})
{
    RegisterSteps();
}

GameObj::GameObj(NoStartUpSteps) : m_data(std::make_unique<Data>(*this))
{
    Data& d = *m_data;
    d.matchId.fill(0);
    d.localPlayer = nullptr;
    d.localPlayerMode = 0;
    d.aiThinkPending = false;
    // Game messages between peers (votes, drop requests, lag complaints,
    // chat) travel on channel 11; a channel someone else made stays theirs.
    d.ownsGameDataChannel = CreateGameDataChannel();
}

GameObj::~GameObj()
{
    // The steps' unload halves use the per-game objects: a game still
    // loaded goes down in order.
    if (m_data->initList.GetLoadedCount() > 0 || m_data->controller) EndGame(true);
    if (m_data->ownsGameDataChannel) DestroyGameDataChannel();
}

void GameObj::StartGame()
{
    Data& d = *m_data;
    GameInfo* info = d.gameInfo;
    GameRecorder* recorder = d.recorder;
    const bool playingBack = recorder != nullptr && recorder->IsPlayingBack();
    // On a client the scenario is the host's word.
    const std::string scenarioText = db::EscapeForLog(info ? info->GetScenarioInfo().GetFileName() : "");
    const char* scenarioName = scenarioText.c_str();
    if (info != nullptr) {
        const uint32_t humans =
            info->CountPlayersOfType(PlayerType::Human) + info->CountPlayersOfType(PlayerType::Remote);
        const uint32_t computers =
            info->CountPlayersOfType(PlayerType::AI) + info->CountPlayersOfType(PlayerType::RemoteAI);
        switch (info->GetGameType()) {
        case GameType::SinglePlayer:
            dbTracef("GAME -- Beginning single player mission '%s' (%d Computers)", scenarioName, computers);
            break;
        case GameType::Skirmish:
            dbTracef("GAME -- Beginning skirmish mission '%s' (%d Computers)", scenarioName, computers);
            break;
        case GameType::Multi:
            dbTracef("GAME -- Beginning multi-player mission '%s' (%d Humans, %d Computers, %d Observers)",
                     scenarioName, humans, computers, info->CountPlayersOfType(PlayerType::Observer));
            break;
        default:
            if (playingBack) dbTracef("GAME -- Beginning playback '%s'", info->GetPlaybackFile().c_str());
            break;
        }
    }

    d.gameUI.reset();
    d.gameUI = GameUIHolder::Create([this] { OnStartButton(); });
    if (d.gameUI) d.gameUI->CreateLoadScreen();

    ApplicationServices* app = ApplicationServices::Instance();
    const bool session = IsNetworkSessionActive();
    if (session) {
        // A fresh identifier for every network game (crash reports after a
        // synchronisation error name it).
        std::random_device random;
        for (size_t i = 0; i < d.matchId.size(); i += 4) {
            const uint32_t value = random();
            for (size_t k = 0; k < 4; ++k) d.matchId[i + k] = static_cast<uint8_t>(value >> (8 * k));
        }
        d.lobbyListener.reset();
        if (app != nullptr)
            d.lobbyListener = app->ListenToLobby([this](int32_t reason) { OnLobbyDisconnected(reason); });
    }

    if (d.endState != nullptr) {
        GameEndState& end = *d.endState;
        end.reason = GameEnd_InProgress;
        end.SetWon(false);
        end.SetLeftEarly(false);
        end.SetDefeated(false);
        end.SetConfirmed(false);
        end.ClearNextMission();
        const bool campaignBattle = info != nullptr && info->IsCampaignBattle();
        CampaignInterface* campaign = campaignBattle ? CurrentCampaign() : nullptr;
        end.SetCampaignId0(campaign ? campaign->GetBattleId1() : -1);
        end.SetCampaignId1(campaign ? campaign->GetBattleId2() : -1);
        end.SetCampaignId2(campaign ? campaign->GetBattleId3() : -1);
        end.SetCampaignId3(campaign ? campaign->GetBattleId4() : -1);
    }

    if (app != nullptr && info != nullptr) {
        int32_t presence = 1; // skirmish
        if (info->IsCampaignBattle()) {
            presence = 0;
        } else if (session) {
            const int32_t lobbyKind = app->GetLobbyKind();
            presence = lobbyKind == 0 ? 2 : lobbyKind == 1 ? 3 : 4;
        }
        app->ReportPresence(presence, scenarioName);
    }

    // One entry per peer: a peer's computer players share its id.
    d.peers.clear();
    d.departedPeers.clear();
    if (info != nullptr) {
        for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
            const GameInfoPlayer& slot = info->GetPlayerConst(i);
            if (!IsSlotInPlay(slot)) continue;
            const uint64_t peer = LowPeer(slot.peerKey);
            if (std::find(d.peers.begin(), d.peers.end(), peer) == d.peers.end()) d.peers.push_back(peer);
        }
    }

    CreateNetwork();
    StartRecording();

    d.loadingPeers.clear();
    for (const uint64_t peer : d.peers) d.loadingPeers.insert(static_cast<uint32_t>(peer));
    d.dataChecksums.Reset();
    d.loadStepPending = true;
    d.loading = true;
    d.running = false;
    d.loadStartTime = Plat::Time::GetTimeMilliseconds();
    const bool localGame =
        info != nullptr && (info->GetGameType() == GameType::SinglePlayer || info->GetGameType() == GameType::Skirmish);
    // Nobody presses the start button of a game nobody watches.
    const bool watched = app == nullptr || app->HasWatchingUser();
    d.waitForStartButton = localGame && watched && !Plat::Options::Exist("nowait");

    if (app != nullptr) {
        char comment[300];
        std::snprintf(comment, sizeof(comment), "[MISSION_LOAD] '%s'", scenarioName);
        app->AddLogComment(comment);
    }
}

void GameObj::CreateNetwork()
{
    Data& d = *m_data;
    d.CreatePerGameObjects();
    d.aiManager.reset();
    d.aiManager = std::make_unique<GameAI>(
        [this] {
            Data& data = *m_data;
            if (data.gameUI == nullptr || !data.gameUI->HasGameScreen()) return;
            SetPaused(true);
            data.gameUI->ShowStatusMessage(kAIAttentionText);
        },
        d.aiFactory);

    std::unique_ptr<INetwork> network;
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t localPeer = session ? session->GetLocalPeerId() : NetworkSessionState::kNoPeer;
    // The old network talks through the old port: both go.
    d.controller.reset();
    d.ownPort.reset();
    PeerSessionPort* port = d.peerPort;
    if (localPeer != NetworkSessionState::kNoPeer && port == nullptr && Corvex::NetworkManager::Instance() != nullptr) {
        d.ownPort = std::make_unique<CorvexPeerSessionPort>([this](const PeerMessageEvent& event) {
            // The lobby's road carries the same events when it forwards
            // them: one delivery only.
            const Data& data = *m_data;
            if (data.lobbyListener != nullptr && data.lobbyListener->ForwardsGameChannels()) return;
            OnNetworkMessage(event);
        });
        port = d.ownPort.get();
    }
    if (localPeer != NetworkSessionState::kNoPeer && port != nullptr) {
        if (!d.syncErrorReport) d.syncErrorReport = std::make_unique<GameSyncErrorReport>(*this);
        uint64_t localPlayerPeer = 0;
        const int32_t slot = d.gameInfo ? d.gameInfo->GetLocalPlayerIndex() : -1;
        if (slot >= 0) localPlayerPeer = LowPeer(d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot)).peerKey);
        network = std::make_unique<P2PNetwork>(
            d.peers, *port, *d.syncErrorReport,
            [this](uint64_t peer, int32_t dropType, int32_t frame) { RequestDrop(peer, dropType, frame); },
            localPlayerPeer);
    } else if (localPeer == NetworkSessionState::kNoPeer && d.recorder != nullptr && d.recorder->IsPlayingBack()) {
        auto playback = std::make_unique<PlaybackNetwork>(*d.recorder, this);
        playback->SetSessionTest(&IsNetworkSessionActive);
        network = std::move(playback);
    } else {
        if (localPeer != NetworkSessionState::kNoPeer) {
            dbTracef("GAME -- CreateNetwork - no session port for the match: the game runs on the local network");
        }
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

void GameObj::HandOutCommandHolders()
{
    Data& d = *m_data;
    // A machine's commands act only for the players it holds.
    if (d.controller && d.controller->GetPeerNetwork() != nullptr && d.gameInfo != nullptr)
        d.controller->SetCommandHolders(HoldersOf(*d.gameInfo));
}

void GameObj::Update(bool active, float dt)
{
    Data& d = *m_data;
    if (d.loading) [[unlikely]] {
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
    // The controller outlives its own Update (nothing deletes the game's
    // controller from inside a frame), so it is read once.
    SimulationController* controller = d.controller.get();
    if (controller != nullptr && (active || IsNetworkSessionActive())) [[likely]] {
        if (!d.simulationHalted) [[likely]] {
            // The AI thinks on the frame that just ran, before the next (the
            // flag is set anew below). A replay's orders all come from its
            // recording (the playback network drops any others): its
            // computers need not think.
            if (d.aiThinkPending && d.aiManager) {
                const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
                if (!playingBack) d.aiManager->Update();
            }
            controller->SetWorld(d.world);
            const int32_t before = controller->GetFrame();
            controller->UpdateReplayInline(dt);
            d.aiThinkPending = controller->GetFrame() != before;
        }
        if (active) d.UpdateVisuals(dt, controller->GetSimRate());
    }
    // Lag time runs on every frame, halted or in the background, and after
    // the controller: a frame that stalls on a peer counts as lagged at once.
    if (controller != nullptr) {
        if (P2PNetwork* network = controller->GetPeerNetwork()) [[unlikely]]
            network->Update(dt);
    }
    if (d.gameUI) d.gameUI->Update(active, dt);
    // The scripts' waits are polled and their events resumed by the world
    // at the end of each simulation frame (World::Simulate), not here: an
    // event's code changes the world, so it must run on a frame every peer
    // and every replay runs alike.
}

void GameObj::EndGame(bool abandon)
{
    Data& d = *m_data;
    ApplicationServices* app = ApplicationServices::Instance();
    if (d.loading) {
        if (d.gameUI) d.gameUI->CloseLoadScreen();
    } else if (d.running) {
        // A game that ran: the end-of-mission reports.
        UI::ScreenManager::i().DeactivateAllScreens();
        UI::ScreenManager::i().Flush();
        RunGameEndExec();
        const int32_t code = d.endState ? d.endState->reason : GameEnd_InProgress;
        if (code != GameEnd_GameOver && d.HasModGame()) {
            if (GameRulesInterface* rules = CurrentGameRules()) rules->OnGameEnd();
        }
        if (IsNetworkSessionActive()) ReportMatch();
        WriteEndOfMission(abandon);
    }

    if (IsNetworkSessionActive() && app != nullptr) app->CloseNetSession();
    if (app != nullptr) {
        // A box the game opened (its end box, a confirmation) answers to this
        // game only: it goes with it.
        app->HideMessageBox();
        app->ResetGameSound();
        app->SetGameLoaded(false);
    }

    d.loadStepPending = false;
    // Unloads exactly the steps that loaded, so a half-loaded game ends too.
    d.initList.Unload();
    d.gameUI.reset();
    d.lobbyListener.reset();
    StopRecording();

    d.DeletePerGameObjects();
    d.matchId.fill(0);
    d.scheduledDrops.clear();
    d.loading = false;
    d.running = false;
    d.paused = false;
    d.simulationHalted = false;
    d.waitForStartButton = false;
    d.aiThinkPending = false;
    d.loadingPeers.clear();
    // Everything the game no longer references goes.
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
}

void GameObj::WriteEndOfMission(bool abandon)
{
    Data& d = *m_data;
    const char* scenarioName = d.gameInfo ? d.gameInfo->GetScenarioInfo().GetFileName() : "";
    const int32_t code = d.endState ? d.endState->reason : GameEnd_InProgress;
    // The local player's defeat ends the game for this machine even while
    // the others play on.
    const bool defeated = code == GameEnd_InProgress && d.endState != nullptr && d.endState->IsDefeated();
    const char* why = defeated ? "Defeat" : "?";
    switch (code) {
    case GameEnd_GameOver: why = "Game over"; break;
    case GameEnd_Abort: why = "Abort"; break;
    case GameEnd_ConnectionLost: why = "Connection Lost"; break;
    case GameEnd_SyncError: why = "Sync error"; break;
    default: break;
    }
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        char comment[300];
        std::snprintf(comment, sizeof(comment), "[MISSION_END] '%s'", scenarioName);
        app->AddLogComment(comment);
    }
    dbTracef("GAME -- Ending mission (%s)", why);
    // The codes without a text of their own get a line that says what
    // happened, so a game the player simply left does not read as a fault.
    const char* meaning = nullptr;
    switch (code) {
    case GameEnd_InProgress:
        meaning = defeated ? "the local player was defeated" : "the game was left before it ended";
        break;
    case GameEnd_LobbyLost: meaning = "the connection to the lobby was lost"; break;
    case GameEnd_Kicked: meaning = "this machine was removed from the game"; break;
    case GameEnd_ConnectionLostLoading: meaning = "the connection was lost while loading"; break;
    case GameEnd_LobbyLostLoading: meaning = "the connection to the lobby was lost while loading"; break;
    case GameEnd_StepFailed: meaning = "a start-up step failed"; break;
    default: break;
    }
    if (meaning != nullptr) dbTracef("GAME -- The mission ended because %s", meaning);

    // The campaign map learns how its battle went.
    if (d.gameInfo == nullptr || !d.gameInfo->IsCampaignBattle()) return;
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    if (abandon || code == GameEnd_InProgress) {
        campaign->OnBattleAbandoned();
    } else {
        const Player* first = d.world ? d.world->GetPlayerAt(0) : nullptr;
        campaign->OnBattleResult(d.endState ? d.endState->IsWon() : false, first ? first->GetID() : -1);
    }
}

void GameObj::SetEndCode(int32_t code)
{
    if (m_data->endState != nullptr) m_data->endState->reason = code;
}

GameObj::Data::~Data()
{
    // The game screen's chat panel observes the chat: the screens go first.
    gameUI.reset();
}

void GameObj::Data::CreatePerGameObjects()
{
    CreateVisualObjects();
    // The scripts' pings go to the game screen's minimap once the in-game
    // screens exist (its ids are the minimap's).
    zarvState.reset();
    zarvState = std::make_unique<ZarvPersistentState>(
        terrainAnimator.get(), [this]() -> MinimapPingTarget* { return gameUI ? gameUI->GetMinimapPings() : nullptr; });
    modMessage.reset();
    modMessage = std::make_unique<ModMessage>();
}

void GameObj::Data::DeletePerGameObjects()
{
    // The mod messages go first, before the objects the rules were handed.
    modMessage.reset();
    DeleteVisualObjects();
    zarvState.reset();
    aiManager.reset();
    controller.reset();
}

// ---- accessors

SimulationController* GameObj::GetSimulationController() const
{
    return m_data->controller.get();
}

GameUIHolder* GameObj::GetGameUI() const
{
    return m_data->gameUI.get();
}

void* GameObj::GetGameScreen() const
{
    return m_data->gameUI ? m_data->gameUI->GetGameScreen() : nullptr;
}

void* GameObj::GetCameraController() const
{
    return m_data->gameUI ? m_data->gameUI->GetCameraController() : nullptr;
}

void* GameObj::GetSelectionController() const
{
    return m_data->gameUI ? m_data->gameUI->GetSelectionController() : nullptr;
}

Player* GameObj::GetLocalPlayer() const
{
    return m_data->localPlayer;
}

void GameObj::SetLocalPlayer(Player* player)
{
    m_data->localPlayer = player;
}

World* GameObj::GetWorld() const
{
    return m_data->world;
}

World*& GameObj::GetWorldUnchecked()
{
    return m_data->world;
}

GameAI* GameObj::GetAIManager() const
{
    return m_data->aiManager.get();
}

bool GameObj::IsPaused() const
{
    const Data& d = *m_data;
    return d.controller ? d.controller->IsPaused() : d.paused;
}

float GameObj::GetSimRate() const
{
    const Data& d = *m_data;
    return d.controller ? d.controller->GetSimRate() : SimulationController::kDefaultSimRate;
}

void GameObj::SetSimRate(float rate)
{
    if (m_data->controller) m_data->controller->SetSimRate(rate);
}

Player* GameObj::GetLocalSimPlayer() const
{
    const Data& d = *m_data;
    if (d.gameInfo == nullptr || d.world == nullptr) return nullptr;
    const int32_t slot = d.gameInfo->GetLocalPlayerIndex();
    if (slot < 0) return nullptr;
    return d.world->GetPlayerFromID(
        static_cast<int32_t>(d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot)).simPlayerId));
}

bool GameObj::IsNetworkGame() const
{
    return IsNetworkSessionActive();
}

void GameObj::OnSessionEvent(const Net::Event& event)
{
    switch (event.GetType()) {
    case Net::kGameDataEvent: OnGameMessage(static_cast<const Net::GameDataEvent&>(event)); break;
    case Net::kDestroyPeerEvent: OnPeerDisconnected(static_cast<const Net::DestroyPeerEvent&>(event)); break;
    default: break;
    }
}

void GameObj::OnGameMessage(const Net::GameDataEvent& event)
{
    // A message that does not decode is dropped without a trace of ours
    // (the reader traces what it could not read).
    const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(event.bytes);
    if (!message) return;
    const uint64_t peer = event.senderPeerId;
    switch (message->GetType()) {
    case GameNetMessage::Type_LoadingDone:
        OnRemoteLoadingDone(static_cast<const GameMsgLoadingDone&>(*message), peer);
        break;
    case GameNetMessage::Type_Chat:
        // The session hands the sender's profile id in the event's second id.
        OnChatMessage(static_cast<const GameMsgChat&>(*message), event.senderPeerId2, peer);
        break;
    case GameNetMessage::Type_DropRequest: OnDropRequest(static_cast<const GameMsgDropRequest&>(*message), peer); break;
    case GameNetMessage::Type_ConsolidationVote:
    case GameNetMessage::Type_ConsolidationSyncCmd:
    case GameNetMessage::Type_SyncCommand:
    case GameNetMessage::Type_LagComplaint: ForwardPeerMessage(*message, peer); break;
    case GameNetMessage::Type_Mod: OnModMessage(static_cast<const GameMsgMod&>(*message), peer); break;
    default: break;
    }
}

void GameObj::OnModMessage(const GameMsgMod& message, uint64_t senderPeer)
{
    Data& d = *m_data;
    if (!d.modMessage) return;
    // The queue refuses what breaks its limits itself.
    d.modMessage->AddReceived(senderPeer, message.GetID(), message.GetValues(), message.GetPayload());
}

ModMessage* GameObj::GetModMessage() const
{
    return m_data->modMessage.get();
}

void GameObj::OnChatMessage(const GameMsgChat& message, uint64_t senderProfile, uint64_t senderPeer)
{
    Data& d = *m_data;
    if (!d.ownChat) return;
    // The sender is the player seated for the sending peer (peers are known
    // by the low half of their ids); message.GetSender() is only a claim.
    int32_t senderId = 0;
    const uint32_t peer = static_cast<uint32_t>(senderPeer);
    for (uint32_t i = 0; d.gameInfo != nullptr && i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        const bool seated = slot.type == PlayerType::Human || slot.type == PlayerType::Remote;
        if (seated && static_cast<uint32_t>(slot.peerKey) == peer) {
            senderId = static_cast<int32_t>(slot.simPlayerId);
            break;
        }
    }
    d.ownChat->AddReceivedMessage(senderId, senderProfile, message.IsToAllies(), message.GetText());
}

GameObjChat* GameObj::GetChat() const
{
    return m_data->ownChat.get();
}

void GameObj::ForwardPeerMessage(const GameNetMessage& message, uint64_t senderPeer)
{
    // Votes, sync commands and lag complaints belong to the peer-to-peer
    // network; the local and playback networks have no peers to hear them.
    if (P2PNetwork* network = GetPeerNetwork()) network->OnGameMessage(message, senderPeer);
}

void GameObj::OnNetworkMessage(const PeerMessageEvent& event)
{
    if (P2PNetwork* network = GetPeerNetwork()) network->OnNetworkMessage(event);
}

void GameObj::SetPeerSessionPort(PeerSessionPort* port)
{
    m_data->peerPort = port;
}

P2PNetwork* GameObj::GetPeerNetwork() const
{
    const Data& d = *m_data;
    // The controller works out once whether its network is a peer network;
    // a cast here ran every frame.
    return d.controller ? d.controller->GetPeerNetwork() : nullptr;
}

LagTracker* GameObj::GetLagTracker() const
{
    P2PNetwork* network = GetPeerNetwork();
    return network ? &network->GetLagTracker() : nullptr;
}

bool GameObj::IsLoading() const
{
    return m_data->loading;
}

bool GameObj::IsGameRunning() const
{
    return m_data->running;
}

bool GameObj::IsWaitingForStartButton() const
{
    const Data& d = *m_data;
    return d.loading && d.waitForStartButton && !d.loadStepPending &&
           d.initList.GetState() == InitList::Manager::kComplete;
}

bool GameObj::HasSimulationStopped() const
{
    const Data& d = *m_data;
    return d.simulationHalted || (d.controller && d.controller->IsStopped());
}

bool GameObj::IsWaitingForPeers() const
{
    const Data& d = *m_data;
    // Loaded, and the mission starts when the others have loaded too: their
    // word comes over the network.
    if (d.loading) return !d.loadingPeers.empty() && d.initList.GetState() == InitList::Manager::kComplete;
    const SimulationController* controller = d.controller.get();
    return d.running && !d.loading && !d.simulationHalted && controller != nullptr &&
           controller->GetPeerNetwork() != nullptr && controller->IsStalled();
}

bool GameObj::WillWaitForPeers(float dt) const
{
    const Data& d = *m_data;
    const SimulationController* controller = d.controller.get();
    return d.running && !d.loading && !d.simulationHalted && controller != nullptr &&
           controller->WouldStallOnUpdate(dt);
}

InitList::Manager& GameObj::GetInitList()
{
    return m_data->initList;
}

const std::set<uint32_t>& GameObj::GetLoadingPeers() const
{
    return m_data->loadingPeers;
}

std::map<uint32_t, int32_t> GameObj::GetDataChecksums() const
{
    return m_data->dataChecksums.GetChecksums();
}

const std::vector<uint64_t>& GameObj::GetPeers() const
{
    return m_data->peers;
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

GameInfo* GameObj::GetGameInfo() const
{
    return m_data->gameInfo;
}

void GameObj::SetGameEndState(GameEndState* state)
{
    m_data->endState = state;
}

void GameObj::SetChatTarget(RecordedChatTarget* chat)
{
    m_data->chat = chat;
}

int32_t GetLocalPlayerSlot(const GameInfo* info, const GameRecorder* recorder)
{
    NetworkSessionState* session = GetNetworkSessionState();
    const bool inMatch = session != nullptr && (session->IsInMatch() || session->IsHostingOrJoining());
    if (!inMatch && recorder != nullptr && recorder->IsPlayingBack()) return -1;
    return info ? info->GetLocalPlayerIndex() : -1;
}
