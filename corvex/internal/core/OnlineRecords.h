#pragma once
// The plain records the online services and the game exchange: profiles,
// match slots and advertisements, players, stations, matches, chat
// channels, automatch requests and inventory items.
//
// Every record builds its defaults in its constructor (identifiers -1,
// strings and lists empty, other values as given beside them); its reset
// (`Clear`) restores them while keeping the storage the strings and lists
// already own. Copies are deep: strings and lists get storage of their own
// and nested records are copied with their own copy operations. Widths are
// exact, and values this client does not interpret are still kept and
// copied, since the services and the game read them.
//
// Serialised forms (the pattern of StatsRecords.h): JSON is one positional
// array per record, binary the fields back to back, lists with a 16-bit
// count. Writers and binary readers take the full-form flag (clear: [] in
// JSON, nothing in binary, unless a record says otherwise); a JSON null
// keeps the record or field as it is; a read stops at the first field that
// fails, leaving the fields read so far, and list counts are checked
// against the bytes left before a list grows. Each record lists its
// serialised fields below; fields not listed live in memory only. The
// services and the peers agree on these forms byte for byte.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A player's public profile.
//
// Serialised forms: with the full-form flag set, the version, the
// identifier, the alias, the narrow text, the two wide texts, the 64-bit
// and the 32-bit value, then the status; with it clear the status alone.
// In JSON the status is an optional trailing field: it is read only while
// the record's array goes on (ReadStream::AtOptionalEnd), and always
// written. A JSON null in place of the record or of a field keeps what is
// there; a read stops at the first field that fails, the record holding
// the fields read so far.
struct ProfileInfo {
    // The bytes the binary forms take at least.
    static constexpr uint32_t kFullMinBinarySize = 8 + 8 + 4 + 4 + 4 + 4 + 8 + 4 + 4;
    static constexpr uint32_t kShortBinarySize = 4;

    int64_t profileId = -1;
    WideString alias; // the name shown for the player
    NarrowString narrowText;
    WideString wideText;
    WideString secondWideText;
    int64_t value64 = -1;
    int32_t value32 = 0;
    int64_t version = -1; // newer copies replace older ones; carried first
    int32_t status = -1;  // the one field of the short form

    ProfileInfo() { Clear(); }
    // Resets every field but the identifier.
    void Clear();

    bool ReadBinary(BinaryStream::ReadStream& stream, bool full);
    bool WriteBinary(BinaryStream::WriteStream& stream, bool full) const;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
};

// One slot of a match.
//
// Serialised: the occupant's profile id, value64, team, value32, rank
// condition, byteValue, secondValue32, the first, last and middle 16-bit
// values (in that order), boolFlag, state (one byte in binary), blob.
struct SlotInfo {
    int32_t state = 0;    // a slot whose state is 2 takes no rank
    ProfileInfo occupant; // occupied when its identifier is not -1
    int64_t value64 = -1;
    int32_t team = -1;
    int32_t value32 = -1;
    int32_t rankCondition = -1; // -1: the slot takes no rank
    uint8_t byteValue = 0;
    int32_t secondValue32 = -1;
    int16_t firstValue16 = 0; // what HostSlotValue reads
    int16_t value16 = 0;
    uint8_t flag = 0;
    int16_t lastValue16 = 0;
    NetworkArray<uint8_t> blob; // opaque
    bool boolFlag = false;
    int32_t slotIndex = -1; // the slot's position in the party's list
    // Filled and cleared together by the party's slot manager.
    int64_t reservationProfileId = -1;
    int64_t reservationValue = -1;
    int32_t reservationTime = 0;
    int64_t trailingValue64 = -1;
    int32_t trailingValue32 = -1;

    bool IsOccupied() const { return occupant.profileId != -1; }
    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 8 + 8 + 4 + 4 + 4 + 1 + 4 + 2 + 2 + 2 + 1 + 1 + 2;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// A match as the advertisement service publishes it.
//
// Serialised: version, match id, platform lobby id, host profile id,
// connection url, custom data, session type, name, map name, max players,
// options, passworded, kind, slots, state. The three enumerations are one
// byte each in binary (a write fails outside 0 to 255).
struct MatchAdvertisementInfo {
    static constexpr uint32_t kVersion = 12;

    uint32_t version = kVersion;
    int64_t matchId = -1; // the advertisement id, also the match's session id
    int64_t platformLobbyId = -1;
    NetworkArray<uint8_t> customData;
    NarrowString connectionUrl;
    int64_t hostProfileId = -1; // the profile that hosts the match
    WideString name;
    WideString mapName;
    int32_t maxPlayers = 0;
    NarrowString options;
    bool passworded = false;
    int32_t kind = 3; // 0 online, 1 LAN, 2 local
    NetworkArray<SlotInfo> slots;
    int32_t state = 2;       // 1 started, 0 after the host connected
    int32_t sessionType = 2; // 0 game match
    uint8_t listed = 1;      // kept in memory only

    void Reset();
    // The first 16-bit value of the host's slot (the slot whose occupant is
    // the host profile), or 0 when the host is in no slot.
    int16_t HostSlotValue() const;

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 8 + 8 + 8 + 4 + 2 + 1 + 4 + 4 + 4 + 4 + 1 + 1 + 2 + 1;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// A player in a match.
//
// Serialised: the profile (always whole), station id, unsignedValue, the
// three nested values with the bytes (one nested array in JSON), value64,
// value32.
struct PlayerInfo {
    ProfileInfo profile;
    int64_t stationId = -1; // the station the player plays on
    int64_t value64 = -1;
    int32_t value32 = -1;
    uint32_t unsignedValue = 0xFFFFFFFFu;
    // These three and `bytes` travel together as one nested record.
    int32_t nestedValues[3] = {-1, -1, -1};
    NetworkArray<uint8_t> bytes;
    SlotInfo slot;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = ProfileInfo::kFullMinBinarySize + 8 + 4 + 3 * 4 + 2 + 8 + 4;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// One machine taking part in a match.
//
// Binary only: station id, wideText, players, value16.
struct StationInfo {
    int64_t stationId = -1;
    WideString wideText;
    NarrowString narrowText;
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 0;
    NetworkArray<PlayerInfo> players;
    int64_t matchValue = 0; // compared with MatchInfo::changeNumber
    uint16_t value16 = 0;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 8 + 4 + 2 + 2;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// A player's removal from a match.
//
// Binary only: narrowText, value64, the profile (always whole), enumeration
// (one byte), value32, secondNarrowText.
struct RemovePlayerInfo {
    NarrowString narrowText;
    int64_t value64 = -1;
    uint8_t byteValue = 0;
    ProfileInfo profile;
    int32_t enumeration = 0;
    int32_t value32 = 0;
    NarrowString secondNarrowText;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 8 + ProfileInfo::kFullMinBinarySize + 1 + 4 + 4;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// The current match; no match is current while the advertisement's match
// id is -1.
//
// Binary only: advertisement, stations, change number, arbitrated, match
// type, visible, removed players.
struct MatchInfo {
    MatchAdvertisementInfo advertisement;
    NetworkArray<StationInfo> stations;
    WideString password;          // kept in memory only
    int32_t changeNumber = 1;     // what every station's matchValue is compared with
    bool arbitrated = false;      // a ranked match
    int64_t automatchPollId = -1; // kept in memory only
    int32_t matchType = -1;
    bool visible = false;
    NetworkArray<RemovePlayerInfo> removedPlayers;

    void Reset();

    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// A chat channel as the chat service lists it.
//
// Serialised: channel id, name, value32, narrowText, unsignedValue.
struct ChatChannel {
    int32_t channelId = -1;
    WideString name;
    uint8_t joined = 0; // set for channels the player is in
    uint8_t secondFlag = 0;
    uint32_t unsignedValue = 0;
    int32_t value32 = -1;
    int32_t secondValue32 = 0;
    NarrowString narrowText;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 4 + 4 + 4 + 4;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

struct AutomatchRaceInfo {
    int64_t profileId = -1;
    int32_t raceId = -1;

    void Clear() { *this = AutomatchRaceInfo(); }
};

// Serialised: race id, count.
struct AutomatchStatsByRace {
    int32_t raceId = -1;
    uint32_t count = 0;

    void Clear() { *this = AutomatchStatsByRace(); }

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 4;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

struct AutomatchRequestInfo {
    int32_t matchType = -1;
    int32_t factionId = -1;
    NetworkArray<AutomatchRaceInfo> raceInfos;
    NetworkArray<WideString> vetoMaps; // maps the party does not want
    NarrowString options;

    void Clear();
};

// Serialised: search id, match type, party count, matched count, the
// statistics by race; not the request, which the client fills in.
struct AutomatchSearchInfo {
    AutomatchRequestInfo request;
    int64_t searchId = -1;
    int32_t matchType = -1;
    uint32_t partyCount = 0;
    uint32_t matchedCount = 0;
    NetworkArray<AutomatchStatsByRace> statsByRace;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 8 + 4 + 4 + 4 + 2;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// One entry of the automatch map list.
//
// Serialised: map id, name, the two unsigned values, value32.
struct AutomatchMap {
    int32_t mapId = -1;
    WideString name;
    uint32_t firstUnsigned = 0;
    uint32_t secondUnsigned = 0;
    int32_t value32 = -1;

    AutomatchMap() = default;
    AutomatchMap(const AutomatchMap&) = default;
    AutomatchMap& operator=(const AutomatchMap&) = default;
    ~AutomatchMap() { Clear(); }
    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 4 + 4 + 4 + 4;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// Lists of automatch maps: a nested JSON array of map arrays, or a 16-bit
// count and the maps' binary forms.
bool ReadAutomatchMapArray(JsonStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps, bool full);
bool WriteAutomatchMapArray(bool full, JsonStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps);
bool ReadAutomatchMapArray(bool full, BinaryStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps);
bool WriteAutomatchMapArray(bool full, BinaryStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps);

// The item service's inventory data.
//
// Serialised: definition id, the two wide texts, narrowText, boolFlag, the
// two 32-bit values, values.
struct ItemDefinition {
    int32_t definitionId = -1;
    WideString wideText;
    WideString secondWideText;
    NarrowString narrowText;
    bool boolFlag = false;
    int32_t value32 = -1;
    int32_t secondValue32 = -1;
    NetworkArray<int32_t> values;

    void Clear();

    // The bytes the full binary form takes at least.
    static constexpr uint32_t kMinBinarySize = 4 + 4 + 4 + 4 + 1 + 4 + 4 + 2;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// The known durability types of an item; others read as -1.
inline constexpr EnumerationRange kItemInstanceDurabilityTypeRange{"ItemInstance::DurabilityType", -1, 2, -1};

struct ItemInstance {
    enum DurabilityType : int32_t { DT_None = -1 };

    ItemDefinition definition; // the serialised form carries only its identifier
    int64_t firstValue64 = -1;
    int64_t secondValue64 = -1;
    int64_t thirdValue64 = -1;
    int64_t zeroValue64 = 0;
    int32_t durabilityType = DT_None;
    NarrowString narrowText;
    int64_t fourthValue64 = -1;
    int32_t value32 = -1;
    int64_t fifthValue64 = -1;
    bool firstFlag = false;
    bool secondFlag = false;
    bool thirdFlag = false;
    int64_t lastValue64 = -1;

    // Clears the definition part too.
    void Clear();

    // The full form: the instance id, the version, the definition's id,
    // the owner, a value, the durability type (one byte in binary), the
    // text, a value, the location id, the trade id, the three flags and a
    // last value. The short form carries the location id alone.
    static constexpr uint32_t kMinBinarySize = 8 + 8 + 4 + 8 + 8 + 1 + 4 + 8 + 4 + 8 + 1 + 1 + 1 + 8;
    static constexpr uint32_t kShortBinarySize = 4;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

struct ItemsByProfileIDPair {
    int64_t profileId = -1; // 64 bits, as every profile ID
    NetworkArray<ItemInstance> items;

    ItemsByProfileIDPair() = default;
    ItemsByProfileIDPair(const ItemsByProfileIDPair&) = default;
    ItemsByProfileIDPair& operator=(const ItemsByProfileIDPair&) = default;
    ~ItemsByProfileIDPair() { Clear(); }
    void Clear();

    // The profile id, then the items with the pair's flag.
    static constexpr uint32_t kMinBinarySize = 8 + 2;
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

// Lists of item pairs. Readers empty the list first; every element starts
// as a fresh pair (identifier -1, no items).
bool ReadItemsByProfileIDPairArray(JsonStream::ReadStream& stream, NetworkArray<ItemsByProfileIDPair>& pairs,
                                   bool full);
bool WriteItemsByProfileIDPairArray(bool full, JsonStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs);
bool ReadItemsByProfileIDPairArray(bool full, BinaryStream::ReadStream& stream,
                                   NetworkArray<ItemsByProfileIDPair>& pairs);
bool WriteItemsByProfileIDPairArray(bool full, BinaryStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs);

struct IdWStringPair {
    int32_t id = -1;
    WideString text;

    void Clear();
};

// The known results of an automatch poll; others read as 1.
inline constexpr EnumerationRange kAutomatchPollEventResultRange{"AutomatchPollEvent::Result", -1, 7, 1};

// The reply to an automatch poll (category 9, code 0).
class AutomatchPollEvent : public AutomatchEvent {
public:
    AutomatchPollEvent() : AutomatchEvent(0) {}
    explicit AutomatchPollEvent(int32_t code) : AutomatchEvent(code) {}

    struct Info : ResultInfo {
        Info() { Reset(); }
        // The base values and everything after the result; the result only
        // changes when a reply is read.
        void Reset() override;

        int32_t result = -1;
        int64_t automatchPollId = -1;
        NetworkArray<AutomatchSearchInfo> searchInfos; // one per request, in request order
        uint32_t elapsedMS = 0;                        // kept in memory only
        // The IDs are read whole: a profile, match or search ID above 2^31
        // stays itself rather than wrapping into another player's.
        int64_t hostProfileId = -1; // -1: no host named yet
        int64_t matchId = -1;
        WideString mapName;
        int32_t slotTeam = -1;
        int32_t slotSetting2 = -1;
        int32_t slotSetting3 = -1;
        int64_t matchedSearchId = -1;
        WideString hostURL;
        int32_t teamCount = 0;
        int32_t teamSize = 0;
        NetworkArray<int64_t> automatchPolls;

        // The poll reply: the result (range-checked), the poll id, the
        // searches (full form), then the fields after the in-memory value,
        // in order. A null reply or field keeps what is there.
        bool ReadJson(JsonStream::ReadStream& stream);
    } info;
};

// The connection record of one station of a match, as a match-start
// notification carries it: an ID and a list of values the game reads.
struct ConnectionInfo {
    void Clear()
    {
        id = -1;
        values.Clear();
    }
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t id = -1;
    NetworkArray<int64_t> values;
};

} // namespace Corvex
