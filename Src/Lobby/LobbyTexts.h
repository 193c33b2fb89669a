#pragma once
// The small operations the lobby handlers, the multiplayer forms and the
// scripted front end share: the localised texts the lobby's reports are
// shown with, the return to the main menu after a lost connection, and the
// local player's slot in the game description. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class GameInfo;

// Each table turns a report's value into a string id, -1 for a value it has
// no text for (the box then shows an empty text).
// The reason of a lost lobby connection (LOE_Disconnected).
int32_t LobbyDisconnectReasonText(int32_t reason);
// The reason a player left the game (LOE_GamePlayerDestroyed).
int32_t LobbyKickReasonText(int32_t reason);
// A join or host result (LOE_JoinHostResult) by kind and detail.
int32_t JoinHostResultText(int32_t kind, int32_t detail);
// A log-in result (LOE_LogInResult).
int32_t LogInResultText(int32_t result);
// A server-list error (LOE_ServerListError).
int32_t ServerListErrorText(int32_t error);

// Titles of the shared message box for those texts.
inline constexpr uint32_t kJoinHostResultTitleText = 22006;
inline constexpr uint32_t kLogInResultTitleText = 22011;
inline constexpr uint32_t kDisconnectedTitleText = 22014;
inline constexpr uint32_t kServerListErrorTitleText = 22250;

// A text another machine sent (a game's or a player's name), as a form may
// draw it: control characters (U+0000-U+001F, U+007F-U+009F) and unpaired
// surrogate halves dropped, then cut to at most `maxLength` units without
// splitting a pair.
std::u16string CleanLobbyText(std::u16string_view text, size_t maxLength);
// The bounds the forms cut received names to: a game's name as its host
// may type it, a player's name as a profile holds it, a map's name as a
// scenario holds it.
inline constexpr size_t kLobbyGameNameLength = 25;
inline constexpr size_t kLobbyPlayerNameLength = 20;
inline constexpr size_t kLobbyScenarioNameLength = 64;

// The reason of LOE_GamePlayerDestroyed for a peer-destroyed session
// event's disconnect type and sub-kind.
int32_t PeerLossReason(int32_t type, int32_t subKind);

// The front end's shared message box with an Ok button, which the front
// end registers while it exists (null: none); the lobby sits below it.
using LobbyMessageBoxFunction = void (*)(uint32_t titleId, int32_t textId);
void SetLobbyMessageBox(LobbyMessageBoxFunction show);

// After a lost connection: closes the open message box, deactivates every
// screen, activates "MainMenu" and shows the text under title 22014.
void ReturnToMainMenuWithMessage(int32_t textId);

// The first slot whose user id is the profile's, or -1.
int32_t FindLocalPlayerSlot(const GameInfo& info, uint64_t profileId);
// The same for the local profile (the signed-in account profile, else the
// match identity: OnlineMatchContext::GetLocalProfileId) in the
// application's game description; -1 without either.
int32_t FindLocalPlayerSlot();

// The name the local player goes by: the player profile's, but in the
// online lobby (online lobby state 2) of the GameSpy lobby the online
// profile's. `out` stays as it is for a lobby of another kind.
void GetLocalPlayerName(std::u16string& out);

// Once a joined game's description arrived: the local slot takes the
// player's preferences (a local human), name and readiness (observers are
// ready), and the lobby hears LIE_PlayerUpdate for it. Nothing without a
// local slot.
void SetupLocalJoiningPlayer();

// Before the host starts: the computer slots are spread in turn over the
// human machines (types 0 and 2) in ascending peer-id order, wrapping
// around; a computer that is not this machine's becomes a remote computer.
// Nothing changes without a human slot.
void AssignComputerPlayersToPeers(GameInfo& info, uint64_t localPeerId);
// The same on the application's game description with the match's own
// peer id.
void AssignComputerPlayersToPeers();

// Whether this machine hosts the current match; false without the online
// client.
bool IsMatchHost();
