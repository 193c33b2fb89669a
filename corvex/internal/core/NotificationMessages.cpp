/*
 * Builds notification messages by name and frames them in envelopes and batches. A batch reader
 * walks its holders; each reads its header, then looks the name up in a constant table, whose
 * entry creates that kind and reads its body. The name must therefore be known before the body.
 * Writing needs no lookup, because the message's virtual writers know their kind. A false at one
 * level passes up and fails the whole batch. A new kind needs a template instantiation and a table
 * entry here, and the asserted count raised.
 */
#include "corvex/internal/core/NotificationMessages.h"

#include <cstring>
#include <string>

#include "corvex/internal/core/NotificationFields.h"
#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

// ------------------------------------------------------- records carried

bool ReadPresenceTupleBinary(BinaryStream::ReadStream& stream, WWPresenceLocalizedTuple& tuple)
{
    return stream.ReadInt64(tuple.id) &&
           RecordForms::ReadListBinary(stream, tuple.presences, true, PresenceInfo::kMinBinarySize);
}

// Has to keep the reader's order, ID and then list, since nothing in the bytes marks which is
// which.
bool WritePresenceTupleBinary(BinaryStream::WriteStream& stream, const WWPresenceLocalizedTuple& tuple)
{
    return stream.WriteInt64(tuple.id) && RecordForms::WriteListBinary(stream, tuple.presences, true);
}

// Reads 8 + 4 = 12 bytes, the element size that BinaryReader passes to ReadArray, so the two
// change together.
bool ReadRacePairBinary(BinaryStream::ReadStream& stream, RaceByProfileIDPair& pair)
{
    return stream.ReadInt64(pair.profileID) && stream.ReadInt32(pair.race);
}

bool WriteRacePairBinary(BinaryStream::WriteStream& stream, const RaceByProfileIDPair& pair)
{
    return stream.WriteInt64(pair.profileID) && stream.WriteInt32(pair.race);
}

namespace Notifications {

// Info has no Fields list, so its four forms name the fields by hand: a field added or moved in
// one has to change in all four. Here each goes through the JSON visitor, so a null keeps the
// field's value.
bool GameResultNotificationMessage::Info::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    FieldWalk::JsonReader r{stream};
    return stream.ReadRecord([&] {
        // With full false no field is read and the closing check is skipped as well.
        return !full || (r(profileID) && r(code) && r(race) && r(team) && r(winningTeam) && r(matchType) && r(values) &&
                         FieldWalk::AtRecordClose(stream));
    });
}

bool GameResultNotificationMessage::Info::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt64(profileID) && stream.WriteInt32(code) && stream.WriteInt32(race) &&
               stream.WriteInt32(team) && stream.WriteInt32(winningTeam) && stream.WriteInt32(matchType) &&
               stream.WriteInt64Array(values);
    });
}

// With full false this succeeds without consuming anything, and WriteBinary likewise writes
// nothing, so both sides must use the same flag.
bool GameResultNotificationMessage::Info::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full ||
           (stream.ReadInt64(profileID) && stream.ReadInt32(code) && stream.ReadInt32(race) && stream.ReadInt32(team) &&
            stream.ReadInt32(winningTeam) && stream.ReadInt32(matchType) && stream.ReadInt64Array(values));
}

bool GameResultNotificationMessage::Info::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteInt64(profileID) && stream.WriteInt32(code) && stream.WriteInt32(race) &&
                     stream.WriteInt32(team) && stream.WriteInt32(winningTeam) && stream.WriteInt32(matchType) &&
                     stream.WriteInt64Array(values));
}

// Every kind's readers and writers are made here, once.
template class NotificationKind<PersonalChatMessage>;
// Files that include only NotificationMessages.h see no bodies for these readers and writers and
// link against the instantiations here.
template class NotificationKind<ChannelChatMessage>;
template class NotificationKind<ChannelJoinMessage>;
template class NotificationKind<ChannelLeaveMessage>;
template class NotificationKind<OfflineMessageMessage>;
template class NotificationKind<ProfileStatusMessage>;
template class NotificationKind<PresenceMessage>;
template class NotificationKind<FriendRequestMessage>;
template class NotificationKind<FriendAcceptMessage>;
template class NotificationKind<FriendClearMessage>;
template class NotificationKind<IgnoreMessage>;
template class NotificationKind<FriendRejectMessage>;
template class NotificationKind<MatchHostedMessage>;
template class NotificationKind<MatchStartMessage>;
template class NotificationKind<GameResultNotificationMessage>;
template class NotificationKind<ExtendInvitationMessage>;
template class NotificationKind<CancelInvitationMessage>;
template class NotificationKind<ReplyInvitationMessage>;
template class NotificationKind<AutomatchStartPollingMessage>;
template class NotificationKind<AutomatchStopPollingMessage>;
template class NotificationKind<AutomatchGameMessage>;
template class NotificationKind<ClanInviteUpdateMessage>;
template class NotificationKind<ClanChatMessage>;
template class NotificationKind<ClanMemberUpdateMessage>;
template class NotificationKind<ClanRemoveMessage>;
template class NotificationKind<SessionStatusMessage>;
template class NotificationKind<AvatarCategoryMessage>;
template class NotificationKind<AvatarUpdateMessage>;
template class NotificationKind<AvatarDeletedMessage>;
template class NotificationKind<ItemLocationMessage>;
template class NotificationKind<ItemInstanceMessage>;
template class NotificationKind<ItemTradeMessage>;
template class NotificationKind<AccountBalanceMessage>;
template class NotificationKind<ExtensionMessage>;
template class NotificationKind<OutdatedVersionMessage>;

} // namespace Notifications

// ------------------------------------------------------------ registry

namespace {

using JsonCreator = shared_ptr<WorldwideNotification> (*)(JsonStream::ReadStream&);
using BinaryCreator = shared_ptr<WorldwideNotification> (*)(BinaryStream::ReadStream&);

// One kind's row in the table; plain function pointers let kinds of different types share one
// array.
struct NotificationRegistration {
    const char* name;
    // Without the terminator, as FindKind compares it with the caller's length.
    uint32_t length;
    JsonCreator json;
    BinaryCreator binary;
};

template <typename Kind>
shared_ptr<WorldwideNotification> CreateFromJson(JsonStream::ReadStream& stream)
{
    // The raw pointer keeps the concrete type, because the base that held points to declares no
    // ReadJson. held owns the message before the read starts, so a failed read frees it and the
    // caller gets an empty pointer.
    auto* message = new Kind;
    shared_ptr<WorldwideNotification> held(message);
    if (!message->ReadJson(stream)) held.reset();
    return held;
}

// The same steps as CreateFromJson. It also returns empty for MatchHostedMessage, whose
// advertisement the binary visitor refuses.
template <typename Kind>
shared_ptr<WorldwideNotification> CreateFromBinary(BinaryStream::ReadStream& stream)
{
    auto* message = new Kind;
    shared_ptr<WorldwideNotification> held(message);
    if (!message->ReadBinary(stream)) held.reset();
    return held;
}

// Being constexpr, it lets the table be built at compile time; the length of "PresenceMessage",
// for one, becomes 15.
template <typename Kind>
constexpr NotificationRegistration Register()
{
    return {Kind::kName, static_cast<uint32_t>(std::char_traits<char>::length(Kind::kName)), &CreateFromJson<Kind>,
            &CreateFromBinary<Kind>};
}

// In the order of the dispatch table; the names are unique, so the order
// changes no result.
constexpr NotificationRegistration kRegistry[] = {
    Register<Notifications::PersonalChatMessage>(),
    Register<Notifications::PresenceMessage>(),
    Register<Notifications::ChannelChatMessage>(),
    Register<Notifications::ChannelLeaveMessage>(),
    Register<Notifications::ChannelJoinMessage>(),
    Register<Notifications::OfflineMessageMessage>(),
    Register<Notifications::MatchHostedMessage>(),
    Register<Notifications::MatchStartMessage>(),
    Register<Notifications::ProfileStatusMessage>(),
    Register<Notifications::SessionStatusMessage>(),
    Register<Notifications::ExtendInvitationMessage>(),
    Register<Notifications::CancelInvitationMessage>(),
    Register<Notifications::ReplyInvitationMessage>(),
    Register<Notifications::FriendRejectMessage>(),
    Register<Notifications::FriendClearMessage>(),
    Register<Notifications::IgnoreMessage>(),
    Register<Notifications::FriendAcceptMessage>(),
    Register<Notifications::FriendRequestMessage>(),
    Register<Notifications::AvatarCategoryMessage>(),
    Register<Notifications::AvatarUpdateMessage>(),
    Register<Notifications::AvatarDeletedMessage>(),
    Register<Notifications::ItemLocationMessage>(),
    Register<Notifications::ItemInstanceMessage>(),
    Register<Notifications::ItemTradeMessage>(),
    Register<Notifications::AccountBalanceMessage>(),
    Register<Notifications::ExtensionMessage>(),
    Register<Notifications::GameResultNotificationMessage>(),
    Register<Notifications::AutomatchStartPollingMessage>(),
    Register<Notifications::AutomatchStopPollingMessage>(),
    Register<Notifications::AutomatchGameMessage>(),
    Register<Notifications::ClanInviteUpdateMessage>(),
    Register<Notifications::ClanChatMessage>(),
    Register<Notifications::ClanMemberUpdateMessage>(),
    Register<Notifications::ClanRemoveMessage>(),
    Register<Notifications::OutdatedVersionMessage>(),
};
constexpr uint32_t kKindCount = sizeof(kRegistry) / sizeof(kRegistry[0]);
// Adding or dropping a row without changing 35 stops the build. It does not compare the table with
// the instantiations above.
static_assert(kKindCount == 35, "the long poll carries 35 kinds");

// Returns a pointer into the constant table, which stays valid, or null when nothing matches. A
// length of 0 matches nothing, since each kind's name has characters.
const NotificationRegistration* FindKind(const char* name, uint32_t length)
{
    for (const NotificationRegistration& kind : kRegistry) {
        // The length test comes first, so memcmp stays inside both names and the caller's needs no
        // terminator. "PresenceMessage" and "ClanChatMessage" both have 15 characters, so there
        // the bytes decide.
        if (kind.length == length && std::memcmp(kind.name, name, length) == 0) return &kind;
    }
    return nullptr;
}

} // namespace

// For an unknown name the stream is not touched; for a known one with a bad body, part of it may
// be consumed. The empty result does not tell the two apart.
shared_ptr<WorldwideNotification> CreateNotification(JsonStream::ReadStream& stream, const NarrowString& name)
{
    const NotificationRegistration* kind = FindKind(name.c_str(), static_cast<uint32_t>(name.Length()));
    return kind != nullptr ? kind->json(stream) : shared_ptr<WorldwideNotification>();
}

// A binary body carries no length, so one of an unknown kind cannot be skipped to reach the next
// envelope.
shared_ptr<WorldwideNotification> CreateNotification(BinaryStream::ReadStream& stream, const NarrowString& name)
{
    const NotificationRegistration* kind = FindKind(name.c_str(), static_cast<uint32_t>(name.Length()));
    return kind != nullptr ? kind->binary(stream) : shared_ptr<WorldwideNotification>();
}

// Tests the name alone; true does not mean that the kind reads in both forms.
bool IsNotificationName(const char* name, uint32_t length)
{
    return FindKind(name, length) != nullptr;
}

uint32_t GetNotificationKindCount()
{
    return kKindCount;
}

// With 35 kinds, index 34 is the last and 35 gives an empty string, not null. The pointer refers
// to a constant and must not be freed.
const char* GetNotificationKindName(uint32_t index)
{
    return index < kKindCount ? kRegistry[index].name : "";
}

// ------------------------------------------------------------- holders

bool WorldwideNotificationHolder::ReadMessage(JsonStream::ReadStream& stream)
{
    // Kept apart until the read has succeeded, so that a failure cannot replace the earlier
    // message. name must be set by now, as it selects the kind.
    shared_ptr<WorldwideNotification> made = CreateNotification(stream, name);
    if (!made) return false;
    message = std::move(made);
    return true;
}

bool WorldwideNotificationHolder::ReadMessage(BinaryStream::ReadStream& stream)
{
    shared_ptr<WorldwideNotification> made = CreateNotification(stream, name);
    if (!made) return false;
    message = std::move(made);
    return true;
}

bool WorldwideNotificationHolder::WriteMessage(JsonStream::WriteStream& stream) const
{
    // The virtual call picks the form from the object, not from name, so the two have to agree for
    // the envelope to be read back.
    return message && message->WriteJson(stream);
}

// Callers that write a header do so before this call, so a false here can leave a header in the
// stream with no body.
bool WorldwideNotificationHolder::WriteMessage(BinaryStream::WriteStream& stream) const
{
    return message && message->WriteBinary(stream);
}

bool WorldwideNotificationHolder::ReadJson(JsonStream::ReadStream& stream)
{
    return stream.ReadRecord([&] {
        // The header goes straight into the holder, so if the body then fails, the new header
        // stays beside the old message. A null name leaves the earlier name, which then selects
        // the kind.
        return stream.ReadField([&] { return stream.ReadInt32(tag); }) &&
               stream.ReadField([&] { return stream.ReadString(name); }) &&
               stream.ReadField([&] { return stream.ReadInt64(profileID); }) && ReadMessage(stream) &&
               Notifications::FieldWalk::AtRecordClose(stream);
    });
}

bool WorldwideNotificationHolder::WriteJson(JsonStream::WriteStream& stream, bool withHeader) const
{
    // Without the header the body still sits in an outer array: code 3 and data "x" give
    // [[3,"x"]], against [tag,name,profileID,[3,"x"]] with it. ReadJson expects the second form.
    if (!withHeader) {
        return stream.WriteRecord(true, [&] { return WriteMessage(stream); });
    }
    return stream.WriteRecord(true, [&] {
        return stream.WriteInt32(tag) && stream.WriteString(name) && stream.WriteInt64(profileID) &&
               WriteMessage(stream);
    });
}

// Without the header the caller must have set name, which alone decides how the bytes are read;
// tag and profileID stay as they are.
bool WorldwideNotificationHolder::ReadBinary(BinaryStream::ReadStream& stream, bool withHeader)
{
    if (withHeader && !(stream.ReadInt32(tag) && stream.ReadString(name) && stream.ReadInt64(profileID))) {
        return false;
    }
    return ReadMessage(stream);
}

// Nothing in the bytes tells whether a header was written, so the reader has to be given the same
// withHeader.
bool WorldwideNotificationHolder::WriteBinary(BinaryStream::WriteStream& stream, bool withHeader) const
{
    if (withHeader && !(stream.WriteInt32(tag) && stream.WriteString(name) && stream.WriteInt64(profileID))) {
        return false;
    }
    return WriteMessage(stream);
}

// ------------------------------------------------------------- batches

bool ReadNotificationList(JsonStream::ReadStream& stream, NotificationBatch& batch)
{
    return stream.ReadRecordArray(batch, [&](WorldwideNotificationHolder& holder) { return holder.ReadJson(stream); });
}

bool WriteNotificationList(JsonStream::WriteStream& stream, const NotificationBatch& batch, bool withHeader)
{
    return stream.WriteRecordArray(
        batch, [&](const WorldwideNotificationHolder& holder) { return holder.WriteJson(stream, withHeader); });
}

bool ReadNotificationListBinary(BinaryStream::ReadStream& stream, NotificationBatch& batch)
{
    // An envelope takes at least its tag, its name's length and its
    // profile ID.
    return stream.ReadArray(batch, 4 + 4 + 8,
                            [&](WorldwideNotificationHolder& holder) { return holder.ReadBinary(stream, true); });
}

// ReadNotificationListBinary expects headers, so it reads back only lists written with withHeader
// true.
bool WriteNotificationListBinary(BinaryStream::WriteStream& stream, const NotificationBatch& batch, bool withHeader)
{
    return stream.WriteArray(
        batch, [&](const WorldwideNotificationHolder& holder) { return holder.WriteBinary(stream, withHeader); });
}

bool ReadNotificationBatch(JsonStream::ReadStream& stream, NotificationBatch& batch)
{
    // Cleared before either path, so a null document or a null list gives an empty batch and not
    // the previous entries.
    batch.Clear();
    // The stream takes a null only with a byte after it; a reply that is
    // the bare null document ends right there.
    stream.SkipBlanks();
    // Measured after the blanks are skipped: a blank and then null gives 5 - 1 = 4 and is taken
    // here. A blank after the word makes it 5, and ReadRecord takes the null.
    if (stream.PeekChar() == 'n' && stream.GetSize() - stream.GetPosition() == 4) {
        for (const char expected : {'n', 'u', 'l', 'l'}) {
            // Only the first letter is known so far; "nuxl" fails at its third, with two already
            // consumed.
            if (stream.PeekChar() != expected || !stream.Advance(1)) return false;
        }
        return true;
    }
    // Two layers: the outer record's field is the list, so envelopes a and b arrive as [[a,b]].
    return stream.ReadRecord([&] { return stream.ReadField([&] { return ReadNotificationList(stream, batch); }); });
}

bool WriteNotificationBatch(JsonStream::WriteStream& stream, const NotificationBatch& batch)
{
    // Headers are written because ReadNotificationBatch needs each name to pick the kind.
    return stream.WriteRecord(true, [&] { return WriteNotificationList(stream, batch, true); });
}

} // namespace Corvex
