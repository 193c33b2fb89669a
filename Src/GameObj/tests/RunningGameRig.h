#pragma once
// A running game object over a hand-made world, for the tests of what the
// running game does besides stepping the world: a recording in-game UI, an
// optional match session whose answers the test sets, computer players that
// only note whom they drive, and the application double.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/tests/NullGameUI.h"
#include "Src/GameObj/MinimapPingTarget.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/SubstituteAIPlayer.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"

namespace runninggame {

// What the game asks of its in-game screens.
class RecordingGameUI final : public NullGameUI {
public:
    void ShowStatusMessage(uint32_t locId) override { statuses.push_back(locId); }
    bool RemoveStatusMessage(uint32_t locId) override
    {
        const auto found = std::find(statuses.begin(), statuses.end(), locId);
        if (found == statuses.end()) return false;
        statuses.erase(found);
        return true;
    }
    void ClearStatusMessage() override { statuses.clear(); }
    void ShowStatusText(const std::u16string& text) override { texts.push_back(text); }
    void ShowStatusLines(uint32_t line1, uint32_t line2, uint32_t line3) override
    {
        lines.push_back({line1, line2, line3});
    }
    void SetObserverMode(bool on) override { observerMode = on; }
    void ReleaseWorldViewLock() override { ++worldViewReleases; }
    void ClearSelection() override { ++selectionClears; }
    bool HasGameScreen() const override { return true; }
    MinimapPingTarget* GetMinimapPings() const override { return minimap; }

    bool Shows(uint32_t locId) const { return std::find(statuses.begin(), statuses.end(), locId) != statuses.end(); }

    std::vector<uint32_t> statuses;
    std::vector<std::u16string> texts;
    std::vector<std::array<uint32_t, 3>> lines;
    bool observerMode = false;
    int worldViewReleases = 0;
    int selectionClears = 0;
    MinimapPingTarget* minimap = nullptr; // the game screen's minimap, as a test sets it
};

// A match session: registered for its life, with the answers a test sets.
class MatchSession final : public NetworkSessionState {
public:
    MatchSession() { NetworkSessionState::Register(this); }
    ~MatchSession() override { NetworkSessionState::Unregister(this); }

    bool IsSessionActive() override { return true; }
    uint64_t GetLocalPeerId() override { return localPeer; }
    uint64_t GetHostPeerId() override { return hostPeer; }
    bool IsInMatch() override { return true; }
    bool IsHost() override { return localPeer == hostPeer; }
    void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size) override
    {
        sent.push_back({peer, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void LeaveMatch(int32_t code, const char* reason) override { left.push_back({code, reason}); }
    void ReportResults(const std::vector<MatchResult>& results) override
    {
        reported = results;
        ++reports;
    }
    bool GetProfileName(uint64_t profileId, std::u16string& name) override
    {
        name = profileId == localUser ? u"Me" : u"Them";
        return true;
    }
    bool IsLocalAccount(uint64_t profileId) override { return profileId == localUser; }

    uint64_t localPeer = 0x11;
    uint64_t hostPeer = 0x11;
    uint64_t localUser = 500;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sent;
    std::vector<std::pair<int32_t, std::string>> left;
    std::vector<MatchResult> reported;
    int reports = 0;
};

// The game object with its description, end record and world. Players and
// slots are added before Start; the rig's own UI is made by the game.
class Rig {
public:
    Rig()
    {
        GameUIHolder::SetFactory([this](std::function<void()>) {
            auto holder = std::make_unique<RecordingGameUI>();
            ui = holder.get();
            return std::unique_ptr<GameUIHolder>(std::move(holder));
        });
        game.SetGameInfo(&info);
        game.SetGameEndState(&end);
        game.GetWorldUnchecked() = &world;
        game.SetAIPlayerFactory([](int32_t id) { return std::make_unique<SubstituteAIPlayer>(id); });
        info.SetGameType(GameType::Skirmish);
    }
    ~Rig()
    {
        game.EndGame(true);
        GameUIHolder::SetFactory({});
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    Player* AddPlayer(int32_t id, int32_t team)
    {
        auto player = std::make_unique<Player>(id);
        player->SetTeam(team);
        Player* raw = player.get();
        world.AddPlayer(std::move(player));
        return raw;
    }
    Player* GetPlayer(int32_t id) const { return world.GetPlayerFromID(id); }
    // A slot of the description for a simulation player.
    void AddSlot(PlayerType type, int32_t simId, uint64_t peer = 0, uint64_t user = 0)
    {
        const uint32_t index = info.GetPlayerCount();
        info.SetPlayerCount(index + 1);
        info.ResetPlayer(index, type);
        GameInfoPlayer& slot = info.GetPlayer(index);
        slot.simPlayerId = static_cast<uint64_t>(simId);
        slot.peerKey = peer;
        slot.userId = user;
        slot.name = u"slot";
    }
    PlayerType SlotType(int32_t simId) const
    {
        const int32_t index = info.FindPlayerBySimId(static_cast<uint64_t>(simId));
        return index < 0 ? PlayerType::Closed : info.GetPlayerConst(static_cast<uint32_t>(index)).type;
    }
    // What a remote peer's loading-done carries: the data checksum its
    // machine computes, the same as this one's unless the test gave the peer
    // data of its own in `remoteData`.
    int32_t RemoteDataChecksum(uint32_t peer) const
    {
        const auto own = remoteData.find(peer);
        return static_cast<int32_t>(own != remoteData.end() ? own->second : GameObj::ComputeDataChecksum());
    }
    // Every peer still awaited reports its loading done, as its session
    // event brings it: from the slot's full peer id, with its checksum.
    void AnswerLoadingPeers()
    {
        const std::set<uint32_t> waiting = game.GetLoadingPeers();
        for (const uint32_t peer : waiting) {
            uint64_t sender = peer;
            for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
                const uint64_t key = info.GetPlayerConst(i).peerKey;
                if (static_cast<uint32_t>(key) == peer) sender = key;
            }
            game.OnRemoteLoadingDone(GameMsgLoadingDone(RemoteDataChecksum(peer)), sender);
        }
    }
    // Starts the game to its first frame: every peer has loaded, and the
    // computer slots have their AI players (as the start-up list makes them).
    void Start()
    {
        game.StartGame();
        game.OnStartButton();
        game.Update(true, 0.0f);
        AnswerLoadingPeers();
        ASSERT_TRUE(game.IsGameRunning());
        for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
            const GameInfoPlayer& slot = info.GetPlayerConst(i);
            if (slot.type != PlayerType::AI) continue;
            if (Player* player = GetPlayer(static_cast<int32_t>(slot.simPlayerId))) {
                game.GetAIManager()->CreateAIPlayer(*player, 1, nullptr, nullptr);
            }
        }
    }
    // The players the game's AI drives, in creation order.
    std::vector<int32_t> AIPlayers() const
    {
        std::vector<int32_t> ids;
        GameAI* ai = game.GetAIManager();
        for (size_t i = 0; ai != nullptr && i < ai->GetAIPlayerCount(); ++i)
            ids.push_back(ai->GetAIPlayer(i)->GetPlayerID());
        return ids;
    }
    int32_t AILevel(int32_t id) const
    {
        auto* ai = dynamic_cast<SubstituteAIPlayer*>(game.GetAIManager()->FindAIPlayer(id));
        return ai ? ai->GetAILevel() : -1;
    }
    // Advances the world by frames without commands.
    void RunWorldFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            world.UnLockRandom();
            world.Simulate();
            world.LockRandom();
        }
    }

    RecordingApplication app;
    std::map<uint32_t, uint32_t> remoteData; // peer (low 32 bits) -> its data checksum
    GameInfo info;
    GameEndState end;
    World world;
    RecordingGameUI* ui = nullptr; // the game's, while it has one
    GameObj game{GameObj::NoStartUpSteps{}};
};

} // namespace runninggame
