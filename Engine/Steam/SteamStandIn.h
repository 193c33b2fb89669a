#pragma once
// Control of the Steam stand-in, for tests and the loopback harness: which
// identity a "running" Steam client reports, and callbacks to deliver.
//
// Switching Steam on also writes what a running client leaves in the
// registry (Win::Registry, current user, key
// "Software\\Valve\\Steam\\ActiveProcess": the string "SteamClientDll" and
// the DWORD "pid" of this process), so a running check that reads those
// values sees a live client. Switching it off sets "pid" to 0 (no process).
//
// Encrypted application tickets: the stand-in makes and signs them itself
// with an Ed25519 private key it is given, never one of its own. Layout
// (integers little-endian):
//
//   0   4  magic "GTAT"
//   4   1  format version, 1
//   5   8  the user's Steam ID
//   13  4  the application ID
//   17  8  issue time, Unix seconds
//   25  1  n, the length of the caller's data (0 to 32)
//   26  n  the caller's data
//   26+n 64 Ed25519 signature over bytes 0 to 26+n-1
//
// The key is a setting: SetTicketSigningKey (tests make one), else the PEM
// file named by the environment variable GRAVETIDE_STEAM_TICKET_KEY, read
// at the first request that needs it. Without a key a request answers 3
// (no connection). Tests may script the answers of the next requests
// instead (a result, an I/O failure, or ticket bytes of their own).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SteamIdentity {
    uint64_t steamId = 0; // a CSteamID value
    std::string personaName;
    uint32_t appId = 0;
    std::string country; // two letters
    bool loggedOn = true;
};

namespace SteamStandIn {

inline constexpr const char* kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";

// A process may be started as if a client were running: the environment
// variable GRAVETIDE_STEAM_USER = "<Steam ID>[:<persona name>[:<app ID>]]"
// (decimal numbers), read once, at the first SteamAPI_Init or running
// check while no client was set. A malformed value is traced and ignored.
inline constexpr const char* kUserVariable = "GRAVETIDE_STEAM_USER";
// The identity that text names; false when it is malformed.
bool ParseUserVariable(const std::string& text, SteamIdentity& identity);

// A client with this identity is running from now on. False when the
// registry values could not be written (the client then counts as running
// all the same).
bool SetRunning(const SteamIdentity& identity);
// Back to the default: no client. Ends a session SteamAPI_Init began.
void SetNotRunning();
bool IsRunning();
void SetLoggedOn(bool loggedOn);

// Queues a callback of that id with a copy of its data; delivered by the
// next SteamAPI_RunCallbacks to every receiver registered for the id.
void PostCallback(int callbackId, const void* data, size_t size);
size_t GetQueuedCallbackCount();

// What a running client reports as a warning: handed to the installed
// warning hook at once. False when no hook is installed.
bool EmitWarning(int severity, const char* text);

inline constexpr const char* kTicketKeyVariable = "GRAVETIDE_STEAM_TICKET_KEY";
inline constexpr uint32_t kTicketHeaderSize = 26;
inline constexpr uint32_t kTicketSignatureSize = 64;
inline constexpr uint32_t kMaxTicketData = 32;

// The private key (PEM text) that signs the tickets from now on. False,
// with no key kept, when the text is not an Ed25519 private key. An empty
// text forgets the key (the environment's is then read again).
bool SetTicketSigningKey(const std::string& pem);
bool HasTicketSigningKey();

// The answer of one ticket request, as a test scripts it.
struct TicketAnswer {
    int32_t result = 1;     // the EResult of the call result
    bool ioFailure = false; // the call failed on the way
    // With result 1: the ticket handed out; empty: a signed one.
    std::vector<uint8_t> ticket;
};
// Scripted answers are used by the next requests in order, one each;
// requests beyond them are answered from the key.
void ScriptTicketAnswer(const TicketAnswer& answer);
// Ticket requests made since Steam was last switched off.
uint32_t GetTicketRequestCount();
// Call results waiting for the pump, and registered receivers of them.
size_t GetPendingCallResultCount();
size_t GetRegisteredCallResultCount();

// The user's immediate friends as the friends interface lists them, in
// this order (none by default; forgotten with the running client).
struct Friend {
    uint64_t steamId = 0;
    std::string name; // UTF-8
    int state = 0;    // 0 offline, 1-4 online, 5-6 other
};
void SetFriends(const std::vector<Friend>& friends);

// Lobbies. CreateLobby answers with a LobbyCreated_t callback at the next
// pump: by default result 1 (OK) and a new lobby ID of this process;
// scripted results are used by the next requests in order. Invitations and
// the overlay's invite dialogs are recorded.
void ScriptLobbyCreation(int32_t result);
struct LobbyRequest {
    int32_t type = -1;
    int32_t maxMembers = 0;
};
std::vector<LobbyRequest> GetLobbyRequests();
std::vector<std::pair<uint64_t, uint64_t>> GetLobbyInvitations(); // lobby, invitee
std::vector<uint64_t> GetInviteDialogLobbies();
// A lobby ID of this process's numbering (what CreateLobby hands out).
uint64_t MakeLobbyID(uint32_t number);

// The signed ticket for these values (the layout above); empty without a
// key or with more than 32 bytes of data.
std::vector<uint8_t> MakeTicket(uint64_t steamId, uint32_t appId, uint64_t issueTime, const uint8_t* data, size_t size);

} // namespace SteamStandIn
