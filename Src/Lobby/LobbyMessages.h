#pragma once
// The lobby messages: what the players' machines send each other before a
// network game starts to agree on it. One buffer carries one message: a
// four-letter tag, then the payload (at most kLobbyMsgMaxPayload bytes);
// no length, no version, the message ends where the buffer ends.
//
// Tags and payloads (every integer little-endian in its natural width:
// int 4 bytes, id64 8, byte 1; texts as ByteStreamAdapter writes them):
//   "LBWE" welcome     int seed, settings, scenario, int n, n players
//   "LBUP" player      int slot, player
//   "LBPB" badge       int slot, badge
//   "LBUI" settings    settings
//   "LBUS" scenario    scenario, settings, int n, n players
//   "LBRP" request     int slot, player (the requested state of the slot)
//   "LBGS" game start  int n, n players
//   "LBCH" chat        chat
//   "LBRS" ready       int
//   "LBSB" badge round (nothing)
// Player: wide name, id64 peer, id64 user, byte type, byte has colour,
//   colour (wide force name, 5 ints; the defaults when there is none),
//   byte team, narrow race, byte random race resolved, byte ready.
// Settings: int n (at most 10), n option choices, n option ids, int team
//   type, int team count, int m, m win-condition ids.
// Scenario: the world manager's network form (WorldManager::
//   WriteScenarioInfo).
// Badge: byte has colour, colour, byte has badge [int width, int height,
//   int pixel bytes, block], byte has banner [the same]. Block: int length,
//   that many bytes of Compressor output.
// Chat: byte private, wide recipient ("" for everybody), wide text; the
//   sender is the peer the bytes came from.
//
// Readers trust nothing: a buffer of another tag, or shorter than a tag,
// reads false with the record untouched; so does a payload that ends early
// or breaks a bound (a count before anything is allocated for it, a slot
// or player type out of range, texts cut at 1,023 characters, images of
// another size than a badge's or banner's or whose pixels do not expand to
// exactly their storage). Bytes after a complete payload are ignored.
// Writers return the whole message, or an empty buffer when it cannot be
// sent (too long, more options than the settings carry, no such slot).
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Simulation/ScenarioInfo.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/TeamColour.h"

// A tag as the little-endian word of its four letters in reading order, so
// the first letter is the lowest byte.
constexpr uint32_t MakeLobbyMsgTag(const char (&letters)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[3])) << 24;
}

inline constexpr uint32_t kLobbyMsgWelcome = MakeLobbyMsgTag("LBWE");
inline constexpr uint32_t kLobbyMsgPlayerUpdate = MakeLobbyMsgTag("LBUP");
inline constexpr uint32_t kLobbyMsgPlayerBadge = MakeLobbyMsgTag("LBPB");
inline constexpr uint32_t kLobbyMsgGameInfo = MakeLobbyMsgTag("LBUI");
inline constexpr uint32_t kLobbyMsgScenario = MakeLobbyMsgTag("LBUS");
inline constexpr uint32_t kLobbyMsgRequestPlayerUpdate = MakeLobbyMsgTag("LBRP");
inline constexpr uint32_t kLobbyMsgGameStart = MakeLobbyMsgTag("LBGS");
inline constexpr uint32_t kLobbyMsgChat = MakeLobbyMsgTag("LBCH");
inline constexpr uint32_t kLobbyMsgReadyToStart = MakeLobbyMsgTag("LBRS");
inline constexpr uint32_t kLobbyMsgBadgeTransfer = MakeLobbyMsgTag("LBSB");

inline constexpr size_t kLobbyMsgTagSize = 4;
inline constexpr size_t kLobbyMsgMaxPayload = 65536;
// Texts are read into buffers of this many characters (terminator included).
inline constexpr size_t kLobbyTextCapacity = 1024;
inline constexpr uint32_t kLobbyMaxOptions = 10;
// Compressor output goes into the message in steps of at most this size.
inline constexpr size_t kLobbyCompressStep = 16384;

using LobbyMsgBytes = std::span<const uint8_t>;

// The tag of a received buffer, 0 when it is shorter than a tag. A handler
// that knows the tag owns the message even when its reader then fails.
uint32_t GetLobbyMsgTag(LobbyMsgBytes bytes);

// One slot of the game description as the messages carry it.
struct LobbyPlayerRecord {
    std::u16string name;
    uint64_t peerId = 0;
    uint64_t userId = 0;
    uint8_t type = static_cast<uint8_t>(PlayerType::Closed);
    bool hasTeamColour = false;
    TeamColour::UnitCustomization teamColour; // the defaults without a choice
    uint8_t team = 0;
    std::string race;
    bool randomRaceResolved = false;
    bool ready = false;

    static LobbyPlayerRecord FromPlayer(const GameInfoPlayer& player);
    // Copies every carried field into the slot; a carried colour replaces
    // the slot's choice by one with that colour (no local names), none
    // removes it. Badge and banner stay.
    void ApplyTo(GameInfoPlayer& player) const;
};

// The options, team mode and win conditions of the game description.
struct LobbyGameSettingsRecord {
    std::vector<GameOption> options; // at most kLobbyMaxOptions
    int32_t teamType = 0;
    int32_t teamCount = 0;
    std::vector<int32_t> winConditions;

    // False, `out` untouched, for a description with more options than a
    // message carries.
    static bool FromGameInfo(const GameInfo& info, LobbyGameSettingsRecord& out);
    void ApplyTo(GameInfo& info) const;
};

// A slot's team colour, badge (64 x 64) and banner (64 x 96). Read
// pictures are new objects of this record's own.
struct LobbyBadgeRecord {
    bool hasTeamColour = false;
    TeamColour::UnitCustomization teamColour;
    std::shared_ptr<TeamColour::Badge> badge;   // null or without image: none
    std::shared_ptr<TeamColour::Banner> banner; // likewise

    static LobbyBadgeRecord FromPlayer(const GameInfoPlayer& player);
};

struct LobbyChatRecord {
    bool isPrivate = false;
    std::u16string recipient; // "" for everybody
    std::u16string message;
};

struct LobbyMsgWelcome {
    int32_t randomSeed = 0;
    LobbyGameSettingsRecord settings;
    ScenarioInfo scenario; // not validated when read
    std::vector<LobbyPlayerRecord> players;
};

struct LobbyMsgPlayerUpdate {
    int32_t slot = 0;
    LobbyPlayerRecord player;
};

struct LobbyMsgPlayerBadge {
    int32_t slot = 0;
    LobbyBadgeRecord badge;
};

struct LobbyMsgScenario {
    ScenarioInfo scenario; // not validated when read
    LobbyGameSettingsRecord settings;
    std::vector<LobbyPlayerRecord> players;
};

struct LobbyMsgGameStart {
    std::vector<LobbyPlayerRecord> players;
};

// Writers. The scenario's checksum is taken from its file when it has none
// yet (WorldManager::WriteScenarioInfo).
std::vector<uint8_t> WriteLobbyMsgWelcome(const LobbyMsgWelcome& message);
std::vector<uint8_t> WriteLobbyMsgPlayerUpdate(int32_t slot, const LobbyPlayerRecord& player);
std::vector<uint8_t> WriteLobbyMsgPlayerBadge(int32_t slot, const LobbyBadgeRecord& badge);
std::vector<uint8_t> WriteLobbyMsgGameInfo(const LobbyGameSettingsRecord& settings);
std::vector<uint8_t> WriteLobbyMsgScenario(const LobbyMsgScenario& message);
std::vector<uint8_t> WriteLobbyMsgRequestPlayerUpdate(int32_t slot, const LobbyPlayerRecord& player);
std::vector<uint8_t> WriteLobbyMsgGameStart(const std::vector<LobbyPlayerRecord>& players);
std::vector<uint8_t> WriteLobbyMsgChat(const LobbyChatRecord& chat);
std::vector<uint8_t> WriteLobbyMsgReadyToStart(int32_t value);
std::vector<uint8_t> WriteLobbyMsgBadgeTransfer();

// Builders over a game description: the welcome (seed, settings, scenario,
// every slot), the scenario message, the game start (every slot), slot i's
// player and badge messages, and the settings message.
std::vector<uint8_t> BuildLobbyMsgWelcome(const GameInfo& info);
std::vector<uint8_t> BuildLobbyMsgScenario(const GameInfo& info);
std::vector<uint8_t> BuildLobbyMsgGameStart(const GameInfo& info);
std::vector<uint8_t> BuildLobbyMsgPlayerUpdate(const GameInfo& info, uint32_t slot);
std::vector<uint8_t> BuildLobbyMsgPlayerBadge(const GameInfo& info, uint32_t slot);
std::vector<uint8_t> BuildLobbyMsgGameInfo(const GameInfo& info);

// Readers: true and the record filled for a complete message of their tag.
bool ReadLobbyMsgWelcome(LobbyMsgBytes bytes, LobbyMsgWelcome& out);
bool ReadLobbyMsgPlayerUpdate(LobbyMsgBytes bytes, LobbyMsgPlayerUpdate& out);
bool ReadLobbyMsgPlayerBadge(LobbyMsgBytes bytes, LobbyMsgPlayerBadge& out);
bool ReadLobbyMsgGameInfo(LobbyMsgBytes bytes, LobbyGameSettingsRecord& out);
bool ReadLobbyMsgScenario(LobbyMsgBytes bytes, LobbyMsgScenario& out);
bool ReadLobbyMsgRequestPlayerUpdate(LobbyMsgBytes bytes, LobbyMsgPlayerUpdate& out);
bool ReadLobbyMsgGameStart(LobbyMsgBytes bytes, LobbyMsgGameStart& out);
bool ReadLobbyMsgChat(LobbyMsgBytes bytes, LobbyChatRecord& out);
bool ReadLobbyMsgReadyToStart(LobbyMsgBytes bytes, int32_t& out);
bool ReadLobbyMsgBadgeTransfer(LobbyMsgBytes bytes);
