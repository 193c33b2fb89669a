// The records of the clan, achievement, news, account, chat, trade and
// leaderboard services as the online service sends them, in JSON and in the
// binary form. Whatever the readers accept they must accept without reading
// past the end or leaving a scope open, and what they accepted must write
// as a form that reads back, and settle after one more write.
//
// The replies' result records (kinds 20 to 26 and 30) are only read: a reply the
// reader takes must leave its result inside the enumeration's known values.
//
// Input: one selector byte, then the text or bytes. The selector's bits 0
// to 3 and 6 pick the record kind, bit 4 is the full-form flag, bit 5 picks
// the binary form (for the kinds that have one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementObserveEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AchievementEvents.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/TradeRecords.h"

namespace {

using namespace Corvex;

// A JSON read that must leave the stream sound.
template <typename T, typename Read>
bool ReadJsonText(const char* text, uint32_t length, T& record, Read&& read)
{
    // The template takes the reader as a callable, so member readers, free functions and list
    // readers can share the checks below. The stream lives for this one call; calling again on the
    // same text starts from the beginning with nothing carried over.
    JsonStream::ReadStream stream(text, length, true);
    const bool ok = read(stream, record);
    // Checked before the verdict is returned, so a text the reader refuses is held to it as well:
    // a reader that gives up halfway through an object must still have closed its scopes.
    if (stream.GetScopeDepth() != 0 || stream.GetPosition() > stream.GetSize()) std::abort();
    return ok;
}

// Read, then write and read back twice: the written text must read back,
// and the second and third writes must agree. (The first write may differ:
// an enumeration that holds -1 is written as 255, which reads back as the
// enumeration's fallback.)
template <typename T, typename Read, typename Write>
void JsonTrip(const char* text, uint32_t length, Read&& read, Write&& write)
{
    T record;
    // Refusing the input is a normal end of the trip. From here on the texts come from the writer
    // itself, so a later refusal by the reader aborts.
    if (!ReadJsonText(text, length, record, read)) return;
    JsonStream::WriteStream first;
    // A writer may decline a record it was given, and the trip then ends without a verdict. The
    // same holds for the second write, but not for the last one, where a failure aborts.
    if (!write(first, record)) return;
    T again;
    if (!ReadJsonText(first.GetData(), first.GetSize(), again, read)) std::abort();
    // Traced for a field that holds -1: "first" carries 255, "again" holds the fallback, "second"
    // writes that fallback, "third" reads it back, and "last" must repeat "second" byte for byte.
    // Comparing "first" with "second" would abort on such a record.
    JsonStream::WriteStream second;
    if (!write(second, again)) return;
    T third;
    if (!ReadJsonText(second.GetData(), second.GetSize(), third, read)) std::abort();
    JsonStream::WriteStream last;
    // The order of the conditions matters: the sizes are compared before memcmp runs, so it never
    // reads past the shorter of the two texts.
    if (!write(last, third) || last.GetSize() != second.GetSize() ||
        std::memcmp(last.GetData(), second.GetData(), second.GetSize()) != 0) {
        std::abort();
    }
}

// The binary counterpart of JsonTrip, and a stricter one: the first write is already compared with
// the second, so a record has no spare round in which to settle. A field that changes between
// being read and being written again aborts here.
template <typename T, typename Read, typename Write>
void BinaryTrip(const char* bytes, uint32_t length, Read&& read, Write&& write)
{
    // The binary reader is built on a NetworkArray rather than on a pointer and a length, so the
    // input goes into one first. If Assign fails, the trip ends without a verdict.
    NetworkArray<char> buffer;
    if (!buffer.Assign(bytes, bytes + length)) return;
    BinaryStream::ReadStream stream(buffer);
    T record;
    const bool ok = read(stream, record);
    // Comes before the test of "ok", so that a refused input is checked for overrun too. Stopping
    // short of the end is allowed here: a record of 12 bytes followed by 5 more passes with the
    // position at 12.
    if (stream.GetPosition() > length) std::abort();
    if (!ok) return;
    BinaryStream::WriteStream first;
    if (!write(first, record)) return;
    NetworkArray<char> written;
    // A record may write nothing at all. Assign is then skipped, "written" stays as constructed,
    // and the reader below has to accept the empty form.
    if (first.GetSize() > 0 && !written.Assign(first.GetData(), first.GetData() + first.GetSize())) return;
    BinaryStream::ReadStream again(written);
    T reread;
    // Unlike the first read, this one must use up exactly what was written. Bytes left over would
    // mean that reader and writer disagree about the layout, even if the record itself was
    // accepted.
    if (!read(again, reread) || again.GetPosition() != written.Count()) std::abort();
    BinaryStream::WriteStream second;
    // With both sizes 0 the memcmp is skipped, since the data pointers of empty streams may be
    // null and memcmp must not be given null even for a length of 0.
    if (!write(second, reread) || second.GetSize() != first.GetSize() ||
        (first.GetSize() > 0 && std::memcmp(first.GetData(), second.GetData(), first.GetSize()) != 0)) {
        std::abort();
    }
}

// A record with the four flagged operations.
template <typename T>
void Record(const char* data, uint32_t length, bool full, bool binary)
{
    // One "full" flag goes to both the reader and the writer of a trip; with different values the
    // second read would meet a form it was not told to expect. Mind the argument order: ReadJson
    // takes the stream first, while ReadBinary, WriteBinary and WriteJson take the flag first.
    if (binary) {
        BinaryTrip<T>(
            data, length, [&](BinaryStream::ReadStream& in, T& record) { return record.ReadBinary(full, in); },
            [&](BinaryStream::WriteStream& out, const T& record) { return record.WriteBinary(full, out); });
    } else {
        JsonTrip<T>(
            data, length, [&](JsonStream::ReadStream& in, T& record) { return record.ReadJson(in, full); },
            [&](JsonStream::WriteStream& out, const T& record) { return record.WriteJson(full, out); });
    }
}

// A list of records in JSON (every kind has one).
template <typename T>
void JsonList(const char* data, uint32_t length, bool full)
{
    // The whole list is the record of the trip, so the comparison covers the brackets, separators
    // and number of elements as well as each element's own text.
    JsonTrip<NetworkArray<T>>(
        data, length,
        [&](JsonStream::ReadStream& in, NetworkArray<T>& list) { return RecordForms::ReadListJson(in, list, full); },
        [&](JsonStream::WriteStream& out, const NetworkArray<T>& list) {
            return RecordForms::WriteListJson(full, out, list);
        });
}

// A record whose binary operations take no flag (always the full form).
template <typename T>
void FlaglessBinary(const char* data, uint32_t length)
{
    // The lambdas capture nothing because there is no flag to hand on. For the kinds that come
    // through here in binary, bit 4 of the selector therefore changes nothing.
    BinaryTrip<T>(
        data, length, [](BinaryStream::ReadStream& in, T& record) { return record.ReadBinary(in); },
        [](BinaryStream::WriteStream& out, const T& record) { return record.WriteBinary(out); });
}

// Round trip of the text form of UserStats, which goes through strings instead of a stream. What
// ToString gives must be accepted by FromString; the test is acceptance, and the two records are
// not compared.
void UserStatsText(const char* data, uint32_t length)
{
    UserStats user;
    NarrowString text;
    text.Assign(data, length);
    if (!user.FromString(text)) return;
    NarrowString again;
    if (user.ToString(again)) {
        UserStats reread;
        if (!reread.FromString(again)) std::abort();
    }
}

// A reply's result record: read only; a taken reply keeps its result in
// range (-1, the reset value, is in every range).
template <typename Info>
void Reply(const char* text, uint32_t length, const EnumerationRange& range)
{
    Info info;
    const bool ok =
        ReadJsonText(text, length, info, [](JsonStream::ReadStream& in, Info& record) { return record.ReadJson(in); });
    // The range counts for accepted replies, since a refused one may have stopped before or after
    // setting its result. Both ends are inclusive, so a result equal to "lowest" or "highest"
    // passes.
    if (ok && (info.result < range.lowest || info.result > range.highest)) std::abort();
}

// For replies without a single result to hold against a range. The verdict of the read is dropped,
// which leaves the scope and position checks in ReadJsonText as the test.
template <typename T>
void PlainReply(const char* text, uint32_t length)
{
    T reply;
    ReadJsonText(text, length, reply, [](JsonStream::ReadStream& in, T& record) { return record.ReadJson(in); });
}

// Hands the same text to every reader of the group. Each read has its own stream and record, so a
// refusal by one has no effect on the next, and one input can exercise all of them.
void AccountReplies(const char* text, uint32_t length)
{
    Reply<AccountSelectProfileEvent::Info>(text, length, kAccountSelectProfileEventResultRange);
    Reply<AccountSetAccountMetadataEvent::Info>(text, length, kAccountSetAccountMetadataEventResultRange);
    Reply<AccountSetProfileMetadataEvent::Info>(text, length, kAccountSetProfileMetadataEventResultRange);
    Reply<TelemetrySetDataEvent::Info>(text, length, kTelemetrySetDataEventResultRange);
    // Read by a free function instead of a member ReadJson(in), so it does not fit the lambda
    // inside Reply and is passed to ReadJsonText directly.
    AccountLogoutEvent::Info logout;
    ReadJsonText(text, length, logout,
                 [](JsonStream::ReadStream& in, AccountLogoutEvent::Info& info) { return ReadJson(in, info); });
    // The lookup reply fills two targets, a result and a list, but ReadJsonText passes just one
    // record along. The lambda captures the result by reference to supply the second.
    int32_t result = -1;
    NetworkArray<ProfileInfo> profiles;
    ReadJsonText(text, length, profiles, [&](JsonStream::ReadStream& in, NetworkArray<ProfileInfo>& list) {
        return ReadProfileLookupReply(in, result, list);
    });
}

// Each event is paired by hand with the range of its own result. All ranges are passed as the same
// type, so a constant of another event would compile and quietly check the wrong bounds; keep the
// two names of a line in step when adding one.
void AccountManagementReplies(const char* text, uint32_t length)
{
    Reply<AccountManagementCreateAccountEvent::Info>(text, length, kAccountManagementCreateAccountEventResultRange);
    Reply<AccountManagementLinkAccountEvent::Info>(text, length, kAccountManagementLinkAccountEventResultRange);
    Reply<AccountManagementGetTermsAndConditionsEvent::Info>(text, length,
                                                             kAccountManagementGetTermsAndConditionsEventResultRange);
    Reply<AccountManagementCreateProfileEvent::Info>(text, length, kAccountManagementCreateProfileEventResultRange);
    Reply<AccountManagementRenameProfileEvent::Info>(text, length, kAccountManagementRenameProfileEventResultRange);
    Reply<AccountManagementGetAccountDetailsEvent::Info>(text, length,
                                                         kAccountManagementGetAccountDetailsEventResultRange);
    Reply<AccountManagementDeleteProfileEvent::Info>(text, length, kAccountManagementDeleteProfileEventResultRange);
    Reply<AccountManagementResendEmailValidationEvent::Info>(text, length,
                                                             kAccountManagementResendEmailValidationEventResultRange);
    Reply<AccountManagementIsProfileAvailableEvent::Info>(text, length,
                                                          kAccountManagementIsProfileAvailableEventResultRange);
    Reply<AccountManagementChangePasswordEvent::Info>(text, length, kAccountManagementChangePasswordEventResultRange);
    Reply<AccountManagementSetAccountDetailsEvent::Info>(text, length,
                                                         kAccountManagementSetAccountDetailsEventResultRange);
    Reply<AccountManagementSyncAppIDsEvent::Info>(text, length, kAccountManagementSyncAppIDsEventResultRange);
    Reply<AccountManagementRequestPasswordResetEvent::Info>(text, length,
                                                            kAccountManagementRequestPasswordResetEventResultRange);
}

// The reply that brings the offline messages themselves is not in this group; it has a kind of its
// own, 23.
void ChatReplies(const char* text, uint32_t length)
{
    Reply<ChatGetChatChannelsEvent::Info>(text, length, kChatGetChatChannelsEventResultRange);
    Reply<ChatJoinChannelEvent::Info>(text, length, kChatJoinChannelEventResultRange);
    Reply<ChatSendOfflineMessageEvent::Info>(text, length, kChatSendOfflineMessageEventResultRange);
    Reply<ChatSendWhisperEvent::Info>(text, length, kChatSendWhisperEventResultRange);
}

void ClanAndRelationshipReplies(const char* text, uint32_t length)
{
    Reply<ClanCreateEvent::Info>(text, length, kClanCreateEventResultRange);
    Reply<ClanAcceptOfferEvent::Info>(text, length, kClanAcceptOfferEventResultRange);
    Reply<ClanKickMemberEvent::Info>(text, length, kClanKickMemberEventResultRange);
    Reply<AddFriendEvent::Info>(text, length, kAddFriendEventResultRange);
    Reply<SetPresenceEvent::Info>(text, length, kSetPresenceEventResultRange);
    Reply<AcceptFriendEvent::Info>(text, length, kAcceptFriendEventResultRange);
    Reply<GetRelationshipEvent::Info>(text, length, kGetRelationshipEventResultRange);
}

void NewsAutomatchAndAchievementReplies(const char* text, uint32_t length)
{
    Reply<NewsGetTipsEvent::Info>(text, length, kNewsGetTipsEventResultRange);
    Reply<NewsGetNewsEvent::Info>(text, length, kNewsGetNewsEventResultRange);
    Reply<NewsGetOnlineStatsEvent::Info>(text, length, kNewsGetOnlineStatsEventResultRange);
    Reply<AutomatchGetMapsEvent::Info>(text, length, kAutomatchGetMapsEventResultRange);
    Reply<AutomatchStopPollingEvent::Info>(text, length, kAutomatchStopPollingEventResultRange);
    Reply<AchievementGrantedEvent::Info>(text, length, kAchievementGrantedEventResultRange);
    // Has no result range to be checked against here, hence PlainReply among the Reply calls.
    PlainReply<GetAchievementsReply>(text, length);
}

void ItemAndAdvertisementReplies(const char* text, uint32_t length)
{
    Reply<RechargeItemEvent::Info>(text, length, kRechargeItemEventResultRange);
    Reply<SaveOfflineItemsEventInternal::Info>(text, length, kSaveOfflineItemsEventInternalResultRange);
    Reply<GetItemCategoriesEvent::Info>(text, length, kGetItemCategoriesEventResultRange);
    Reply<AdvertisementUpdateStateEvent::Info>(text, length, kAdvertisementUpdateStateEventResultRange);
    PlainReply<WWCallOutput_MoveItems>(text, length);
    // This reply carries one result per request instead of a single "result" member, so Reply
    // cannot check it and the range test is written out below.
    WWCallOutput_MoveCharges charges;
    ReadJsonText(text, length, charges,
                 [](JsonStream::ReadStream& in, WWCallOutput_MoveCharges& output) { return output.ReadJson(in); });
    // Runs whether or not the text was accepted, because the verdict above is dropped. Results
    // stored before a refusal must therefore be in range too, which is stricter than Reply.
    for (int32_t value : charges.requestResults)
        if (value < kMoveChargesEventResultRange.lowest || value > kMoveChargesEventResultRange.highest) std::abort();
    PlainReply<WWCallOutput_SellItems>(text, length);
    PlainReply<WWCallOutput_GetItemDefinitions>(text, length);
    PlainReply<WWCallOutput_GetInventoryItems>(text, length);
}

void AdvertisementReplies(const char* text, uint32_t length)
{
    // Reply needs no nested Info type: any record with a "result" member and a ReadJson(in) will
    // do, as this one shows.
    Reply<JoinAdvertisementReply>(text, length, kWWAdvertisementResultRange);
    PlainReply<FindAdvertisementsReply>(text, length);
    PlainReply<FindObservableAdvertisementsReply>(text, length);
    PlainReply<HostAdvertisementReply>(text, length);
    PlainReply<LeaveAdvertisementReply>(text, length);
    Reply<AdvertisementStartObservingEvent::Info>(text, length, kAdvertisementStartObservingEventResultRange);
}

// The server's advertisement records, and the conversion of what was read
// onto a match whose slots hold the members' profiles.
void AdvertisementRecords(const char* text, uint32_t length)
{
    // The verdict is not kept, so the loop below also runs over whatever a refused text had put
    // into the list before the reader stopped.
    NetworkArray<WWAdvertisement> advertisements;
    ReadJsonText(text, length, advertisements, [](JsonStream::ReadStream& in, NetworkArray<WWAdvertisement>& list) {
        return ReadWWAdvertisementArray(in, list);
    });
    for (const WWAdvertisement& advertisement : advertisements) {
        MatchAdvertisementInfo match;
        // The slot count compared after the conversion adds up only if the match starts without
        // slots, so it is reset before any are added.
        match.Reset();
        for (const WWMatchMember& member : advertisement.members) {
            // EmplaceBack reports failure with a null pointer. The function then gives up
            // altogether, because a match with fewer slots than members would fail the count check
            // for no fault of the conversion.
            SlotInfo* slot = match.slots.EmplaceBack();
            if (slot == nullptr) return;
            slot->occupant.profileId = member.profileId;
        }
        // The slots have to be filled before this call. It must take over the advertisement's id
        // and leave the number of slots alone: three members give three slots before it and still
        // three after it.
        AdvertisementFromWW(match, advertisement);
        if (match.matchId != advertisement.advertisementId || match.slots.Count() != advertisement.members.Count())
            std::abort();
    }
    // The same text once more, now as a list of ratings. It starts afresh and does not depend on
    // what the advertisement reader made of it.
    NetworkArray<PlayerRatingInfo> ratings;
    ReadJsonText(text, length, ratings, [](JsonStream::ReadStream& in, NetworkArray<PlayerRatingInfo>& list) {
        return ReadPlayerRatingInfoArray(in, list);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lower bound protects both the read of data[0] and the subtraction size - 1, which would
    // wrap around at 0. The upper bound keeps the length well within uint32_t. A size of 1 is
    // allowed and gives every reader an empty text.
    if (size < 1 || size > 200000) return 0;
    const uint8_t selector = data[0];
    const bool full = (selector & 0x10) != 0;
    const bool binary = (selector & 0x20) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);

    // Bit 6 is moved down to bit 4, giving kinds 0 to 31. For selector 0x64 the low bits give 4
    // and 0x40 gives 16, so the kind is 20, with the binary bit set and the full bit clear. Bit 7
    // is ignored: 0x84 picks the same as 0x04.
    switch ((selector & 0x0F) | ((selector & 0x40) >> 2)) {
    case 0: Record<ClanInfoFull>(text, length, full, binary); break;
    case 1:
        // The binary form is tested as a list, not as a single record, so the list reader gets its
        // turn with elements made of several parts. The minimum element size passed to it is the
        // same whichever form bit 4 asks for.
        if (binary) {
            BinaryTrip<NetworkArray<ClanOfferInfo>>(
                text, length,
                [&](BinaryStream::ReadStream& in, NetworkArray<ClanOfferInfo>& list) {
                    return RecordForms::ReadListBinary(in, list, full,
                                                       8 + ProfileInfo::kFullMinBinarySize + ClanInfo::kMinBinarySize);
                },
                [&](BinaryStream::WriteStream& out, const NetworkArray<ClanOfferInfo>& list) {
                    return RecordForms::WriteListBinary(out, list, full);
                });
        } else {
            JsonList<ClanOfferInfo>(text, length, full);
        }
        break;
    case 2: Record<ClanMemberInfo>(text, length, full, binary); break;
    // Two kinds of list share this number, and the text is tried as both. As in the other cases
    // that call JsonList without testing "binary", bit 5 has no effect.
    case 3:
        JsonList<Achievement>(text, length, full);
        JsonList<WWUserAchievements>(text, length, full);
        break;
    case 4: JsonList<News>(text, length, full); break;
    case 5: JsonList<StatPeriodic>(text, length, full); break;
    case 6: JsonList<AccountInfo>(text, length, full); break;
    case 7:
        JsonList<AvatarCategory>(text, length, full);
        JsonList<ClientSettingItem>(text, length, full);
        break;
    case 8: JsonList<RelationshipLists>(text, length, full); break;
    case 9:
        // The text form of UserStats has no kind of its own, so it is tried on the same bytes
        // after the binary reader.
        if (binary) {
            FlaglessBinary<UserStats>(text, length);
            UserStatsText(text, length);
        } else {
            JsonList<UserStats>(text, length, full);
        }
        break;
    case 10:
        if (binary) {
            FlaglessBinary<PartyStats>(text, length);
        } else {
            JsonList<PartyStats>(text, length, full);
        }
        break;
    case 11: Record<WWCallOutput_GetStats>(text, length, full, binary); break;
    case 12: Record<WWCallOutput_GetStatGroups>(text, length, full, binary); break;
    case 13: Record<OfflineMessage>(text, length, full, binary); break;
    case 14: Record<ItemTrade>(text, length, full, binary); break;
    case 16: Record<ItemTradeDetails>(text, length, full, binary); break;
    case 17: JsonList<CommunityEvent>(text, length, full); break;
    // Neither Record nor JsonList fits: the binary operations take the flag, but ReadJson does
    // not. The JSON writer is therefore given a fixed "true", and bit 4 matters in the binary
    // branch alone.
    case 18:
        if (binary) {
            BinaryTrip<LeaderboardGetLeaderboardEvent::Info>(
                text, length,
                [&](BinaryStream::ReadStream& in, LeaderboardGetLeaderboardEvent::Info& info) {
                    return info.ReadBinary(full, in);
                },
                [&](BinaryStream::WriteStream& out, const LeaderboardGetLeaderboardEvent::Info& info) {
                    return info.WriteBinary(full, out);
                });
        } else {
            JsonTrip<LeaderboardGetLeaderboardEvent::Info>(
                text, length,
                [](JsonStream::ReadStream& in, LeaderboardGetLeaderboardEvent::Info& info) {
                    return info.ReadJson(in);
                },
                [](JsonStream::WriteStream& out, const LeaderboardGetLeaderboardEvent::Info& info) {
                    return info.WriteJson(true, out);
                });
        }
        break;
    case 15: Record<ClanPermission>(text, length, full, binary); break;
    // The two branches test different records: presence lists in binary, but localized tuples and
    // race pairs in JSON. Setting bit 5 changes what is tested, not just its form.
    case 19:
        if (binary) {
            BinaryTrip<NetworkArray<PresenceInfo>>(
                text, length,
                [&](BinaryStream::ReadStream& in, NetworkArray<PresenceInfo>& list) {
                    return RecordForms::ReadListBinary(in, list, full, PresenceInfo::kMinBinarySize);
                },
                [&](BinaryStream::WriteStream& out, const NetworkArray<PresenceInfo>& list) {
                    return RecordForms::WriteListBinary(out, list, full);
                });
        } else {
            JsonList<WWPresenceLocalizedTuple>(text, length, full);
            JsonList<RaceByProfileIDPair>(text, length, full);
        }
        break;
    // From here to kind 26 neither flag is passed on, so selectors 0x44, 0x54, 0x64 and 0x74 all
    // do the same work.
    case 20: AccountReplies(text, length); break;
    case 21: AccountManagementReplies(text, length); break;
    case 22: ChatReplies(text, length); break;
    case 23: PlainReply<GetOfflineMessagesReply>(text, length); break;
    case 24: ClanAndRelationshipReplies(text, length); break;
    case 25: NewsAutomatchAndAchievementReplies(text, length); break;
    case 26: ItemAndAdvertisementReplies(text, length); break;
    case 27: Record<ItemLocation>(text, length, full, binary); break;
    case 28: Record<ItemCategory>(text, length, full, binary); break;
    // Goes to the binary reader whatever bit 5 says: 0x4D and 0x6D are equivalent.
    case 29: FlaglessBinary<OfflineItems>(text, length); break;
    case 30: AdvertisementReplies(text, length); break;
    case 31: AdvertisementRecords(text, length); break;
    // The cases above cover all 32 values the switch expression can take; a new kind needs another
    // selector bit or has to share a number, as kinds 3 and 7 do.
    default: break;
    }
    return 0;
}
