// Loading, waiting for the peers and the start button, and the start of the
// mission: everything between StartGame and the first simulated frame.
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/RamStream.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/PlayerStatsKeeper.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr uint32_t kPlaybackStatusText = 1752;
// The frame a data-checksum mismatch is reported at: before the first.
constexpr int32_t kDataChecksumFrame = -1;

// Runs a Lua file of the working folder in the global Lua state; false when
// it cannot be opened.
bool RunLuaFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (GlobalLua::IsInitialized()) GlobalLua::GetState().RunString(text.str().c_str());
    return true;
}

} // namespace

uint32_t GameObj::ComputeDataChecksum()
{
    // Never 0: 0 means "none" to the peers.
    CRCBlock block;
    if (GameRulesInterface* rules = CurrentGameRules()) rules->ComputeDataChecksum(block);
    const uint32_t crc = block.GetCRC();
    return crc == 0 ? 0xFFFFFFFFu : crc;
}

void GameObj::LoadStep()
{
    Data& d = *m_data;
    if (!d.loading) return;
    int result;
    if (Plat::Options::Exist("loadstep")) {
        result = d.initList.LoadAll() ? InitList::Manager::kLoaded : InitList::Manager::kFailed;
    } else {
        result = d.initList.Load();
    }
    if (d.gameUI) d.gameUI->SetLoadProgress(d.initList.LoadProgress());
    switch (result) {
    case InitList::Manager::kMore: d.loadStepPending = true; break;
    case InitList::Manager::kLoaded: OnLoadingFinished(); break;
    default:
        // Nothing of a failed start stays loaded, whenever the application
        // gets to stop the game (as the application's own lists do).
        d.initList.Unload();
        SetEndCode(GameEnd_StepFailed);
        if (ApplicationServices* app = ApplicationServices::Instance()) app->RequestGameStop();
        break;
    }
}

void GameObj::RegisterPlayerStats()
{
    ::RegisterPlayerStats(PlayerStatsKeeper::Instance(), m_data->gameInfo);
}

void GameObj::OnLoadingFinished()
{
    Data& d = *m_data;
    RegisterPlayerStats();
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr) app->SetGameLoaded(true);

    // "sync_low" wins over "sync_high".
    const int syncLevel = Plat::Options::Exist("sync_high") && !Plat::Options::Exist("sync_low") ? 1 : 0;
    if (d.world != nullptr) d.world->SetSyncCheckingLevel(syncLevel);

    const uint32_t checksum = ComputeDataChecksum();
    const char* scenarioName = d.gameInfo ? d.gameInfo->GetScenarioInfo().GetFileName() : "";
    if (app != nullptr) {
        char comment[300];
        std::snprintf(comment, sizeof(comment), "[MISSION_START] '%s'", scenarioName);
        app->AddLogComment(comment);
    }
    const int32_t localSlot = GetLocalPlayerSlot(d.gameInfo, d.recorder);
    std::u16string localName;
    uint32_t localPeer = 0;
    if (localSlot >= 0 && d.gameInfo != nullptr) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(localSlot));
        localName = slot.name;
        localPeer = static_cast<uint32_t>(slot.peerKey);
    } else {
        // This machine has no seat (computers play, or a recording plays
        // back): the line names who watches, the player of the profile in
        // use; the peer id 0 tells that nobody sits.
        const PlayerProfileMan* profiles = GetPlayerProfileMan();
        const char16_t* profile = profiles != nullptr ? profiles->GetCurrentProfileName() : nullptr;
        localName = profile != nullptr && profile[0] != 0 ? profile : u"no profile";
    }
    const uint32_t elapsed = Plat::Time::GetTimeMilliseconds() - d.loadStartTime;
    dbTracef("GAME -- Local player (%S, %x) finished loading (%x) (%.0f seconds)", localName.c_str(), localPeer,
             checksum, static_cast<double>(elapsed) / 1000.0);

    const int32_t descriptionSlot = d.gameInfo ? d.gameInfo->GetLocalPlayerIndex() : -1;
    if (descriptionSlot >= 0) {
        // Under the slot's full id, so that a vote against this machine
        // finds its slot.
        const uint64_t own = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(descriptionSlot)).peerKey;
        d.dataChecksums.AddChecksum(own, static_cast<int32_t>(checksum));
        std::vector<uint8_t> buffer(128);
        if (GameNetMessage::StreamMessageOut(GameMsgLoadingDone(static_cast<int32_t>(checksum)), buffer)) {
            NetBroadcastMessage(buffer);
        }
    }

    // Nobody waits for himself: the local slot (slot 0 of a replay), and the
    // computers this machine runs, whose peer is this machine's too (a game
    // of computers alone has no local slot).
    const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
    const int32_t selfSlot = playingBack ? 0 : descriptionSlot;
    if (d.gameInfo != nullptr && selfSlot >= 0 && static_cast<uint32_t>(selfSlot) < d.gameInfo->GetPlayerCount()) {
        d.loadingPeers.erase(
            static_cast<uint32_t>(d.gameInfo->GetPlayerConst(static_cast<uint32_t>(selfSlot)).peerKey));
    }
    for (uint32_t i = 0; d.gameInfo != nullptr && !playingBack && i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        if (slot.type == PlayerType::AI) d.loadingPeers.erase(static_cast<uint32_t>(slot.peerKey));
    }
    LogLoadingPeers();
    WaitForStart();
}

void GameObj::LogLoadingPeers() const
{
    for (const uint32_t peer : m_data->loadingPeers) dbTracef("GAME -- Loading, still waiting on %x", peer);
}

void GameObj::OnRemoteLoadingDone(const GameMsgLoadingDone& message, uint64_t peer)
{
    Data& d = *m_data;
    const uint32_t checksum = static_cast<uint32_t>(message.GetDataChecksum());
    if (d.gameInfo != nullptr) {
        const int32_t slot = d.gameInfo->FindPlayerByPeerId(peer);
        if (slot >= 0) {
            const GameInfoPlayer& player = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot));
            const std::string name = db::EscapeForLog(player.name);
            dbTracef("GAME -- Remote peer (%s, %x) finished loading (%08x)", name.c_str(), static_cast<uint32_t>(peer),
                     checksum);
        }
    }
    // Only the game's peers vote: a machine of the session that plays no
    // part in this game must not sway which data counts.
    const auto low = static_cast<uint32_t>(peer);
    if (std::any_of(d.peers.begin(), d.peers.end(), [low](uint64_t p) { return static_cast<uint32_t>(p) == low; })) {
        d.dataChecksums.AddChecksum(peer, message.GetDataChecksum());
    }
    d.loadingPeers.erase(static_cast<uint32_t>(peer));
    LogLoadingPeers();
    WaitForStart();
}

void GameObj::OnPeerLeft(uint64_t peer)
{
    Data& d = *m_data;
    if (!d.loading) return;
    d.loadingPeers.erase(static_cast<uint32_t>(peer));
    LogLoadingPeers();
    WaitForStart();
}

void GameObj::WaitForStart()
{
    Data& d = *m_data;
    if (!d.loading || d.initList.GetState() != InitList::Manager::kComplete) return;
    if (!d.loadingPeers.empty()) {
        if (d.gameUI) d.gameUI->ShowLoadWaitingText();
        return;
    }
    if (d.waitForStartButton) {
        if (d.gameUI) d.gameUI->ShowLoadStartButton();
        return;
    }
    // Every peer has loaded (or left): in a match the data checksums vote
    // once, the host's breaking a tie. Every machine holds the same
    // checksums, so each finds the same peers out of step; a mismatch drops
    // that peer with a data error, and the mission starts all the same (the
    // dropped machine's simulation stays halted).
    if (NetworkSessionState* session = GetNetworkSessionState();
        session != nullptr && session->GetLocalPeerId() != NetworkSessionState::kNoPeer) {
        d.dataChecksums.Vote(session->GetHostPeerId(), kDataChecksumFrame);
    }
    StartMission();
}

void GameObj::StartMission()
{
    Data& d = *m_data;
    d.syncErrorSeen = false;
    d.loading = false;
    d.running = true;
    // The computers think on the frame the game starts from before the
    // first frame runs: a game loaded from a save then continues exactly as
    // the saved one did, whose computers thought after that frame.
    d.aiThinkPending = true;
    if (d.gameUI) d.gameUI->CloseLoadScreen();
    SeedWorldRandom();
    HandOutCommandHolders();
    if (d.world != nullptr) d.world->GetZarv().StartScript();
    UI::ScreenManager::i().ActivateScreen("GameScreen", 1);
    if (d.recorder != nullptr && d.recorder->IsPlayingBack() && d.gameUI) {
        d.gameUI->ShowStatusMessage(kPlaybackStatusText);
    }
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->StartPlaylist(1);
        app->StartPlaylist(0);
    }
    RunAutoExec();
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

void GameObj::RunAutoExec()
{
    if (const char* file = Plat::Options::Get("exec")) {
        if (!RunLuaFile(file)) dbTracef("GAME -- Failed to open auto-exec file '%s'", file);
        return;
    }
    // A file lying in the working folder runs only when a developer asked
    // for developer mode: anything dropped there would run otherwise.
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr || !app->IsDevMode()) return;
    if (RunLuaFile("autoexec.lua")) dbTracef("GAME -- Ran auto-exec file 'autoexec.lua'");
}

void GameObj::RunGameEndExec()
{
    const char* file = Plat::Options::Get("gameendexec");
    if (file == nullptr) return;
    if (!RunLuaFile(file)) dbTracef("GAME -- Failed to open game-end exec file '%s'", file);
}
