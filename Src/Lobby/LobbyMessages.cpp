/*
 * Turns lobby records into tagged byte messages and received bytes back into records. Outgoing
 * data goes from a game description through a Build function into records, then through a Write
 * function whose lambda lists the payload fields for WriteLobbyMsg. Incoming bytes take the
 * opposite path: a Read function hands ReadLobbyMsg the expected tag and a lambda that reads the
 * same fields in the same order. Nothing in the payload names its fields, so each writer and its
 * reader must change together. The low-level helpers report bad data by throwing, and the two
 * message templates turn that into an empty buffer or false.
 */
#include "Src/Lobby/LobbyMessages.h"

#include <array>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/Compressor.h"
#include "Engine/File/RamStream.h"
#include "Simulation/WorldManager.h"

namespace {

// Bytes per pixel of the badge and banner images (32-bit).
constexpr uint32_t kLobbyPixelBytes = 4;

// Throws the type that both WriteLobbyMsg and ReadLobbyMsg catch, so a helper at any depth can
// abandon the whole message. The text reaches the trace only when writing; the reading side drops
// it.
[[noreturn]] void ThrowBadLobbyData(const char* what)
{
    throw ByteStream::Exception(std::string("lobby message: ") + what);
}

// A count read from a peer, refused outside [0, limit].
uint32_t ReadLobbyCount(ByteStreamAdapter& in, uint32_t limit, const char* what)
{
    // The count travels as a signed int, so negatives are refused before the cast. Callers size
    // vectors from the result, which is why the limit has to be applied here and not after the
    // allocation.
    const int32_t count = in.ReadInt32();
    if (count < 0 || static_cast<uint32_t>(count) > limit) ThrowBadLobbyData(what);
    return static_cast<uint32_t>(count);
}

// The array holds 1,023 characters and a terminator. The returned string is built from the bare
// pointer, so it ends at the first zero character, not at the array's size.
std::u16string ReadLobbyWideText(ByteStreamAdapter& in)
{
    std::array<char16_t, kLobbyTextCapacity> text;
    in.ReadString(text.data(), text.size());
    return text.data();
}

// Same method as ReadLobbyWideText, for one-byte characters.
std::string ReadLobbyNarrowText(ByteStreamAdapter& in)
{
    std::array<char, kLobbyTextCapacity> text;
    in.ReadString(text.data(), text.size());
    return text.data();
}

// ---- player record

void WriteLobbyPlayer(ByteStreamAdapter& out, const LobbyPlayerRecord& player)
{
    // The field order here is the wire format; ReadLobbyPlayer must read the same fields in the
    // same order and widths.
    out.WriteString(player.name);
    out.Write(player.peerId);
    out.Write(player.userId);
    out.Write(player.type);
    out.Write(static_cast<uint8_t>(player.hasTeamColour ? 1 : 0));
    // Written even when the flag before it is 0, so a player record has the same fields with or
    // without a colour and the reader needs no branch.
    TeamColour::WriteUnitCustomization(out, player.teamColour);
    out.Write(player.team);
    out.WriteString(player.race);
    out.Write(static_cast<uint8_t>(player.randomRaceResolved ? 1 : 0));
    out.Write(static_cast<uint8_t>(player.ready ? 1 : 0));
}

// Fills the record in place and may throw halfway, leaving it partly filled. That does no harm
// because ReadLobbyMsg passes in a temporary record and discards it on failure.
void ReadLobbyPlayer(ByteStreamAdapter& in, LobbyPlayerRecord& player)
{
    player.name = ReadLobbyWideText(in);
    player.peerId = in.ReadUInt64();
    player.userId = in.ReadUInt64();
    player.type = in.ReadUInt8();
    // ApplyTo later casts this byte to PlayerType without another check, so values above Closed
    // have to be stopped here.
    if (player.type > static_cast<uint8_t>(PlayerType::Closed)) ThrowBadLobbyData("player type");
    player.hasTeamColour = in.ReadUInt8() != 0;
    TeamColour::ReadUnitCustomization(in, player.teamColour);
    player.team = in.ReadUInt8();
    player.race = ReadLobbyNarrowText(in);
    player.randomRaceResolved = in.ReadUInt8() != 0;
    player.ready = in.ReadUInt8() != 0;
}

void WriteLobbyPlayers(ByteStreamAdapter& out, const std::vector<LobbyPlayerRecord>& players)
{
    // ReadLobbyPlayers refuses more than kMaxSeats, so a longer list is stopped before it is sent.
    if (players.size() > GameInfo::kMaxSeats) ThrowBadLobbyData("too many players to send");
    out.Write(static_cast<int32_t>(players.size()));
    for (const LobbyPlayerRecord& player : players) WriteLobbyPlayer(out, player);
}

// The list carries no slot numbers: a record's position is its slot. The count is bounded before
// the vector is sized, and zero players is accepted.
void ReadLobbyPlayers(ByteStreamAdapter& in, std::vector<LobbyPlayerRecord>& players)
{
    const uint32_t count = ReadLobbyCount(in, GameInfo::kMaxSeats, "player count");
    players.assign(count, LobbyPlayerRecord{});
    for (LobbyPlayerRecord& player : players) ReadLobbyPlayer(in, player);
}

// A slot is an index, so the highest accepted value is one below the number of seats. Zero is the
// lowest.
int32_t ReadLobbySlot(ByteStreamAdapter& in)
{
    return static_cast<int32_t>(ReadLobbyCount(in, GameInfo::kMaxSeats - 1, "slot"));
}

// ---- settings record

void WriteLobbySettings(ByteStreamAdapter& out, const LobbyGameSettingsRecord& settings)
{
    if (settings.options.size() > kLobbyMaxOptions) ThrowBadLobbyData("too many options to send");
    out.Write(static_cast<int32_t>(settings.options.size()));
    // All choices go first and all ids after them, not in pairs. Options {id 7, choice 2} and {id
    // 9, choice 0} are written as count 2, then 2, 0, then 7, 9.
    for (const GameOption& option : settings.options) out.Write(option.choice);
    for (const GameOption& option : settings.options) out.Write(option.id);
    out.Write(settings.teamType);
    out.Write(settings.teamCount);
    out.Write(static_cast<int32_t>(settings.winConditions.size()));
    for (int32_t id : settings.winConditions) out.Write(id);
}

// Reads in WriteLobbySettings order, with two passes over the options because choices and ids are
// stored as separate runs.
void ReadLobbySettings(ByteStreamAdapter& in, LobbyGameSettingsRecord& settings)
{
    const uint32_t optionCount = ReadLobbyCount(in, kLobbyMaxOptions, "option count");
    settings.options.assign(optionCount, GameOption{});
    for (GameOption& option : settings.options) option.choice = in.ReadUInt32();
    for (GameOption& option : settings.options) option.id = in.ReadInt32();
    settings.teamType = in.ReadInt32();
    // Range check for the cast to TeamType in LobbyGameSettingsRecord::ApplyTo, which does not
    // check again.
    if (settings.teamType < static_cast<int32_t>(TeamType::AutoTeams) ||
        settings.teamType > static_cast<int32_t>(TeamType::RandomTeams)) {
        ThrowBadLobbyData("team type");
    }
    settings.teamCount = static_cast<int32_t>(ReadLobbyCount(in, GameInfo::kMaxTeamNumber, "team count"));
    const uint32_t winCount = ReadLobbyCount(in, GameInfo::kMaxStoredWinConditions, "win-condition count");
    // Each id takes 4 bytes, so 3 ids need at least 12 bytes left. Testing this before the assign
    // keeps a short message from causing an allocation its data cannot fill. The 64-bit product
    // cannot overflow.
    if (uint64_t{winCount} * 4 > in.GetBytesLeft()) ThrowBadLobbyData("win conditions past the end");
    settings.winConditions.assign(winCount, 0);
    for (int32_t& id : settings.winConditions) id = in.ReadInt32();
}

// ---- scenario summary

void WriteLobbyScenario(ByteStreamAdapter& out, const ScenarioInfo& scenario)
{
    // WriteScenarioInfo may fill in a missing checksum in the object it is given. Working on a
    // copy keeps the caller's const scenario unchanged.
    ScenarioInfo copy(scenario);
    GetWorldManager().WriteScenarioInfo(out, copy);
}

// ---- badge record

template <class Picture>
void WriteLobbyPicture(ByteStreamAdapter& out, const Picture* picture)
{
    // A missing picture and a picture without an image are sent alike, as a single 0 byte with no
    // sizes after it.
    const bool has = picture != nullptr && picture->GetImage() != nullptr;
    out.Write(static_cast<uint8_t>(has ? 1 : 0));
    if (!has) return;
    out.Write(static_cast<int32_t>(picture->GetWidth()));
    out.Write(static_cast<int32_t>(picture->GetHeight()));
    out.Write(static_cast<int32_t>(picture->GetPixelDataSize()));

    // The length goes first but is known last: reserve it, fill it in after
    // the compressor is done.
    ByteStream& stream = *out.GetStream();
    // Example: with the length at position 100, the placeholder fills 100 to 103. If the
    // compressor yields 40,000 bytes, the block ends at 40,104; the code goes back to 100, writes
    // 40,000 there and returns to 40,104.
    const uint64_t lengthAt = stream.GetPosition();
    out.Write(int32_t{0});
    Compressor compressor(picture->GetPixelData(), picture->GetPixelDataSize());
    std::vector<uint8_t> step(kLobbyCompressStep);
    uint64_t total = 0;
    while (!compressor.IsFinished()) {
        const size_t produced = compressor.Compress(step.data(), step.size());
        // A step that yields nothing while the compressor is unfinished would repeat forever, so
        // it ends the message instead.
        if (produced == 0 && !compressor.IsFinished()) ThrowBadLobbyData("compressor stalled");
        out.WriteArray(step.data(), produced);
        total += produced;
    }
    const uint64_t end = stream.GetPosition();
    if (!stream.Seek(lengthAt)) ThrowBadLobbyData("cannot seek");
    out.Write(static_cast<int32_t>(total));
    // Back to the end of the block; without this, the next field would overwrite the start of the
    // compressed bytes.
    if (!stream.Seek(end)) ThrowBadLobbyData("cannot seek");
}

// Reads what WriteLobbyPicture wrote, or returns null when the flag byte is 0. The caller supplies
// the only size it accepts and the function that creates such a picture, so the sizes sent by the
// peer are compared but never used to allocate.
template <class Picture>
std::shared_ptr<Picture> ReadLobbyPicture(ByteStreamAdapter& in, uint32_t width, uint32_t height,
                                          std::unique_ptr<Picture> (*create)(uint32_t, uint32_t))
{
    if (in.ReadUInt8() == 0) return nullptr;
    const int32_t sentWidth = in.ReadInt32();
    const int32_t sentHeight = in.ReadInt32();
    const int32_t pixelBytes = in.ReadInt32();
    if (sentWidth != static_cast<int32_t>(width) || sentHeight != static_cast<int32_t>(height)) {
        ThrowBadLobbyData("picture size");
    }
    // For a 64 x 64 badge this must be 64 * 64 * 4 = 16,384 bytes, for a 64 x 96 banner 24,576.
    if (pixelBytes != static_cast<int32_t>(width * height * kLobbyPixelBytes)) ThrowBadLobbyData("pixel bytes");
    const int32_t length = in.ReadInt32();
    // The packed buffer is sized from this number, so it may not exceed what the message still
    // holds.
    if (length < 0 || static_cast<uint64_t>(length) > in.GetBytesLeft()) ThrowBadLobbyData("compressed length");
    std::vector<uint8_t> packed(static_cast<size_t>(length));
    in.ReadArray(packed.data(), packed.size());

    std::shared_ptr<Picture> picture = create(width, height);
    // The new picture's own storage must match the announced byte count before anything is
    // expanded into it. The || order matters: Expand runs only when the sizes agree.
    if (picture->GetPixelDataSize() != static_cast<size_t>(pixelBytes) ||
        !Expander::Expand(packed.data(), packed.size(), picture->GetPixelData(), picture->GetPixelDataSize())) {
        ThrowBadLobbyData("pixels do not expand to the picture");
    }
    return picture;
}

void WriteLobbyBadge(ByteStreamAdapter& out, const LobbyBadgeRecord& badge)
{
    out.Write(static_cast<uint8_t>(badge.hasTeamColour ? 1 : 0));
    TeamColour::WriteUnitCustomization(out, badge.teamColour);
    WriteLobbyPicture<TeamColour::Badge>(out, badge.badge.get());
    WriteLobbyPicture<TeamColour::Badge>(out, badge.banner.get());
}

// Mirrors WriteLobbyBadge: the colour is always present, while either picture may be absent and
// then stays null. A fault in either picture fails the whole message, so a badge is not kept when
// its banner is bad.
void ReadLobbyBadge(ByteStreamAdapter& in, LobbyBadgeRecord& badge)
{
    badge.hasTeamColour = in.ReadUInt8() != 0;
    TeamColour::ReadUnitCustomization(in, badge.teamColour);
    badge.badge = ReadLobbyPicture<TeamColour::Badge>(in, TeamColour::kBadgeWidth, TeamColour::kBadgeHeight,
                                                      TeamColour::NewBadge);
    badge.banner = ReadLobbyPicture<TeamColour::Banner>(in, TeamColour::kBannerWidth, TeamColour::kBannerHeight,
                                                        TeamColour::NewBanner);
}

// ---- one message

char TagLetter(uint32_t tag, int index)
{
    // Index 0 gives the lowest byte, which is the tag's first letter, so indexes 0 to 3 spell the
    // tag in reading order for the trace.
    return static_cast<char>((tag >> (8 * index)) & 0xFF);
}

// Builds the message in one buffer reserved for the largest payload, then
// hands that buffer out as it is.
template <class Fn>
std::vector<uint8_t> WriteLobbyMsg(uint32_t tag, Fn&& writePayload)
{
    std::vector<uint8_t> block;
    block.reserve(kLobbyMsgTagSize + kLobbyMsgMaxPayload);
    RamStream stream(std::move(block));
    // The cap is tag plus payload, 4 + 65,536 = 65,540 bytes. It equals the reserved capacity, so
    // a message within the limit fits without the buffer growing.
    stream.SetMaxSize(kLobbyMsgTagSize + kLobbyMsgMaxPayload);
    ByteStreamAdapter out(stream);
    try {
        out.Write(tag);
        writePayload(out);
    } catch (const ByteStream::Exception& error) {
        dbTracef("Lobby - message %c%c%c%c not sent: %s", TagLetter(tag, 0), TagLetter(tag, 1), TagLetter(tag, 2),
                 TagLetter(tag, 3), error.what());
        // Whatever was written so far is dropped. Callers recognise failure by the empty buffer,
        // which cannot be mistaken for a message because even one without payload has its 4 tag
        // bytes.
        return {};
    }
    return stream.TakeBytes();
}

// Reads the payload into a fresh record and hands it over only when the
// whole payload read.
template <class Record, class Fn>
bool ReadLobbyMsg(LobbyMsgBytes bytes, uint32_t tag, Record& out, Fn&& readPayload)
{
    // This also guards the subtraction below. A buffer shorter than a tag gives tag 0, which
    // matches no lobby tag, so past this line the size is at least kLobbyMsgTagSize and cannot
    // wrap around.
    if (GetLobbyMsgTag(bytes) != tag) return false;
    const std::unique_ptr<RamStream> stream =
        RamStream::CreateView(bytes.data() + kLobbyMsgTagSize, bytes.size() - kLobbyMsgTagSize);
    ByteStreamAdapter in(*stream);
    Record record{};
    try {
        readPayload(in, record);
    } catch (const ByteStream::Exception&) {
        return false;
    } catch (const Chunky::Exception&) {
        return false; // the scenario summary's bounds
    }
    // Reached only when no read threw. Until here the caller's record has not been touched, so a
    // failed message cannot leave it half updated.
    out = std::move(record);
    return true;
}

} // namespace

// Assembles the word byte by byte, so the result does not depend on the machine's byte order. The
// letters "LBWE" are bytes 4C 42 57 45 and give 0x4557424C, the same value MakeLobbyMsgTag
// produces.
uint32_t GetLobbyMsgTag(LobbyMsgBytes bytes)
{
    if (bytes.size() < kLobbyMsgTagSize) return 0;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// ---------------------------------------------------------------- records

LobbyPlayerRecord LobbyPlayerRecord::FromPlayer(const GameInfoPlayer& player)
{
    LobbyPlayerRecord record;
    record.name = player.name;
    record.peerId = player.peerKey;
    record.userId = player.userId;
    record.type = static_cast<uint8_t>(player.type);
    record.hasTeamColour = player.teamColour != nullptr;
    // Without a choice the record keeps its default colour, which is still sent; hasTeamColour
    // tells the receiver to disregard it.
    if (player.teamColour) record.teamColour = player.teamColour->GetUnitCustomization();
    record.team = static_cast<uint8_t>(player.team);
    record.race = player.race;
    record.randomRaceResolved = player.randomRace;
    record.ready = player.ready;
    return record;
}

// Expects a record whose type is already in range, as ReadLobbyPlayer ensures, because the cast to
// PlayerType is unchecked.
void LobbyPlayerRecord::ApplyTo(GameInfoPlayer& player) const
{
    player.name = name;
    player.peerKey = peerId;
    player.userId = userId;
    player.type = static_cast<PlayerType>(type);
    if (hasTeamColour) {
        // A new choice object is created instead of changing the present one, so other holders of
        // the old pointer do not see their colour change.
        auto choice = std::make_shared<TeamColour::UserChoice>();
        choice->GetUnitCustomization() = teamColour;
        player.teamColour = std::move(choice);
    } else {
        player.teamColour.reset();
    }
    player.team = team;
    player.race = race;
    player.randomRace = randomRaceResolved;
    player.ready = ready;
}

// The options are fetched into a local and counted first, so a refusal happens before any field of
// `out` is written.
bool LobbyGameSettingsRecord::FromGameInfo(const GameInfo& info, LobbyGameSettingsRecord& out)
{
    std::vector<GameOption> options = info.GetOptions();
    if (options.size() > kLobbyMaxOptions) return false;
    out.options = std::move(options);
    out.teamType = static_cast<int32_t>(info.GetTeamType());
    out.teamCount = static_cast<int32_t>(info.GetNumTeams());
    out.winConditions = info.GetWinConditions();
    return true;
}

// Casts teamType unchecked; for received settings the range was verified by ReadLobbySettings.
void LobbyGameSettingsRecord::ApplyTo(GameInfo& info) const
{
    info.SetOptions(options);
    info.SetTeamType(static_cast<TeamType>(teamType), teamCount);
    info.SetWinConditions(winConditions);
}

// Takes shared pointers to the slot's pictures, not copies of their pixels, so building the record
// is cheap and the pictures stay alive until the message is written.
LobbyBadgeRecord LobbyBadgeRecord::FromPlayer(const GameInfoPlayer& player)
{
    LobbyBadgeRecord record;
    record.hasTeamColour = player.teamColour != nullptr;
    if (player.teamColour) record.teamColour = player.teamColour->GetUnitCustomization();
    record.badge = player.badge;
    record.banner = player.banner;
    return record;
}

// ---------------------------------------------------------------- writers

std::vector<uint8_t> WriteLobbyMsgWelcome(const LobbyMsgWelcome& message)
{
    // Here the settings come before the scenario; WriteLobbyMsgScenario has them the other way
    // round. The two payloads are not interchangeable even apart from the seed.
    return WriteLobbyMsg(kLobbyMsgWelcome, [&](ByteStreamAdapter& out) {
        out.Write(message.randomSeed);
        WriteLobbySettings(out, message.settings);
        WriteLobbyScenario(out, message.scenario);
        WriteLobbyPlayers(out, message.players);
    });
}

// Writes the slot as given. The range is tested by BuildLobbyMsgPlayerUpdate on the way in and by
// ReadLobbySlot at the receiver.
std::vector<uint8_t> WriteLobbyMsgPlayerUpdate(int32_t slot, const LobbyPlayerRecord& player)
{
    return WriteLobbyMsg(kLobbyMsgPlayerUpdate, [&](ByteStreamAdapter& out) {
        out.Write(slot);
        WriteLobbyPlayer(out, player);
    });
}

std::vector<uint8_t> WriteLobbyMsgPlayerBadge(int32_t slot, const LobbyBadgeRecord& badge)
{
    return WriteLobbyMsg(kLobbyMsgPlayerBadge, [&](ByteStreamAdapter& out) {
        out.Write(slot);
        WriteLobbyBadge(out, badge);
    });
}

std::vector<uint8_t> WriteLobbyMsgGameInfo(const LobbyGameSettingsRecord& settings)
{
    return WriteLobbyMsg(kLobbyMsgGameInfo, [&](ByteStreamAdapter& out) { WriteLobbySettings(out, settings); });
}

std::vector<uint8_t> WriteLobbyMsgScenario(const LobbyMsgScenario& message)
{
    return WriteLobbyMsg(kLobbyMsgScenario, [&](ByteStreamAdapter& out) {
        WriteLobbyScenario(out, message.scenario);
        WriteLobbySettings(out, message.settings);
        WriteLobbyPlayers(out, message.players);
    });
}

// Same payload as WriteLobbyMsgPlayerUpdate; only the tag separates a request for a slot's state
// from an update of it.
std::vector<uint8_t> WriteLobbyMsgRequestPlayerUpdate(int32_t slot, const LobbyPlayerRecord& player)
{
    return WriteLobbyMsg(kLobbyMsgRequestPlayerUpdate, [&](ByteStreamAdapter& out) {
        out.Write(slot);
        WriteLobbyPlayer(out, player);
    });
}

std::vector<uint8_t> WriteLobbyMsgGameStart(const std::vector<LobbyPlayerRecord>& players)
{
    return WriteLobbyMsg(kLobbyMsgGameStart, [&](ByteStreamAdapter& out) { WriteLobbyPlayers(out, players); });
}

std::vector<uint8_t> WriteLobbyMsgChat(const LobbyChatRecord& chat)
{
    // The private flag and the recipient are sent independently; nothing here checks that a
    // private message names somebody.
    return WriteLobbyMsg(kLobbyMsgChat, [&](ByteStreamAdapter& out) {
        out.Write(static_cast<uint8_t>(chat.isPrivate ? 1 : 0));
        out.WriteString(chat.recipient);
        out.WriteString(chat.message);
    });
}

std::vector<uint8_t> WriteLobbyMsgReadyToStart(int32_t value)
{
    return WriteLobbyMsg(kLobbyMsgReadyToStart, [&](ByteStreamAdapter& out) { out.Write(value); });
}

std::vector<uint8_t> WriteLobbyMsgBadgeTransfer()
{
    // The payload is empty, so the finished message is just the 4 tag bytes.
    return WriteLobbyMsg(kLobbyMsgBadgeTransfer, [](ByteStreamAdapter&) {});
}

// ---------------------------------------------------------------- builders

namespace {

// Takes the slots in index order and skips none, since the receiver knows a player's slot only by
// its place in the list.
std::vector<LobbyPlayerRecord> LobbyPlayersOf(const GameInfo& info)
{
    std::vector<LobbyPlayerRecord> players;
    players.reserve(info.GetPlayerCount());
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        players.push_back(LobbyPlayerRecord::FromPlayer(info.GetPlayerConst(i)));
    }
    return players;
}

} // namespace

std::vector<uint8_t> BuildLobbyMsgWelcome(const GameInfo& info)
{
    LobbyMsgWelcome message;
    // Done first because it is the step that can refuse: with more than kLobbyMaxOptions options
    // no message is built, and the scenario and players are not gathered.
    if (!LobbyGameSettingsRecord::FromGameInfo(info, message.settings)) return {};
    message.randomSeed = static_cast<int32_t>(info.GetRandomSeed());
    message.scenario = info.GetScenarioInfo();
    message.players = LobbyPlayersOf(info);
    return WriteLobbyMsgWelcome(message);
}

std::vector<uint8_t> BuildLobbyMsgScenario(const GameInfo& info)
{
    LobbyMsgScenario message;
    if (!LobbyGameSettingsRecord::FromGameInfo(info, message.settings)) return {};
    message.scenario = info.GetScenarioInfo();
    message.players = LobbyPlayersOf(info);
    return WriteLobbyMsgScenario(message);
}

std::vector<uint8_t> BuildLobbyMsgGameStart(const GameInfo& info)
{
    return WriteLobbyMsgGameStart(LobbyPlayersOf(info));
}

// The slot is tested against the description's current player count, not against kMaxSeats,
// because GetPlayerConst is about to be called with it. A slot equal to the count already gives an
// empty buffer.
std::vector<uint8_t> BuildLobbyMsgPlayerUpdate(const GameInfo& info, uint32_t slot)
{
    if (slot >= info.GetPlayerCount()) return {};
    return WriteLobbyMsgPlayerUpdate(static_cast<int32_t>(slot),
                                     LobbyPlayerRecord::FromPlayer(info.GetPlayerConst(slot)));
}

// Same slot rule as BuildLobbyMsgPlayerUpdate. A slot without pictures still gives a message, with
// both picture flags 0.
std::vector<uint8_t> BuildLobbyMsgPlayerBadge(const GameInfo& info, uint32_t slot)
{
    if (slot >= info.GetPlayerCount()) return {};
    return WriteLobbyMsgPlayerBadge(static_cast<int32_t>(slot),
                                    LobbyBadgeRecord::FromPlayer(info.GetPlayerConst(slot)));
}

std::vector<uint8_t> BuildLobbyMsgGameInfo(const GameInfo& info)
{
    LobbyGameSettingsRecord settings;
    if (!LobbyGameSettingsRecord::FromGameInfo(info, settings)) return {};
    return WriteLobbyMsgGameInfo(settings);
}

// ---------------------------------------------------------------- readers

bool ReadLobbyMsgWelcome(LobbyMsgBytes bytes, LobbyMsgWelcome& out)
{
    // The calls must follow the order in WriteLobbyMsgWelcome. ReadScenarioInfo can throw
    // Chunky::Exception, which is why ReadLobbyMsg catches that type too.
    return ReadLobbyMsg(bytes, kLobbyMsgWelcome, out, [](ByteStreamAdapter& in, LobbyMsgWelcome& message) {
        message.randomSeed = in.ReadInt32();
        ReadLobbySettings(in, message.settings);
        WorldManager::ReadScenarioInfo(in, message.scenario);
        ReadLobbyPlayers(in, message.players);
    });
}

bool ReadLobbyMsgPlayerUpdate(LobbyMsgBytes bytes, LobbyMsgPlayerUpdate& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgPlayerUpdate, out, [](ByteStreamAdapter& in, LobbyMsgPlayerUpdate& message) {
        message.slot = ReadLobbySlot(in);
        ReadLobbyPlayer(in, message.player);
    });
}

bool ReadLobbyMsgPlayerBadge(LobbyMsgBytes bytes, LobbyMsgPlayerBadge& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgPlayerBadge, out, [](ByteStreamAdapter& in, LobbyMsgPlayerBadge& message) {
        message.slot = ReadLobbySlot(in);
        ReadLobbyBadge(in, message.badge);
    });
}

bool ReadLobbyMsgGameInfo(LobbyMsgBytes bytes, LobbyGameSettingsRecord& out)
{
    // ReadLobbySettings already has the signature of a payload reader, and the settings are the
    // whole payload, so no lambda is needed.
    return ReadLobbyMsg(bytes, kLobbyMsgGameInfo, out, ReadLobbySettings);
}

bool ReadLobbyMsgScenario(LobbyMsgBytes bytes, LobbyMsgScenario& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgScenario, out, [](ByteStreamAdapter& in, LobbyMsgScenario& message) {
        WorldManager::ReadScenarioInfo(in, message.scenario);
        ReadLobbySettings(in, message.settings);
        ReadLobbyPlayers(in, message.players);
    });
}

// Fills the same record type as ReadLobbyMsgPlayerUpdate, so once read, the two look alike; the
// caller must remember from the tag that this one is a request.
bool ReadLobbyMsgRequestPlayerUpdate(LobbyMsgBytes bytes, LobbyMsgPlayerUpdate& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgRequestPlayerUpdate, out,
                        [](ByteStreamAdapter& in, LobbyMsgPlayerUpdate& message) {
                            message.slot = ReadLobbySlot(in);
                            ReadLobbyPlayer(in, message.player);
                        });
}

bool ReadLobbyMsgGameStart(LobbyMsgBytes bytes, LobbyMsgGameStart& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgGameStart, out, [](ByteStreamAdapter& in, LobbyMsgGameStart& message) {
        ReadLobbyPlayers(in, message.players);
    });
}

bool ReadLobbyMsgChat(LobbyMsgBytes bytes, LobbyChatRecord& out)
{
    // Any non-zero flag byte counts as private. Overlong texts are shortened by ReadLobbyWideText,
    // not refused.
    return ReadLobbyMsg(bytes, kLobbyMsgChat, out, [](ByteStreamAdapter& in, LobbyChatRecord& chat) {
        chat.isPrivate = in.ReadUInt8() != 0;
        chat.recipient = ReadLobbyWideText(in);
        chat.message = ReadLobbyWideText(in);
    });
}

// The record is a plain int here, and its value is passed on without a range check, negative
// numbers included.
bool ReadLobbyMsgReadyToStart(LobbyMsgBytes bytes, int32_t& out)
{
    return ReadLobbyMsg(bytes, kLobbyMsgReadyToStart, out,
                        [](ByteStreamAdapter& in, int32_t& value) { value = in.ReadInt32(); });
}

// With no payload to read, matching the tag is the entire test. An empty or short buffer gives tag
// 0 and so returns false.
bool ReadLobbyMsgBadgeTransfer(LobbyMsgBytes bytes)
{
    return GetLobbyMsgTag(bytes) == kLobbyMsgBadgeTransfer;
}
