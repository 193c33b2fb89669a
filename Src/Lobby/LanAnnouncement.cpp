/*
 * Converts a hosted LAN game's record to a datagram and back. The writer and the reader walk the
 * fields in the same order and share the place-count check, the flag bits and the length bounds,
 * so a change to one side needs the same change on the other. Both stop at the first field that
 * breaks a rule: writing then gives an empty result, and reading leaves the caller's record as it
 * was. ReadLanGameDescription builds on the reader and adds the sender's address to fill an entry
 * of the game list.
 */
#include "Src/Lobby/LanAnnouncement.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint8_t kFlagDevMode = 0x01;
constexpr uint8_t kFlagPassword = 0x02;
// Bits outside this mask make the reader refuse the record, so a new flag must be added here too.
constexpr uint8_t kKnownFlags = kFlagDevMode | kFlagPassword;

// Appends little-endian fields to a growing byte vector. The text methods check the whole text
// before they write its length, so a refused text adds no bytes.
class AnnouncementWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v)
    {
        // Low byte first: 6113 (0x17E1) goes out as E1, then 17.
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(v >> shift));
    }
    void U64(uint64_t v)
    {
        for (int shift = 0; shift < 64; shift += 8) U8(static_cast<uint8_t>(v >> shift));
    }
    // False when the text is too long or holds a character it cannot.
    bool Narrow(const std::string& text, size_t limit)
    {
        // The length is sent as one byte, so a limit passed here must not exceed 255.
        if (text.size() > limit) return false;
        for (char c : text) {
            // Printable ASCII only. A byte above 0x7F is refused whether char is signed (negative,
            // below 0x20) or unsigned (above 0x7E).
            if (c < 0x20 || c > 0x7E) return false;
        }
        U8(static_cast<uint8_t>(text.size()));
        for (char c : text) U8(static_cast<uint8_t>(c));
        return true;
    }
    bool Wide(const std::u16string& text, size_t limit)
    {
        // The limit counts UTF-16 units, not bytes. An embedded zero is refused because the reader
        // refuses one as well.
        if (text.size() > limit || text.find(u'\0') != std::u16string::npos) return false;
        U8(static_cast<uint8_t>(text.size()));
        for (char16_t c : text) U16(static_cast<uint16_t>(c));
        return true;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Walks the datagram with m_pos, which never passes the end because each read checks what is left
// first. A failed read may already have consumed bytes, so the caller must give up at the first
// false, as the code below does.
class AnnouncementReader {
public:
    explicit AnnouncementReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool U8(uint8_t& v)
    {
        if (m_pos >= m_bytes.size()) return false;
        v = m_bytes[m_pos++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        uint8_t lo = 0;
        uint8_t hi = 0;
        if (!U8(lo) || !U8(hi)) return false;
        v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (Left() < 4) return false;
        v = 0;
        for (int shift = 0; shift < 32; shift += 8) v |= static_cast<uint32_t>(m_bytes[m_pos++]) << shift;
        return true;
    }
    bool U64(uint64_t& v)
    {
        if (Left() < 8) return false;
        v = 0;
        for (int shift = 0; shift < 64; shift += 8) v |= static_cast<uint64_t>(m_bytes[m_pos++]) << shift;
        return true;
    }
    bool Narrow(std::string& out, size_t limit)
    {
        uint8_t n = 0;
        // The length is held against both the field's limit and the bytes left before anything is
        // reserved; the loop can then index without further checks.
        if (!U8(n) || n > limit || Left() < n) return false;
        std::string text;
        text.reserve(n);
        for (uint8_t i = 0; i < n; ++i) {
            const uint8_t c = m_bytes[m_pos++];
            if (c < 0x20 || c > 0x7E) return false;
            text.push_back(static_cast<char>(c));
        }
        out = std::move(text);
        return true;
    }
    bool Wide(std::u16string& out, size_t limit)
    {
        uint8_t n = 0;
        // Each character takes two bytes. With 5 bytes left, 5 / 2 gives 2, so a claimed length of
        // 3 is refused.
        if (!U8(n) || n > limit || Left() / 2 < n) return false;
        std::u16string text;
        text.reserve(n);
        for (uint8_t i = 0; i < n; ++i) {
            uint16_t c = 0;
            if (!U16(c) || c == 0) return false;
            text.push_back(static_cast<char16_t>(c));
        }
        out = std::move(text);
        return true;
    }
    size_t Left() const { return m_bytes.size() - m_pos; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// For example 8 places with 3 taken, 2 observer places and 1 observer agree; with 0 taken the same
// observer would be present without a taken place, and the record is refused. The upper bound of
// 16 also lets the writer store each count in one byte without loss.
bool PlaceCountsAgree(int32_t maxPlaces, int32_t taken, int32_t observerPlaces, int32_t observers)
{
    // Taken places and observer places are both among the places; present
    // observers are both taken places and observer places.
    return maxPlaces >= 0 && maxPlaces <= kLanAnnouncementMaxPlaces && taken >= 0 && taken <= maxPlaces &&
           observerPlaces >= 0 && observerPlaces <= maxPlaces && observers >= 0 && observers <= observerPlaces &&
           observers <= taken;
}

} // namespace

std::vector<uint8_t> WriteLanAnnouncement(const LanAnnouncement& a)
{
    const LobbyLANGameSummary& s = a.summary;
    if (a.gameId == 0 || a.joinPort == 0) return {};
    if (!PlaceCountsAgree(a.maxPlaces, a.placesTaken, s.observerPlusOpenCount, s.observerCount)) return {};
    // Checked before writing, since both list sizes are later cast to a single byte.
    if (s.options.size() > kLanAnnouncementMaxOptions || s.winConditions.size() > kLanAnnouncementMaxWinConditions) {
        return {};
    }
    AnnouncementWriter w;
    for (uint8_t c : kLanAnnouncementMagic) w.U8(c);
    w.U8(kLanAnnouncementVersion);
    w.U64(a.gameId);
    w.U16(a.joinPort);
    if (!w.Wide(a.gameName, kLanAnnouncementNameLength) || !w.Narrow(s.version, LobbyLANGameSummary::kVersionLength) ||
        !w.Narrow(s.modName, LobbyLANGameSummary::kModNameLength) ||
        !w.Wide(s.modDisplayName, LobbyLANGameSummary::kModDisplayNameLength) ||
        !w.Narrow(s.modVersion, LobbyLANGameSummary::kModVersionLength) ||
        !w.Wide(s.scenarioName, LobbyLANGameSummary::kScenarioNameLength)) {
        return {};
    }
    w.U8(static_cast<uint8_t>(a.maxPlaces));
    w.U8(static_cast<uint8_t>(a.placesTaken));
    w.U8(static_cast<uint8_t>(s.observerPlusOpenCount));
    w.U8(static_cast<uint8_t>(s.observerCount));
    // Any non-zero value sets the bit, so a devMode of 5 reads back as 1. Both flags together give
    // 0x03.
    w.U8(static_cast<uint8_t>((s.devMode != 0 ? kFlagDevMode : 0) | (s.hasPassword != 0 ? kFlagPassword : 0)));
    w.U8(static_cast<uint8_t>(s.options.size()));
    for (const GameOption& option : s.options) {
        // The cast keeps the bit pattern: an id of -1 travels as 0xFFFFFFFF and the reader's cast
        // turns it back into -1.
        w.U32(static_cast<uint32_t>(option.id));
        w.U32(option.choice);
    }
    w.U8(static_cast<uint8_t>(s.winConditions.size()));
    for (const auto& [id, name] : s.winConditions) {
        w.U32(static_cast<uint32_t>(id));
        if (!w.Wide(name.text, kLanAnnouncementWinConditionNameLength)) return {};
    }
    // The bounds checked above already add up to no more than this. It catches a field added to
    // the layout but not to kLanAnnouncementMaxBytes, whose records the reader would refuse by
    // size.
    if (w.Bytes().size() > kLanAnnouncementMaxBytes) return {};
    // Bytes() returns a reference, so without the move the vector would be copied.
    return std::move(w.Bytes());
}

bool ReadLanAnnouncement(std::span<const uint8_t> bytes, LanAnnouncement& out)
{
    if (bytes.size() > kLanAnnouncementMaxBytes) return false;
    AnnouncementReader r(bytes);
    for (uint8_t expected : kLanAnnouncementMagic) {
        uint8_t c = 0;
        if (!r.U8(c) || c != expected) return false;
    }
    uint8_t version = 0;
    if (!r.U8(version) || version != kLanAnnouncementVersion) return false;

    // Everything is read into this local record and moved to the output only after the last check,
    // so a refusal halfway leaves no partial result.
    LanAnnouncement a;
    LobbyLANGameSummary& s = a.summary;
    if (!r.U64(a.gameId) || a.gameId == 0 || !r.U16(a.joinPort) || a.joinPort == 0) return false;
    if (!r.Wide(a.gameName, kLanAnnouncementNameLength) || !r.Narrow(s.version, LobbyLANGameSummary::kVersionLength) ||
        !r.Narrow(s.modName, LobbyLANGameSummary::kModNameLength) ||
        !r.Wide(s.modDisplayName, LobbyLANGameSummary::kModDisplayNameLength) ||
        !r.Narrow(s.modVersion, LobbyLANGameSummary::kModVersionLength) ||
        !r.Wide(s.scenarioName, LobbyLANGameSummary::kScenarioNameLength)) {
        return false;
    }
    uint8_t counts[4] = {};
    for (uint8_t& count : counts) {
        if (!r.U8(count)) return false;
    }
    a.maxPlaces = counts[0];
    a.placesTaken = counts[1];
    s.observerPlusOpenCount = counts[2];
    s.observerCount = counts[3];
    if (!PlaceCountsAgree(a.maxPlaces, a.placesTaken, s.observerPlusOpenCount, s.observerCount)) return false;

    uint8_t flags = 0;
    // An unknown bit refuses the whole record: 0x04 fails, while 0x00 to 0x03 pass.
    if (!r.U8(flags) || (flags & ~kKnownFlags) != 0) return false;
    s.devMode = (flags & kFlagDevMode) != 0 ? 1 : 0;
    s.hasPassword = (flags & kFlagPassword) != 0 ? 1 : 0;

    // An option is 8 bytes, a 4-byte id and a 4-byte choice. With 23 bytes left, 23 / 8 gives 2,
    // so a count of 3 is refused before the list is resized.
    uint8_t optionCount = 0;
    if (!r.U8(optionCount) || optionCount > kLanAnnouncementMaxOptions || r.Left() / 8 < optionCount) return false;
    s.options.resize(optionCount);
    for (GameOption& option : s.options) {
        uint32_t id = 0;
        if (!r.U32(id) || !r.U32(option.choice)) return false;
        option.id = static_cast<int32_t>(id);
    }
    // The least size is 4 + 1 = 5 bytes, for an empty name. With 9 bytes left, 9 / 5 gives 1, so a
    // count of 2 fails before the reserve.
    uint8_t winCount = 0;
    // Each win condition takes at least its id and its name's length.
    if (!r.U8(winCount) || winCount > kLanAnnouncementMaxWinConditions || r.Left() / 5 < winCount) return false;
    s.winConditions.reserve(winCount);
    for (uint8_t i = 0; i < winCount; ++i) {
        uint32_t id = 0;
        std::u16string name;
        if (!r.U32(id) || !r.Wide(name, kLanAnnouncementWinConditionNameLength)) return false;
        s.winConditions.emplace_back(static_cast<int32_t>(id), LocString(std::move(name)));
    }
    // Fields appended to the layout fail here in readers that do not know them, even under the
    // same version number.
    if (r.Left() != 0) return false;
    out = std::move(a);
    return true;
}

// Parses into a local announcement first and touches the description only once that succeeded. An
// empty source address is refused, as no host address could be formed from it.
bool ReadLanGameDescription(std::span<const uint8_t> bytes, const std::string& sourceAddress,
                            LobbyLANGameDescription& out)
{
    LanAnnouncement announcement;
    if (sourceAddress.empty() || !ReadLanAnnouncement(bytes, announcement)) return false;
    // The record carries only the port; the address part is the one the datagram came from.
    const std::string hostAddress = sourceAddress + ":" + std::to_string(announcement.joinPort);
    out.ApplyAnnouncement(announcement.gameId, std::move(announcement.gameName),
                          LobbyPlaceCounts{announcement.maxPlaces, announcement.placesTaken,
                                           announcement.summary.observerPlusOpenCount,
                                           announcement.summary.observerCount},
                          std::move(announcement.summary), hostAddress);
    return true;
}
