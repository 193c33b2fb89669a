// The party's match messages (channel 253) as any station of a session may
// send them: every kind's reader. Whatever a reader accepts must write
// again to a body of the same length that the same reader accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/MatchMessages.h"

namespace {

using Corvex::MatchMessage;

// Record appears in no parameter, so each call names it, while Read (a pointer to a reader of
// MatchMessage) and Write (a callable) are deduced. Only the body's length and its second reading
// are checked: a body whose bytes change in the rewrite passes if the count stays equal.
template <typename Record, typename Read, typename Write>
void RoundTrip(const MatchMessage& received, Read read, Write write)
{
    // A plain Record such as uint16_t starts with no set value, so it is used only once the reader
    // has returned true.
    Record record;
    if (!(received.*read)(record)) return;
    MatchMessage again;
    Record reread;
    // The order matters: the count and the second read mean something only after a write that
    // succeeded.
    if (!write(again, record) || again.data.Count() != received.data.Count() || !(again.*read)(reread)) std::abort();
}

} // namespace

// No kind is picked from the input: the same bytes go to each reader in turn, and a refusal ends
// only that reader's check. A new kind needs its own RoundTrip call here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once per process, on the first input; the comma expression gives
    // the void call a value to store.
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    // The shift binds before the comparison, so 1048576 bytes still pass and 1048577 do not; the
    // cast to uint32_t below therefore loses nothing.
    if (size > 1 << 20) return 0;
    const MatchMessage received(data, static_cast<uint32_t>(size));

    RoundTrip<Corvex::MatchInfo>(received, &MatchMessage::ReadMatchInfo,
                                 [](MatchMessage& m, const Corvex::MatchInfo& r) { return m.WriteMatchInfo(r); });
    RoundTrip<Corvex::SessionChatLine>(
        received, &MatchMessage::ReadChat,
        [](MatchMessage& m, const Corvex::SessionChatLine& r) { return m.WriteChat(r); });
    RoundTrip<Corvex::PlayerReadyRequest>(
        received, &MatchMessage::ReadReadyRequest,
        [](MatchMessage& m, const Corvex::PlayerReadyRequest& r) { return m.WriteReadyRequest(r.profileID, r.ready); });
    RoundTrip<Corvex::PlayerSlotRequest>(received, &MatchMessage::ReadSlotRequest,
                                         [](MatchMessage& m, const Corvex::PlayerSlotRequest& r) {
                                             // This writer takes separate values, not the record,
                                             // so a field added to the request must be passed here
                                             // as well.
                                             return m.WriteSlotRequest(r.profileID, r.slotIndex, r.settings);
                                         });
    RoundTrip<Corvex::SwapSlotRequest>(
        received, &MatchMessage::ReadSwapRequest,
        [](MatchMessage& m, const Corvex::SwapSlotRequest& r) { return m.WriteSwapRequest(r); });
    RoundTrip<Corvex::MatchInfoAck>(received, &MatchMessage::ReadMatchInfoAck,
                                    [](MatchMessage& m, const Corvex::MatchInfoAck& r) {
                                        return m.WriteMatchInfoAck(r.stationID, r.changeNumber);
                                    });
    RoundTrip<Corvex::SwapSlotAnswer>(received, &MatchMessage::ReadSwapAnswer,
                                      [](MatchMessage& m, const Corvex::SwapSlotAnswer& r) {
                                          return m.WriteSwapAnswer(r.requestID, r.answer, r.settings);
                                      });
    RoundTrip<Corvex::PartySwapSlotReplyEvent::Info>(
        received, &MatchMessage::ReadSwapReply,
        [](MatchMessage& m, const Corvex::PartySwapSlotReplyEvent::Info& r) { return m.WriteSwapReply(r); });
    // The record is the bare number, with no struct around it.
    RoundTrip<uint16_t>(received, &MatchMessage::ReadPing,
                        [](MatchMessage& m, const uint16_t& r) { return m.WritePing(r); });
    RoundTrip<Corvex::JoinCommand>(received, &MatchMessage::ReadJoinCommand,
                                   [](MatchMessage& m, const Corvex::JoinCommand& r) { return m.WriteJoinCommand(r); });
    RoundTrip<Corvex::JoinCommandReply>(received, &MatchMessage::ReadJoinReply,
                                        [](MatchMessage& m, const Corvex::JoinCommandReply& r) {
                                            return m.WriteJoinReply(r.advertisementID, r.result);
                                        });
    return 0;
}
