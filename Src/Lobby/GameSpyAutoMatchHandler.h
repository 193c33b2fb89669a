#pragma once
// The internet lobby's automatch, for one player and for a team: the forms'
// requests, the online client's automatch, invitation, advertisement and
// party results and the session events become lobby reports and requests
// to the lobby. The work with the party and polling goes through the peer
// simulation (GSPeerSim). Main thread only.
//
// A search goes from idle to searching (start), to the start check (poll
// complete: each think event checks whether the match can start), to
// "game starting" (the local player is prepared, or the game start came),
// and back to idle on a stop, a restart or a network failure.
#include <cstdint>
#include <memory>
#include <string>

#include "Src/Lobby/LobbyGameSpy.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"

class GameInfo;
struct GameInfoPlayer;
namespace Corvex {
struct MatchAdvertisementInfo;
} // namespace Corvex
namespace TeamColour {
class UserChoice;
class Badge;
class Banner;
} // namespace TeamColour

// Where the badge and banner of the local player's force come from: by
// default the pictures its team colours name, loaded from the art folders.
class AutoMatchPictureSource {
public:
    virtual ~AutoMatchPictureSource() = default;
    // The picture names the colours carry; empty for none.
    virtual std::string BadgeName(const TeamColour::UserChoice& colours) const;
    virtual std::string BannerName(const TeamColour::UserChoice& colours) const;
    // Null for a missing or unreadable picture.
    virtual std::shared_ptr<TeamColour::Badge> LoadBadge(const std::string& name) const;
    virtual std::shared_ptr<TeamColour::Banner> LoadBanner(const std::string& name) const;
};

class GameSpyAutoMatchHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    // Texts of the automatch box.
    static constexpr uint32_t kHostingText = 23032;
    static constexpr uint32_t kJoiningText = 23033;
    static constexpr uint32_t kHostedText = 23034;
    static constexpr uint32_t kJoinGameText = 23035;
    static constexpr uint32_t kFoundPlayersText = 23031;
    static constexpr uint32_t kKickedText = 23262;

    explicit GameSpyAutoMatchHandler(Lobby& lobby);
    void OnNetEvent(const Net::Event& event) override;
    void OnOnlineEvent(const Corvex::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    bool IsGameStarting() const { return m_gameStarting; }
    bool IsSearching() const { return m_searching; }
    bool IsStartCheck() const { return m_startCheck; }
    bool IsFollowingMatch() const { return m_followingMatch; }
    bool IsInvitable() const { return m_invitable; }
    int32_t GetSessionId() const { return m_sessionId; }
    // The hosted game as this handler last wrote it (on a successful
    // connection while hosting the match).
    const LobbyGameSpyGameDescription& GetDescription() const { return m_description; }
    // Replaces the picture source (tests); null restores the default.
    void SetPictureSource(std::unique_ptr<AutoMatchPictureSource> source);

private:
    // An accepted platform invitation joins the team's match.
    void AcceptPlatformInvitation(const Corvex::Event& event);
    // A party invitation from the invitation service: kept as the one to
    // answer and raised as GSE_TeamInvited with the inviter's name.
    void ReceiveTeamInvitation(const Corvex::Event& event);
    // Leaves any search and joins that party session as a team member.
    void JoinTeamParty(uint64_t partyId);
    // Team mode as a member: the advertisement joined, or without one the
    // party session of that id.
    void JoinTeam(const Corvex::MatchAdvertisementInfo* advertisement, uint64_t partyId);
    // Sets up the game description of a hosted automatch on the named
    // multiplayer scenario (one of at least that many places) and hosts it.
    void HostGame(const std::string& scenarioName, int32_t playerCount);
    // The description has the automatch defaults' win conditions and
    // options (each in any order).
    static bool MatchesAutomatchDefaults(const GameInfo& info);
    // The current match's slots become the description's player seats.
    void CopyMatchSlots();
    void StopSearch();
    void RestartSearch();
    void StartOrStopTeamSearch(bool start);
    void HandleNetworkFailure();
    void RefreshParty();
    void PrepareLocalPlayer();
    void StartCheck();
    // The lobby's hosting of the game that Host game held for the match's
    // start, sent once.
    void SendHeldHostGame();
    // The held hosting, sent once the started match is held by every station.
    void HostOnceEveryStationHoldsTheStart();
    // Traces what holds the start check when that changes.
    void HoldStart(const char* what, uint32_t detail);
    // A member's join of the game its host hosts on the started match.
    void JoinStartedMatch(int64_t matchId);
    // The badge and banner the player's team colours name, when they name any.
    void LoadForcePictures(GameInfoPlayer& player, int32_t slot) const;
    void PostInfo(uint32_t textId);
    void GameSpyToLobby(int32_t type, bool first = false, bool second = false);

    LobbyGameSpyGameDescription m_description;
    std::unique_ptr<AutoMatchPictureSource> m_pictures;
    int32_t m_sessionId = 0;
    bool m_gameStarting = false;
    bool m_invitable = true;
    bool m_defaultsMismatch = false;
    bool m_teamLoaded = false;
    // Cleared together.
    bool m_searching = false;
    bool m_startCheck = false;
    bool m_savedTeamMode = false;
    bool m_teamAutomatch = false;
    // A team member follows the match its leader's search found: the team
    // set-up is told the search is over, but the stop it would bring (and
    // with it the party the match was found for) waits for the match's end.
    bool m_followingMatch = false;
    // Host game's request to the lobby, held until the match starts.
    bool m_heldHostGame = false;
    // The match is started; the held hosting waits for every station.
    bool m_hostOnceStarted = false;
    std::u16string m_heldHostName;
    std::u16string m_heldGameName;
    int32_t m_heldSlots = 0;
    // What last held the start check (traced when it changes).
    const char* m_startHeld = nullptr;
};
