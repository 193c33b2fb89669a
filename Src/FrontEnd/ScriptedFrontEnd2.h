#pragma once
// The Lua-scripted front end: a script (the value of the option "Init")
// decides what a player would choose in the menus. The front end calls the
// script's phase functions in a fixed order, starts the game, and after the
// game asks the script whether another game follows. When the script says
// no, or anything fails, the program quits with a quit code that becomes the
// process's exit code.
//
// Phases (GetPhase): 0 none, 1 ready (script loaded), 2 SCRIPT_Before, 3
// SCRIPT_Connect, 4 started (game start requested), 5 SCRIPT_After.
//
// Phase functions of the script (globals, looked up when called):
//   SCRIPT_Before()        -> bool   set the game up (profile, kind, scenario,
//                                    options); false quits with -5
//   SCRIPT_Connect()                 fill the player slots
//   SCRIPT_NetUpdate(slot, 0) -> bool  a network slot changed
//   SCRIPT_GameStart()               just before the start (outcome ignored)
//   SCRIPT_After()         -> bool   the game ended: true plays another game,
//                                    false quits with 0
// A phase function that returns a bool may return a number instead (not 0 is
// true); nil, a missing function or a script error counts as a failure.
//
// Quit codes and their trace lines ("%s" is the script path):
//    0  SCRIPT_After returned false and every game went as asked, or the
//       quit pop-up was asked for
//    4  the mod failed to load in Begin
//   -1  the lobby system is not available / failed to connect / the host or
//       the local player left the network game
//   -2  "SFE -- failed to initialize": the script could not be opened,
//       compiled or run, or no player profile could be made
//   -4  "SFE -- 'SCRIPT_Before' failure (%s)"     -5  SCRIPT_Before said no
//   -6  "SFE -- started with no valid player profile"
//   -7  "SFE -- 'SCRIPT_Before' failed to properly setup game (%s)"
//   -8  "SFE -- 'SCRIPT_Connect' failure (%s)"
//   -9  "SFE -- game not setup correctly after call to 'SCRIPT_Connect'"
//  -12  "SFE -- 'SCRIPT_NetUpdate' failure (%s)"  -13  SCRIPT_NetUpdate said no
//  -14  "SFE -- Invalid gameinfo" (also: a game that failed to start)
//  -15  "SFE -- failure to start multiplayer game"
//  -16  "SFE -- 'SCRIPT_After' failure (%s)"
//  -20  "SFE -- teams not setup correctly after call to 'SCRIPT_Connect'"
//  -21  "SFE -- the recording '%s' could not be written (%s)" (the title,
//       the script), "SFE -- the game was not recorded as '%s' (%s)" (after
//       a game that ended otherwise) or "SFE -- could not keep the recording
//       of '%s'": a game the script asked to Record has no recording
//  -23  "SFE -- the recording '%s' is damaged or cannot be read (%s)" (the
//       title, the file), or, when no recording has the title but some
//       cannot be read, "SFE -- no recording titled '%s' could be read: %s
//       is damaged or cannot be read" for each of them: SetGamePlayback
//       finds no recording it can replay. Also at the end of a run that
//       replayed a recording which lost its tail: "SFE -- the recording '%s'
//       is damaged: it holds %d of its %d frames and is replayed to where it
//       stops (%s)", and the replay goes on as far as the recording does
//  -24 to -29  a game that did not end as asked (Src/GameObj/GameEndings.h):
//       "SFE -- the game did not end as asked: <what> (%s)" or "SFE -- the
//       game was quit before its end (%s)"
// After a game that did not end as asked, or whose recording failed,
// SCRIPT_After still decides whether another game follows; the run then
// ends with the code of the first such failure instead of 0.
// The quit itself happens at the next Update; a quit requested while a phase
// function runs (a lobby wait that gave up) is kept, and the phase stops.
//
// The script sees the base functions of Lua (print goes to the trace log as
// "SFE -- (script error) <text>"; no dofile, loadfile, load, loadstring),
// the io, string, math and table libraries and the debugger library; no os
// and no package/loadlib. The 56 functions of the script API are bound as
// globals (RegisterScriptApi); their errors are Lua errors with the text
// "scripted front-end - <reason>".
//
// Network games (they differ from the plain reading in these points):
// - "Online" (IsNetwork, the player setters' local-change rule, the player
//   updates, StartMultiplayer, GetClientCount) is a login of the online
//   client or a match this machine hosts or is in: a game hosted or joined
//   on the local network or by address has no login.
// - SetGameHost's wait for the host role is bounded (kHostWaitPasses) and
//   lasts until the lobby reported the host result; on success the address
//   joiners reach ("SFE -- Hosting '<game>' at '<host:port>'") is traced.
//   The port is the session manager's, from the option "-port N": a host
//   started without it listens on a port the system picks.
// - SetGameJoinIP (address) joins the game at that address: "host:port", or
//   "host" alone for the port of this machine's own "-port" option. After
//   the trace "SFE -- Looking for game with ip '<address>'" it hands the
//   lobby a join request whose game description carries the address and
//   waits (bounded, kJoinWaitPasses) for the join result. A failed join
//   quits with -1 after "SFE -- quitting failed to connect" and
//   "SFE -- no game could be joined at '<host:port>'"; an address that names
//   no port raises "invalid ip parameter".
// - Lobby events that arrive while SCRIPT_Before still runs (inside the
//   join wait: the host's welcome can come with the join result) are held
//   and handled once SCRIPT_Before returned: the game update that runs
//   SCRIPT_Connect, the slot updates (SCRIPT_NetUpdate) and the game start,
//   in their order. They are dropped when SCRIPT_Before fails.
// - A password: SetGameHost, SetGameJoinIP and the joins by session name
//   take it from the command-line option "-matchpassword" (none, or an
//   empty value: an open game). A host hands it to the lobby as the game's
//   password; a joiner shows it, and a join without the host's password
//   fails like any other join (quit -1). The password itself is never
//   traced, only that one is in use.
// - GetCommandLineOption (name) -> string: the value of the command-line
//   option "-<name>" ("" for a flag or an absent option), so that a script
//   can take an address or a port from the command line
//   (Data/scripts/join.lua reads "-joinaddress").
//
// The online account (Data/scripts/online_login.lua), through the online
// client's login service; every wait is bounded (passes of 100 ms) and says
// what happened in the trace:
// - OnlineLogin (account) -> bool: lets a login already running end (the
//   start-up's), then logs in with the account name and the password read
//   from the first line of the file the option "-onlinePasswordFile" names
//   (never from the script or the command line, and never traced); "SFE --
//   Online: logged in as '<account>'" or "SFE -- Online: the login as
//   '<account>' failed". A missing or empty password file is a script error.
// - OnlineIsLoggedIn () -> bool.
// - OnlineWaitForNotification (seconds) -> bool: once the long poll's
//   request is out ("SFE -- Online: polling"), waits for a notification the
//   long poll delivered that the script has not had yet ("SFE -- Online:
//   notification received: <message>"), or says "SFE -- Online: no
//   notification within <n> s".
// - OnlineLogout () -> bool: "SFE -- Online: logged out".
// - OnlineSelectProfile (name) -> bool: selects the account's profile;
//   "SFE -- Online: selected profile '<name>'" or "SFE -- Online: the
//   selection of '<name>' failed (<result>, <call result>)".
// - OnlineFindProfile (name) -> ID text: any player's profile by name (case
//   ignored), through the account service's profile cache; "" when the
//   service knows no such profile. "SFE -- Online: profile '<name>' has ID
//   <id>" or "SFE -- Online: no profile named '<name>'".
// - OnlineFindProfileName (ID text) -> name ("" when unknown): the same by
//   ID; "SFE -- Online: profile <id> is '<name>'".
// - OnlineProfileMetadata (ID text) -> text: the metadata the profile's
//   owner stored ("SFE -- Online: profile <id> carries '<text>'").
// - OnlineSetProfileMetadata (text) -> bool: stores the selected profile's
//   metadata (at most 255 bytes); "SFE -- Online: profile metadata set" or
//   "SFE -- Online: setting the profile metadata failed (<result>, <call
//   result>)".
// - OnlineNews () -> count: the service's news through the news cache (no
//   login needed), -1 when it did not come; "SFE -- Online: news: <n>
//   items" and "SFE -- Online: news item '<headline>'" for each.
// - OnlineTips () -> count: likewise, "SFE -- Online: tips: <n>" and
//   "SFE -- Online: tip '<text>'" for each.
// - OnlineReportTelemetry (table, key, value) -> bool: sends one telemetry
//   report of one pair whatever the service's sampling; "SFE -- Online:
//   telemetry report '<table>' sent".
// - OnlineCreateAccount (name) -> bool: makes a new account (no login
//   needed) with the password of the file "-onlinePasswordFile" names;
//   "SFE -- Online: made the account '<name>'" or "SFE -- Online: making the
//   account '<name>' failed (<result>, <call result>)".
// - OnlineCreateProfile (name) -> bool: another profile of the signed-in
//   account; "SFE -- Online: made the profile '<name>'".
// - OnlineRenameProfile (name, new name) -> bool: renames one of the
//   signed-in account's profiles (neither the selected one nor the one
//   named as the account); "SFE -- Online: renamed the profile '<name>' to
//   '<new name>'".
// - OnlineChangePassword (option) -> bool: changes the account's password
//   to the one in the file the option (e.g. "onlineNewPasswordFile") names;
//   later logins of the run use it. "SFE -- Online: password changed".
// - OnlineReportMatch (match ID text, "won" or "lost", opponent's name) ->
//   bool: posts the statistics report a one-against-one game's end makes
//   (this side on one team, the opponent on the other, the opposite
//   outcome); "SFE -- Online: match <id> reported (<outcome>)".
// - OnlineLeaderboard (leaderboard ID) -> rows (-1 when it did not come):
//   "SFE -- Online: leaderboard <id>: <n> rows" and a line per row, "SFE --
//   Online: place <p> '<name>' rating <r> (<w> won, <l> lost, <g> games)".
// - OnlinePlayerRating (name, leaderboard ID) -> rating (-1 without one):
//   the player's own statistics, "SFE -- Online: '<name>' has rating <r> in
//   leaderboard <id> (<w> won, <l> lost, <g> games)".
// - OnlineInventory () -> items (-1 when it did not come): the selected
//   profile's inventory, "SFE -- Online: inventory: <n> items" and "SFE --
//   Online: item <id> of definition <id> '<name>'" for each.
// - OnlineWaitForItem (seconds) -> bool: holds the long poll ("SFE --
//   Online: polling") until an item the last OnlineInventory did not list
//   is in the inventory: "SFE -- Online: item <id> of definition <id>
//   '<name>' arrived", or "SFE -- Online: no new item within <n> s".
// - OnlinePlatformLogin () -> bool: lets the start-up's platform login end
//   (or starts one), "SFE -- Online: signed in through the platform" or
//   "SFE -- Online: the platform login failed".
// - OnlineMoveItem (item, location ID), OnlineMoveCharges (to item, from
//   item, charges: the from-item goes when it gives all), OnlineSellItem
//   (item, receiving item) -> bool: an item is its place (from 1) in what
//   OnlineInventory and OnlineWaitForItem listed; "SFE -- Online: moved item
//   <id> to location <l>", "SFE -- Online: moved <n> charges to item <id>
//   (now <c>)", "SFE -- Online: sold item <id> for <v>", or "SFE -- Online:
//   the <operation> was refused (<result>)".
// - OnlineSaveOfflineItems () -> bool: has the offline copy of the items
//   signed and written now, "SFE -- Online: offline items saved".
// - OnlineOfflineItems () -> items (-1 unless the copy was accepted): "SFE
//   -- Online: offline items status <s>: <n> items" and a line per item as
//   OnlineInventory has them.
// Match advertisements (the service's advertisement calls; each needs a
// selected profile and names matches by their ID as decimal text):
// - OnlineAdvertise (name, map, slots) -> ID ("" when it failed): a new
//   listed match of type 0, the host in its first slot, the others open;
//   "SFE -- Online: advertised match <id> '<name>' on '<map>', <n> slots,
//   <k> closed".
// - OnlineUpdateAdvertisement (ID, name, map, slots, closed) -> bool: sends
//   the match again, its last `closed` slots closed; the same line.
// - OnlineSetAdvertisementState (ID, state) -> bool: 1 started, 0 not;
//   "SFE -- Online: match <id> now in state <s>".
// - OnlineLeaveAdvertisement (ID) -> bool: "SFE -- Online: left match <id>".
// - OnlineListAdvertisements (seconds) -> matches (-1 when none came): waits
//   for a list of the open matches of type 0 other than the one it traced
//   last: "SFE -- Online: open matches: <n>", then for each match "SFE --
//   Online: match <id> '<name>' on '<map>' hosted by <profile>, state <s>,
//   <p> players in <n> slots" (closed slots take none) and for each slot
//   "SFE -- Online: slot <i>: '<player>' (<profile>) ping <ms>" (-1 while
//   unmeasured), "... open" or "... closed". OnlineListObservableAdvertisements (seconds): the same
//   over the started matches ("observable matches").
// Chat (each needs a selected profile; other players' text is traced
// bounded, without control characters):
// - OnlineJoinChannel (channel) -> bool: "SFE -- Online: joined channel <id>
//   '<name>' with <n> members".
// - OnlineSay (channel, text) -> bool: "SFE -- Online: said in channel <id>:
//   '<text>'".
// - OnlineWaitForChannelLine (seconds) -> bool: "SFE -- Online: channel
//   <id>: '<sender>' says '<text>'".
// - OnlineWhisper (name, text) -> bool: "SFE -- Online: whispered to
//   '<name>'"; OnlineWaitForWhisper (seconds) -> bool: "SFE -- Online:
//   '<sender>' whispers '<text>'".
// - OnlineSendOfflineMessage (name, subject, body) -> bool: "SFE -- Online:
//   left an offline message for '<name>'".
// - OnlineReadOfflineMessages (seconds) -> messages (-1 when the mailbox
//   did not come): "SFE -- Online: offline messages: <n>", then "SFE --
//   Online: offline message from '<sender>': '<subject>' '<body>'" and, once
//   deleted, "SFE -- Online: deleted the offline message" for each.
// - LanListGames (seconds) -> games (-1 when none came): the games that LAN
//   announcements bring, without the online service: opens the LAN lobby
//   on its first call and waits for a list other than the one it traced
//   last (at first: one with a game), "SFE -- LAN: games: <n>" and for each
//   "SFE -- LAN: game '<name>', <taken> of <places> places taken"; a host
//   not heard for a few seconds leaves the list.
// The internet lobby (it needs a selected profile):
// - LobbyOpenInternet () -> bool: opens the internet lobby, which the next
//   SetGameHost and SetGameJoinIP then use; "SFE -- Lobby: in the internet
//   lobby as '<profile>'".
// - LobbyEnterRoom (room, seconds) -> bool: enters the room (a chat channel
//   of the service) through the lobby: "SFE -- Lobby: entered room <id>".
// - LobbyFindGame (name, seconds) -> bool: waits for the lobby's game list
//   to hold a game of that name: "SFE -- Lobby: game '<name>' on '<map>',
//   <taken> of <places> places taken, options <id>=<choice>,... and win
//   conditions <id>,..." ("none" for an empty list).
// - LobbyPlayerStatistics (profile ID text, seconds) -> games (-1 when none
//   came): the lobby's statistics of the profile, "SFE -- Lobby: statistics
//   of <id> '<name>': rating <r>, <g> games, <w> won, <l> lost".
// An online game (the service hosts and admits; its relay carries the game):
// - OnlineHostGame (name, map, slots) -> match ID ("" when it failed): the
//   service hosts the match and names its relay, which the next SetGameHost
//   hosts through; "SFE -- Online: the service hosts match <id> '<name>' on
//   '<map>'".
// - OnlineJoinGame (seconds) -> the relay's address ("" when it failed):
//   waits for an open match another player hosts, has the service admit
//   this machine, and the next SetGameJoinIP (given the address) joins
//   through the relay; "SFE -- Online: the service admits this machine to
//   match <id> '<name>'".
// - OnlineObserveGame (seconds) -> bool: waits for a started match another
//   player hosts ("SFE -- Online: match <id> '<name>' has started: asking
//   the service to observe it"), has the service admit this machine as an
//   observer and the relay come up ("... the service lets this machine
//   observe match <id> through the relay at <host>:<port>"); it stops where
//   the party service would host the observer session, which does not
//   exist yet ("... observing match <id> stops at its observer session").
// A party match (the online client's party service hosts and joins it; its
// party session carries the join data and the match info, and the host's
// slot manager seats the joiner; ScriptedFrontEnd2_Party.cpp):
// - OnlineHostParty (name, map, slots) -> match ID ("" when it failed): the
//   service hosts the match and this machine hosts its party session
//   through the service's relay, seated in a slot; the match is listed;
//   "SFE -- Online: the party service hosts match <id> '<name>' on '<map>'".
// - OnlineJoinParty (seconds) -> match ID ("" when it failed): waits for an
//   open match another player hosts, joins it through the party service
//   (the service admits, the host's party session takes this machine in
//   and seats it) and returns once this machine is in the host's match
//   info; "SFE -- Online: the party service seats this machine in match
//   <id> '<name>'".
// - OnlinePartySlots (ID, players, seconds) -> players seated (-1 when
//   fewer came): waits until the party session's match info, as this
//   machine holds it, seats at least `players`, then "SFE -- Online: party
//   match <id> seats <n> players (hosting|joined)" and for each slot "SFE
//   -- Online: party slot <i>: '<player>' (<profile>) on station <s>" or
//   "... open".
// - OnlinePartyRename (ID, name, seconds) -> bool: the host renames the
//   match, a joiner waits for the host's match info bringing the name;
//   "SFE -- Online: party match <id> is now named '<name>' (hosting|joined)".
// - OnlinePartyTakeSlot (ID, slot, seconds) -> bool: this machine's player
//   ends in `slot`: the host swaps its own player's slot with it, a joiner
//   waits for the host's match info putting its player there (the host's
//   swap of the other two); "SFE -- Online: party match <id>: this
//   machine's player sits in slot <slot> (hosting|joined)".
// - OnlinePartyReady (ID, seconds) -> players ready (-1 when not all came):
//   marks this machine's player ready (a joiner asks the host) and waits
//   until every seated player is; "SFE -- Online: party match <id>: all <n>
//   players ready (hosting|joined)".
// - OnlinePartyStart (ID, seconds) -> bool: the host starts the match, a
//   joiner waits for the host's match info saying so; "SFE -- Online: party
//   match <id> started (hosting|joined)". No game is played.
// An invitation into a party match (ScriptedFrontEnd2_Invitations.cpp):
// - OnlineInviteToParty (ID, name, seconds) -> bool: invites the named
//   profile into the party match this machine hosts and waits for its
//   answer; true when it accepted; "SFE -- Online: invited '<name>' into
//   party match <id>" and "SFE -- Online: '<name>' answered the invitation
//   into party match <id> with <answer>".
// - OnlineAcceptPartyInvitation (seconds) -> match ID ("" when it failed):
//   waits for an invitation into a party match, accepts it and joins that
//   match through the party service; "SFE -- Online: the party service
//   seats this machine in invited match <id>".
// On the host each wait also lasts until every station acknowledged the
// change that the host's match info reached.
// Automatch (ScriptedFrontEnd2_Automatch.cpp; each wait in seconds):
// - OnlineStartAutomatch (match type, race, seconds) -> bool: hosts a party
//   of this machine's player alone (once) and has the automatch search a
//   match of that type (t players a side) for it; "SFE -- Online: automatch
//   poll <id> searches for match type <t>".
// - OnlineAutomatchState (seconds) -> "hosting", "joined" or "" (no match):
//   waits until the automatch has hosted or joined the match the service
//   formed and every player in it is ready; the host then starts the match
//   (a joiner waits for its match info saying so), which is the current
//   match the game's lobby is hosted or joined on. Each seat: "SFE --
//   Online: automatch slot <i>: '<player>' (<profile>) on team <t>", then
//   "SFE -- Online: automatch match <id> on '<map>' seats <n> players
//   (hosting|joined)".
// - OnlineAutomatchMap () -> the map of the match OnlineAutomatchState
//   found ("" before).
// - OnlineAutomatchTeam () -> the team the service gave this machine's
//   player in that match (-1 before).
// - OnlineStopAutomatch (seconds) -> bool: the party leader stops the
//   search; true once the automatch is idle.
// Friends, presence and clans (each needs a selected profile; each wait in
// seconds, a request's answer within 30 s):
// - OnlineAddFriend (name) -> bool: "SFE -- Online: asked '<name>' to be
//   friends (<result>)".
// - OnlineAcceptFriend (seconds) -> bool: waits for a friend request and
//   accepts it: "SFE -- Online: accepted the friend request of '<name>'
//   (<result>)".
// - OnlineSetPresence (type) -> bool: the profile's presence type, sent:
//   "SFE -- Online: presence set to <type> (<result>)".
// - OnlineAwaitFriendPresence (type, seconds) -> bool: waits until a friend
//   shows that presence type: "SFE -- Online: friend '<name>' shows
//   presence <type>".
// - OnlineCreateClan (name) -> bool: "SFE -- Online: founded clan '<name>'
//   (<result>)".
// - OnlineInviteToClan (name) -> bool: "SFE -- Online: invited '<name>'
//   into the clan (<result>)".
// - OnlineJoinClan (seconds) -> bool: waits for an offer of membership and
//   takes it: "SFE -- Online: joined clan '<name>' with <n> members
//   (<result>)".
// Names and texts that come from other players or the service are traced
// bounded and without control characters.
// - Quit (): SCRIPT_Before only; once it returns true, the run ends with 0
//   and no game ("SFE -- the script quits (%s)"): a script that works online
//   only plays none.
//
// Values for the console's state go as values, never as Lua text:
// - SetScriptIndex sets `balance_script_index` to the index with the
//   state's number setter (no line is run; its echo still shows in the
//   console), so indices above 2147483647 keep their value.
//
// Main thread only.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/FrontEnd/FrontEnd.h"
#include "Src/Lobby/Lobby.h"

class GameEndState;

class ScriptedFrontEnd2 final : public FrontEnd, public Lobby::LobbyListener {
public:
    enum Phase : int32_t {
        kNone = 0,
        kReady = 1,
        kBefore = 2,
        kConnect = 3,
        kStarted = 4,
        kAfter = 5,
    };

    // Bounds of the blocking lobby waits: passes of at most 100 ms each (a
    // pass ends early when the online client's sessions have an event), and
    // as many tenths of a second in all.
    static constexpr int kLobbyConnectPasses = 300; // 30 s for the lobby system
    static constexpr int kHostWaitPasses = 300;     // 30 s for the host role
    static constexpr int kJoinWaitPasses = 300;     // 30 s for a join by address
    static constexpr int kOnlineWaitPasses = 300;   // 30 s for a login or a logout

    explicit ScriptedFrontEnd2(std::string scriptPath);
    ~ScriptedFrontEnd2() override;
    ScriptedFrontEnd2(const ScriptedFrontEnd2&) = delete;
    ScriptedFrontEnd2& operator=(const ScriptedFrontEnd2&) = delete;

    // FrontEnd
    bool Begin(int32_t startMode, const void* data) override;
    void End(int32_t reason) override;
    void ShowQuitPopup() override;
    void Update(bool active, float dt) override;
    bool GetPendingQuit(int32_t& code) const override;
    int32_t OnQuitDuringGame(int32_t code) override;

    // Lobby::LobbyListener
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The program quits with `code` at the next Update (the last request
    // wins).
    void RequestQuit(int32_t code);
    // Throws LuaBinding::Exception with "scripted front-end - " and the
    // formatted text (at most 1023 characters in all).
    [[noreturn]] void ScriptError(const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Creates the lobby of that kind, listens to it and waits (bounded) for
    // its system to connect. False when there is no lobby, the wait gave up
    // (quit -1) or a quit was requested meanwhile.
    bool OpenLobby(int32_t kind);
    // Opens the lobby, lists its games and looks `seconds` long for a game
    // named `session` with places for players; null when none was found.
    const LobbyGameDescription* FindSession(int32_t kind, const char* session, int32_t seconds);
    // The local-change rule of the player setters (raises on a bad phase or
    // index).
    bool CanChangePlayer(int32_t slot, bool excludeObservers) const;

    int32_t GetPhase() const
    {
        return m_phase;
    }
    bool IsQuitPending() const
    {
        return m_quitPending;
    }
    int32_t GetExitCode() const
    {
        return m_exitCode;
    }
    bool IsRegistered() const
    {
        return m_registered;
    }
    bool IsLobbyConnected() const
    {
        return m_lobbyConnected;
    }
    const std::string& GetRecordName() const
    {
        return m_recordName;
    }
    const std::vector<ScenarioInfo>& GetMultiplayerScenarios() const
    {
        return m_mpScenarios;
    }
    const std::vector<ScenarioInfo>& GetSinglePlayerScenarios() const
    {
        return m_spScenarios;
    }
    const std::vector<std::unique_ptr<LobbyGameDescription>>& GetFoundGames() const
    {
        return m_foundGames;
    }
    LuaConfig& GetScript()
    {
        return m_script;
    }

    // ---- the script API (bound under the same names)
    void SetPlayerProfile(const char* name);
    const char* GetPlayerProfile();
    void SetConfigLocalInt(const char* key, int value);
    void SetProfileOption(const char* table, const char* key, int value);
    int GetMPScenarioCount();
    const char* GetMPScenarioName(int index);
    int GetCampaignScenarioCount(const char* campaign);
    const char* GetCampaignScenarioName(const char* campaign, int index);
    void CreateSetCampaignState(const char* state, const char* campaign);
    void SetGameMission(unsigned long mission);
    void SetGameSkirmishMP(const char* scenario);
    void SetGameSinglePlayer(const char* scenario);
    void SetGameLoadMP(const char* savedGame);
    void SetGameHost(const char* scenario, const char* session);
    void SetGameJoin(const char* session, int seconds);
    void SetGameJoinIP(const char* address);
    void SetGameJoinAsObserver(const char* session, int seconds);
    void SetGamePlayback(const char* title);
    void StartMultiplayer();
    const char* GetGameScenario();
    int GetGameType();
    void SetGameOption(const char* option, unsigned int choice);
    int GetGameOption(const char* option);
    int GetRandomSeed();
    void SetRandomSeed(int seed);
    int GetRandomVisualSeed();
    void SetRandomVisualSeed(int seed);
    void Record(const char* title);
    bool IsNetwork();
    bool IsHost();
    bool IsRemote();
    int GetClientCount();
    void SetPlayerCustomization(int slot, const char* name);
    void SetPlayerTeam(int slot, int team);
    void SetPlayerToAI(int slot);
    void SetPlayerToAIWithDifficulty(int slot, unsigned long difficulty);
    // A computer seat whose player gives no orders: the seat takes part
    // (its party is made in its place) as a human that never plays would.
    void SetPlayerToIdleAI(int slot);
    void SetPlayerName(int slot, const char* name);
    void SetPlayerRace(int slot, const char* race);
    void SetPlayerReady(int slot);
    void SetAutoTeams(bool autoTeams, int count);
    void SetFreeForAll(bool freeForAll);
    int GetPlayerCount();
    int GetPlayerLocalIndex();
    int GetPlayerType(int slot);
    const char* GetPlayerName(int slot);
    const char* GetPlayerRace(int slot);
    bool GetPlayerReady(int slot);
    void SendConsole(const char* command);
    void AddWinCondition(const char* name);
    void SetScriptIndex(unsigned int index);
    const char* GetCommandLineOption(const char* name);
    bool OnlineLogin(const char* accountName);
    bool OnlineIsLoggedIn();
    bool OnlineWaitForNotification(int seconds);
    bool OnlineLogout();
    bool OnlineSelectProfile(const char* profileName);
    const char* OnlineFindProfile(const char* profileName);
    const char* OnlineFindProfileName(const char* profileId);
    const char* OnlineProfileMetadata(const char* profileId);
    bool OnlineSetProfileMetadata(const char* text);
    int OnlineNews();
    int OnlineTips();
    bool OnlineReportTelemetry(const char* table, const char* key, const char* value);
    bool OnlineCreateAccount(const char* accountName);
    bool OnlineCreateProfile(const char* profileName);
    bool OnlineRenameProfile(const char* profileName, const char* newName);
    bool OnlineChangePassword(const char* newPasswordOption);
    bool OnlineReportMatch(const char* matchId, const char* outcome, const char* opponent);
    int OnlineLeaderboard(int leaderboardId);
    int OnlinePlayerRating(const char* profileName, int leaderboardId);
    int OnlineInventory();
    bool OnlineWaitForItem(int seconds);
    bool OnlinePlatformLogin();
    bool OnlineMoveItem(int item, int locationId);
    bool OnlineMoveCharges(int toItem, int fromItem, int charges);
    bool OnlineSellItem(int item, int receivingItem);
    bool OnlineSaveOfflineItems();
    int OnlineOfflineItems();
    // The instance ID of an item by its place (from 1) in the items listed
    // so far; a script error when there is no such place.
    int64_t ListedItem(int place) const;
    // Match advertisements (ScriptedFrontEnd2_Advertisements.cpp).
    const char* OnlineAdvertise(const char* name, const char* map, int slots);
    bool OnlineUpdateAdvertisement(const char* matchId, const char* name, const char* map, int slots, int closed);
    bool OnlineSetAdvertisementState(const char* matchId, int state);
    bool OnlineLeaveAdvertisement(const char* matchId);
    int OnlineListAdvertisements(int seconds);
    int OnlineListObservableAdvertisements(int seconds);
    // Chat (ScriptedFrontEnd2_Chat.cpp).
    bool OnlineJoinChannel(int channel);
    bool OnlineSay(int channel, const char* text);
    bool OnlineWaitForChannelLine(int seconds);
    bool OnlineWhisper(const char* name, const char* text);
    bool OnlineWaitForWhisper(int seconds);
    bool OnlineSendOfflineMessage(const char* name, const char* subject, const char* body);
    int OnlineReadOfflineMessages(int seconds);
    int LanListGames(int seconds);
    // Friends, presence and clans (ScriptedFrontEnd2_Social.cpp).
    bool OnlineAddFriend(const char* name);
    bool OnlineAcceptFriend(int seconds);
    bool OnlineSetPresence(int type);
    bool OnlineAwaitFriendPresence(int type, int seconds);
    bool OnlineCreateClan(const char* name);
    bool OnlineInviteToClan(const char* name);
    bool OnlineJoinClan(int seconds);
    const char* OnlineHostGame(const char* name, const char* map, int slots);
    const char* OnlineJoinGame(int seconds);
    bool OnlineObserveGame(int seconds);
    // The internet lobby (ScriptedFrontEnd2_Lobby.cpp).
    bool LobbyOpenInternet();
    bool LobbyEnterRoom(int room, int seconds);
    bool LobbyFindGame(const char* name, int seconds);
    int LobbyPlayerStatistics(const char* profileId, int seconds);
    // Party matches (ScriptedFrontEnd2_Party.cpp).
    const char* OnlineHostParty(const char* name, const char* map, int slots);
    const char* OnlineJoinParty(int seconds);
    int OnlinePartySlots(const char* matchId, int players, int seconds);
    bool OnlinePartyRename(const char* matchId, const char* name, int seconds);
    bool OnlinePartyTakeSlot(const char* matchId, int slot, int seconds);
    int OnlinePartyReady(const char* matchId, int seconds);
    bool OnlinePartyStart(const char* matchId, int seconds);
    // Automatch (ScriptedFrontEnd2_Automatch.cpp).
    bool OnlineStartAutomatch(int matchType, int race, int seconds);
    const char* OnlineAutomatchState(int seconds);
    const char* OnlineAutomatchMap();
    int OnlineAutomatchTeam();
    bool OnlineStopAutomatch(int seconds);
    // Party invitations (ScriptedFrontEnd2_Invitations.cpp).
    bool OnlineInviteToParty(const char* matchId, const char* name, int seconds);
    const char* OnlineAcceptPartyInvitation(int seconds);
    // The password in the first line of the file the option names; a
    // missing or unusable file is a script error.
    std::string ReadOnlinePassword(const std::string& option) const;
    void Quit();

    // The address SetGameJoinIP joins: "host:port" as given, or "host" with
    // the port of the option "-port" (`ownPort`, may be null). False for an
    // empty host, a port that is not a number from 1 to 65535, or no port.
    static bool MakeJoinAddress(const char* address, const char* ownPort, std::string& out);

private:
    // A lobby event held while SCRIPT_Before runs.
    struct HeldLobbyEvent {
        enum Kind { kGameUpdate, kPlayerUpdate, kGameStart } kind;
        int32_t slot;
    };

    bool Init();
    // The password of the games this machine hosts or joins: the option
    // "-matchpassword" (empty: an open game). A longer one than the front
    // end takes is a script error; its text is never traced.
    std::u16string MatchPassword() const;
    // Makes the first profile current when none is (creating "ScriptedFE"
    // when there is none at all); false when none can be made.
    bool SelectSomeProfile();
    bool RegisterScriptApi();
    bool LoadScript();
    bool OnBefore();
    bool OnConnect();
    void OnGameStart();
    void OnNetUpdate(int32_t slot);
    void OnNetworkGameStart();
    bool OnAfter();
    // How the game ended and whether it was recorded as asked: traces what
    // went otherwise and notes the run's failure.
    void ReportGameEnding(const GameEndState& end);
    void NoteRunFailure(int32_t code);
    void Unregister();
    // The call protocol: a global function of the script with number
    // arguments; with `result` its answer as a bool. False when the function
    // is missing, raised an error or gave no bool.
    bool CallScript(const char* name, const std::vector<double>& args, bool* result);

    void RequireBefore() const;
    void RejectBefore() const;
    void CheckSlot(int slot) const;
    void PlayerUpdate(int slot);
    void SetGameJoinAs(const char* session, int seconds, int32_t observe);
    bool WaitForHost();
    bool WaitForJoin(const std::string& address);
    // Handles the held lobby events in order (until a quit is requested).
    void HandleHeldLobbyEvents();
    const ScenarioInfo* FindScenario(const std::vector<ScenarioInfo>& list, const char* name) const;
    int32_t OptionId(const char* option) const;
    template <class Signature, class Function>
    void Bind(const char* name, Function function);

    std::string m_scriptPath;
    LuaConfig m_script;
    std::vector<LuaBinding::Obj> m_bindings;
    std::vector<ScenarioInfo> m_mpScenarios;
    std::vector<ScenarioInfo> m_spScenarios;
    int32_t m_phase = kNone;
    bool m_runBeforePending = false;
    bool m_quitPending = false;
    int32_t m_exitCode = 0;
    int32_t m_runFailure = 0;    // the first game's failure; 0 while all went as asked
    uint32_t m_quitRequests = 0; // RequestQuit calls so far: a call can tell whether one came
    bool m_lobbyConnected = false;
    bool m_registered = false;
    std::vector<std::unique_ptr<LobbyGameDescription>> m_foundGames;
    std::string m_recordName;
    bool m_beforeRunning = false;             // inside the call of SCRIPT_Before
    std::vector<HeldLobbyEvent> m_heldEvents; // what arrived meanwhile
    static constexpr int32_t kNoJoinResult = INT32_MIN;
    int32_t m_joinHostResult = kNoJoinResult; // the last LOE_JoinHostResult
    std::string m_optionBuffer;
    bool m_quitAsked = false;               // Quit() in SCRIPT_Before
    uint32_t m_onlineNotificationsSeen = 0; // OnlineWaitForNotification's
    std::string m_onlineAnswer;             // the text the Online... lookups return
    int64_t m_automatchParty = -1;          // the party the automatch searches for
    std::string m_automatchMap;             // the map of the match it found
    int m_automatchTeam = -1;               // this machine's team in it
    // Match advertisements: the update's change number, the lists traced last.
    // A hosted match with a password (OnlineHostGame with -matchpassword)
    // keeps it on every update: the service's admission checks it.
    bool PublishAdvertisement(int64_t matchId, const char* name, const char* map, int slots, int closed,
                              const std::u16string& password = {});
    int WaitForAdvertisementList(bool observable, int seconds);
    int32_t m_onlineAdvertisementChanges = 0;
    std::string m_lastOpenList;
    std::string m_lastObservableList;
    bool m_lanListing = false; // LanListGames opened the LAN lobby
    std::string m_lastLanList;
    // The option naming the account's current password file (a changed
    // password's file once OnlineChangePassword succeeded).
    std::string m_onlinePasswordOption = "onlinePasswordFile";
    std::vector<int64_t> m_onlineInventorySeen; // the items OnlineInventory listed
    // The lobby SetGameHost and SetGameJoinIP open: the LAN lobby, or the
    // internet lobby once LobbyOpenInternet opened it.
    int32_t m_gameLobbyKind = Lobby::kLAN;
    char m_profileBuffer[256] = {};
    char m_playerNameBuffer[256] = {};
};

class ScriptedFrontEnd2Factory final : public FrontEndFactory {
public:
    explicit ScriptedFrontEnd2Factory(const char* scriptName);
    std::unique_ptr<FrontEnd> Create() override;

private:
    std::string m_scriptName;
};
