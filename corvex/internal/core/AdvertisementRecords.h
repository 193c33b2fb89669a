#pragma once
// The advertisement records as the online service sends them inside its
// replies and notifications, read positionally (ReplyRecords.h): a null
// record or element keeps its defaults; a missing element, a 32-bit value
// beyond the signed 32-bit range, a flag other than 0 or 1 or an over-long
// string fails the read. Elements a record carries past its own (a newer
// service's additions) are skipped, so the records after it stay in step.
//
// Also the two small records the find requests carry: the local build's
// version and checksums, and the players a find is made for.
#include <cstdint>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// The local build's identity; every find, join, host and observe request
// carries a copy taken when the request is built, so that the service only
// pairs compatible clients. A new or reset record holds "INVALID" texts and
// zero numbers until the game sets its own.
struct VersionAndDataChecksums {
    NarrowString modName{"INVALID"};
    NarrowString modVersion{"INVALID"};
    NarrowString modDLLFile{"INVALID"};
    uint32_t dataChecksum = 0;
    uint32_t appBinaryChecksum = 0;
    uint32_t modDLLChecksum = 0;
    bool cheatsEnabled = false;

    void Reset() { *this = VersionAndDataChecksums(); }
};

// One player of the local party, the filter of a find request.
struct AdvertisementPlayer {
    int64_t profileId = -1;
    int64_t statGroupId = -1;
    int32_t raceId = -1;
    int32_t value = -1;
};

// One player of an advertised match: [first ID, profile ID, member value,
// statistics group ID, value, value]. The 64-bit IDs travel unsigned; they
// are kept signed, so that the -1 the server sends for none stays -1.
struct WWMatchMember {
    int64_t firstId = -1;
    int64_t profileId = -1;
    int32_t memberValue = -1;
    int64_t statGroupId = -1;
    int32_t value1 = -1;
    int32_t value2 = -1;

    bool ReadJson(JsonStream::ReadStream& stream);
    bool WriteJson(JsonStream::WriteStream& stream) const;
};

// One rating record of a find reply, handed on unchanged.
struct PlayerRatingInfo {
    int64_t id1 = -1;
    int64_t id2 = -1;
    int32_t value1 = -1;
    int32_t value2 = -1;

    bool ReadJson(JsonStream::ReadStream& stream);
    bool WriteJson(JsonStream::WriteStream& stream) const;
};

// The server's advertisement record; AdvertisementFromWW turns it into the
// client's own.
struct WWAdvertisement {
    int64_t advertisementId = 0;
    int64_t platformLobbyId = 0;
    int64_t thirdId = -1;
    int64_t hostProfileId = -1;
    WideString text;
    int32_t state = 0;
    WideString name;
    bool listed = false;
    WideString mapName;
    WideString options;
    bool passworded = false;
    int32_t maxPlayers = 0;
    int32_t count = 0;
    WideString slotText;
    bool flag1 = false;
    int32_t value = 0;
    bool flag2 = false;
    NetworkArray<WWMatchMember> members;

    bool ReadJson(JsonStream::ReadStream& stream);
    // The service's side, element for element as the reader takes them.
    bool WriteJson(JsonStream::WriteStream& stream) const;
};

// The arrays: "[" or "{" must open them; the target is emptied first and
// keeps the elements read before a failure.
bool ReadWWMatchMemberArray(JsonStream::ReadStream& stream, NetworkArray<WWMatchMember>& members);
bool ReadPlayerRatingInfoArray(JsonStream::ReadStream& stream, NetworkArray<PlayerRatingInfo>& ratings);
bool ReadWWAdvertisementArray(JsonStream::ReadStream& stream, NetworkArray<WWAdvertisement>& advertisements);
// Each a nested array of the records.
bool WritePlayerRatingInfoArray(JsonStream::WriteStream& stream, const NetworkArray<PlayerRatingInfo>& ratings);
bool WriteWWAdvertisementArray(JsonStream::WriteStream& stream, const NetworkArray<WWAdvertisement>& advertisements);

// Fills a freshly reset `target` from `source`: IDs, texts, flags and
// counts; kind online, session type 0; each member's statistics group ID
// and member value go to the first slot whose occupant is the member's
// profile. The slot array itself is left as the caller rebuilt it from
// `source.slotText` (the slot text belongs to the slot manager).
void AdvertisementFromWW(MatchAdvertisementInfo& target, const WWAdvertisement& source);

} // namespace Corvex
