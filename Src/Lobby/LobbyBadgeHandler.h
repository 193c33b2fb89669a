#pragma once
// The badge and banner transfer before a network game starts: every
// machine sends the team colour, badge and banner of the slots it runs to
// everybody and counts down the remote slots it still waits for; when none
// is left it posts LobbyInternalInputEvent_BadgeTransferFinished, on which
// the set-up handler marks this machine ready to start.
//
// The host starts the round on LIE_StartGame with the badge-round message
// to everybody; another machine joins it on that message or on the first
// picture it hears, whichever comes first. The handler is exclusive, so it
// keeps hearing events while the lobby is in exclusive mode.
//
// Pictures from peers are used only after these checks: the sender must
// run the slot the record names (its peer id is the slot's and the slot is
// remote); a badge must be 64 x 64 and a banner 64 x 96 with 32-bit pixels
// filling exactly their storage. A picture that fails them is not used and
// the slot is left without it, yet the slot counts as received, so one bad
// picture does not hold the start. Messages from unknown senders or about
// other slots are dropped.
//
// The transfer has no time limit: a peer that neither sends nor leaves
// holds the start until the players quit. Main thread only.
#include <cstdint>
#include <vector>

#include "Src/Lobby/Lobby.h"

class GameInfo;

class LobbyBadgeHandler final : public Lobby::LobbyHandler {
public:
    enum State : int32_t { kIdle = 0, kArmed = 1, kTransferring = 2 };

    explicit LobbyBadgeHandler(Lobby& lobby);
    ~LobbyBadgeHandler() override;

    void OnNetEvent(const Net::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return true; }
    bool IsActive() override { return true; }

    int32_t GetState() const { return m_state; }
    // The slots whose pictures have not arrived yet.
    const std::vector<int32_t>& GetPending() const { return m_pending; }

private:
    void Reset();
    void SendOwnPictures();
    void CheckForCompletion();
    void OnBadgeReceived(GameInfo& info, uint64_t sender, const std::vector<uint8_t>& bytes);
    void OnPeerDropped(GameInfo& info, uint64_t peerId, bool local);

    int32_t m_state = kIdle;
    std::vector<int32_t> m_pending;
};
