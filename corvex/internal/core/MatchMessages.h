#pragma once
// Corvex::MatchMessage: the messages the stations of a party session send
// each other on message channel 253. Byte 0 of the body is the kind
// (MatchMessageType), the payload follows in the binary forms of
// BinaryStream.h and OnlineRecords.h (little-endian, 16-bit array counts):
//
//   0  match info          MatchInfo
//   1  chat                Int64 sender profile, UInt8 chat kind, WString
//   2  ready request       Int64 profile, Bool ready
//   3  slot request        Int64 profile, Int32 slot (-1 keep), SlotSettings
//   4  swap request        SwapSlotRequest (below)
//   5  match-info ack      Int64 station, UInt32 change number
//   6  swap answer (host)  UInt32 request, UInt8 answer, SlotSettings
//   7  swap reply (player) Int32 request, UInt8 answer, SwapSlotRequest,
//                          SlotSettings
//   8  ping to host        UInt16 milliseconds
//   9  update host         String (nobody sends it; never read)
//  10  join command        JoinCommand (below)
//  11  join command reply  Int64 advertisement, UInt8 result
//
// SlotSettings: Int32 team, Int32 second setting, Int32 race, then the
// settings bytes (UInt16 count). SwapSlotRequest: Int32 request, UInt32
// source slot, source profile (full), the source's SlotSettings, UInt32
// target slot, target profile (full).
//
// Every body comes from another machine, so the readers are strict: each
// checks the kind byte, bounds every count and length by the bytes left
// (BinaryStream's rules), and accepts a body only when its fields end
// exactly where the body ends. A reader writes its out-parameter only when
// it accepts. A writer replaces the body; when a value does not fit its
// encoding it returns false and leaves the kind byte alone, a body every
// reader refuses.
#include <cstdint>

#include "corvex/internal/core/NetworkMessage.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

enum MatchMessageType : uint8_t {
    MMT_MatchInfo_To_Player = 0,
    MMT_ChatMessage = 1,
    MMT_PlayerReadyRequest_To_Host = 2,
    MMT_PlayerSlotRequest_To_Host = 3,
    MMT_PlayerSwapSlotRequest_To_Player = 4,
    MMT_MatchInfoAck_To_Host = 5,
    MMT_PlayerSwapSlotReply_To_Host = 6,
    MMT_PlayerSwapSlotReply_To_Player = 7,
    MMT_PingToHost_To_Host = 8,
    MMT_UpdateHostRequest_To_Player = 9,
    MMT_JoinCommandRequest_To_Player = 10,
    MMT_JoinCommandReply_To_Host = 11,
    MMT_Count = 12,
};

// The kinds only the host may send ({0, 4, 7, 9, 10}) and those only the
// host may receive ({2, 3, 5, 6, 8, 11}); chat is in neither.
bool IsFromHostKind(int32_t kind);
bool IsToHostKind(int32_t kind);

// What the party host tells a member to do about a match (kind 10).
struct JoinCommand {
    enum Type : int32_t {
        kJoin = 0,          // join this match
        kHostFailed = 1,    // the party host's join or host failed
        kHostSucceeded = 2, // it succeeded
        kNone = 3,          // a reset record
    };
    int32_t type = kNone;
    WideString password;
    MatchAdvertisementInfo advertisement;
    SlotReservationInfo reservation;

    void Reset();
    // The advertisement must be of version 12.
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;
};

// A chat line of the session (kind 1). The sender's profile ID is what the
// sending station claims; the receiver trusts the session, not this field.
struct SessionChatLine {
    int64_t senderProfileID = -1;
    uint8_t chatKind = 255; // passed through; 255 when not set
    WideString text;
};

struct PlayerReadyRequest {
    int64_t profileID = -1;
    bool ready = false;
};

struct PlayerSlotRequest {
    int64_t profileID = -1;
    int32_t slotIndex = -1; // -1 keeps the current slot
    SlotSettings settings;
};

struct MatchInfoAck {
    int64_t stationID = -1;
    uint32_t changeNumber = 0;
};

// The asked station's answer to a swap, sent to the host (kind 6).
struct SwapSlotAnswer {
    static constexpr uint8_t kAccepted = 1;
    uint32_t requestID = 0;
    uint8_t answer = 0; // 1 accepted, anything else refused
    SlotSettings settings;
};

struct JoinCommandReply {
    int64_t advertisementID = -1;
    uint8_t result = 0; // 0 success
};

// The binary forms shared by several kinds.
bool ReadSlotSettings(BinaryStream::ReadStream& stream, SlotSettings& settings);
bool WriteSlotSettings(BinaryStream::WriteStream& stream, const SlotSettings& settings);
bool ReadSwapSlotRequest(BinaryStream::ReadStream& stream, SwapSlotRequest& request);
bool WriteSwapSlotRequest(BinaryStream::WriteStream& stream, const SwapSlotRequest& request);

class MatchMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 253;

    MatchMessage() = default;
    // Copies the bytes of a received body.
    MatchMessage(const uint8_t* bytes, uint32_t length) { data.Assign(bytes, bytes + length); }
    uint8_t GetChannel() const override { return kChannel; }

    // The kind byte, or -1 for an empty body.
    int32_t GetKind() const { return data.IsEmpty() ? -1 : data[0]; }

    bool WriteMatchInfo(const MatchInfo& match);
    bool WriteChat(const SessionChatLine& line);
    bool WriteReadyRequest(int64_t profileID, bool ready);
    bool WriteSlotRequest(int64_t profileID, int32_t slotIndex, const SlotSettings& settings);
    bool WriteSwapRequest(const SwapSlotRequest& request);
    bool WriteMatchInfoAck(int64_t stationID, uint32_t changeNumber);
    bool WriteSwapAnswer(uint32_t requestID, uint8_t answer, const SlotSettings& settings);
    // The reply's answer must fit a byte.
    bool WriteSwapReply(const PartySwapSlotReplyEvent::Info& reply);
    bool WritePing(uint16_t pingMS);
    bool WriteJoinCommand(const JoinCommand& command);
    // The result must fit a byte.
    bool WriteJoinReply(int64_t advertisementID, int32_t joinResult);

    bool ReadMatchInfo(MatchInfo& match) const;
    bool ReadChat(SessionChatLine& line) const;
    bool ReadReadyRequest(PlayerReadyRequest& request) const;
    bool ReadSlotRequest(PlayerSlotRequest& request) const;
    // Fills the request's slots, profiles and settings; its session ID is
    // left as it was.
    bool ReadSwapRequest(SwapSlotRequest& request) const;
    bool ReadMatchInfoAck(MatchInfoAck& ack) const;
    bool ReadSwapAnswer(SwapSlotAnswer& answer) const;
    // Fills the request ID, the answer, the request and the answer's
    // settings; result and session ID are left as they were.
    bool ReadSwapReply(PartySwapSlotReplyEvent::Info& reply) const;
    bool ReadPing(uint16_t& pingMS) const;
    bool ReadJoinCommand(JoinCommand& command) const;
    bool ReadJoinReply(JoinCommandReply& reply) const;
};

} // namespace Corvex
