/*
 * Gathers the commands of all players into bundles that every machine can apply in the same order,
 * and compares the checksums the players report for each frame. AddCommand queues by sender, and
 * Emit makes a bundle once every player has a command waiting. RemovePlayer can release bundles
 * and checksum frames that were held up by the player leaving. Results are appended to the
 * caller's lists; sending them is up to the caller. WriteBundle and ReadBundle convert a bundle to
 * and from bytes, and DirectSyncOutbox tracks a player's own commands until they come back in one.
 */
#include "corvex/internal/match/DirectSyncHub.h"

#include <algorithm>
#include <utility>

namespace Corvex {

namespace {

constexpr size_t kEntryHeader = 4;
constexpr size_t kBundleHeader = 2;

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* bytes)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

} // namespace

void DirectSyncHub::Start(const std::vector<uint8_t>& players)
{
    Reset();
    m_players = players;
    // Sorted and without duplicates, {3, 1, 3} becoming {1, 3}: IsPlayer's binary search relies on
    // it, and so does the order of entries in a bundle.
    std::sort(m_players.begin(), m_players.end());
    m_players.erase(std::unique(m_players.begin(), m_players.end()), m_players.end());
    m_started = true;
}

void DirectSyncHub::Reset()
{
    m_started = false;
    m_players.clear();
    m_waiting.clear();
    m_checksums.clear();
}

bool DirectSyncHub::IsPlayer(uint8_t peer) const
{
    return std::binary_search(m_players.begin(), m_players.end(), peer);
}

void DirectSyncHub::AddCommand(uint8_t sender, const std::vector<uint8_t>& bytes, std::vector<Bundle>& out)
{
    if (!m_started || !IsPlayer(sender) || bytes.empty() || bytes.size() > kMaxCommandBytes) return;
    std::deque<std::vector<uint8_t>>& waiting = m_waiting[sender];
    // A full queue gives up its oldest command to make room for the new one.
    if (waiting.size() >= kMaxWaiting) waiting.pop_front();
    waiting.push_back(bytes);
    Emit(out);
}

void DirectSyncHub::RemovePlayer(uint8_t player, std::vector<Bundle>& out, std::vector<std::vector<uint8_t>>& reports)
{
    if (!m_started || !IsPlayer(player)) return;
    // What it sent before it went still counts, in the next bundle.
    std::deque<std::vector<uint8_t>> left;
    if (auto found = m_waiting.find(player); found != m_waiting.end()) {
        left = std::move(found->second);
        m_waiting.erase(found);
    }
    m_players.erase(std::find(m_players.begin(), m_players.end(), player));
    for (auto& [frame, reported] : m_checksums) {
        (void)frame;
        // Otherwise the departed player's checksum would still be compared and listed once the
        // others complete the frame.
        reported.erase(player);
    }
    if (!left.empty()) {
        Bundle bundle;
        // All leftovers go into one bundle, ahead of the others: with two left from player 3, the
        // senders read 3, 3, 1, 2.
        for (std::vector<uint8_t>& bytes : left) bundle.push_back({player, false, std::move(bytes)});
        // The others stand in it with empty entries: a bundle that lacks a
        // player tells every machine that the player has left.
        for (uint8_t other : m_players) bundle.push_back({other, true, {}});
        out.push_back(std::move(bundle));
    }
    // Can yield several bundles: if players 1 and 2 have three and two commands waiting and only
    // player 3 had none, its removal frees two.
    Emit(out);
    CheckFrames(reports);
}

void DirectSyncHub::Emit(std::vector<Bundle>& out)
{
    // With no players the check below would find nobody missing and the loop would add empty
    // bundles without end.
    if (m_players.empty()) return;
    for (;;) {
        // Looks at every queue before taking from one, so no command is removed for a bundle that
        // cannot be completed.
        for (uint8_t player : m_players) {
            auto found = m_waiting.find(player);
            if (found == m_waiting.end() || found->second.empty()) return;
        }
        // One command of every player: a bundle is one tick of every
        // machine. A player that runs ahead waits for the others' next
        // ticks instead of having its own merged into one bundle, which
        // would lose ticks its frames count on (each machine holds back
        // its ticks once they run far enough ahead of its frames).
        Bundle bundle;
        for (uint8_t player : m_players) {
            std::deque<std::vector<uint8_t>>& waiting = m_waiting[player];
            bundle.push_back({player, false, std::move(waiting.front())});
            waiting.pop_front();
        }
        out.push_back(std::move(bundle)); // players are kept ascending
    }
}

void DirectSyncHub::AddChecksum(uint8_t sender, const std::vector<uint8_t>& bytes,
                                std::vector<std::vector<uint8_t>>& reports)
{
    constexpr size_t kReportSize = 9;
    // Byte 0 must be 0; the checksum follows at 1 and the frame number at 5. Bytes past the ninth
    // are ignored.
    if (!m_started || !IsPlayer(sender) || bytes.size() < kReportSize || bytes[0] != 0) return;
    const uint32_t checksum = GetU32(bytes.data() + 1);
    const uint32_t frame = GetU32(bytes.data() + 5);
    // Only a new frame needs room. A report for a frame already held never pushes another out.
    if (m_checksums.size() >= kMaxChecksumFrames && m_checksums.find(frame) == m_checksums.end()) {
        m_checksums.erase(m_checksums.begin());
    }
    m_checksums[frame][sender] = checksum;
    CheckFrames(reports);
}

// Settles the frames that every current player has reported, and keeps the rest for later. A
// settled frame is dropped whether the checksums agree or not, but only disagreement produces a
// report.
void DirectSyncHub::CheckFrames(std::vector<std::vector<uint8_t>>& reports)
{
    for (auto it = m_checksums.begin(); it != m_checksums.end();) {
        const std::map<uint8_t, uint32_t>& reported = it->second;
        bool complete = !m_players.empty();
        for (uint8_t player : m_players) complete = complete && reported.count(player) != 0;
        if (!complete) {
            ++it;
            continue;
        }
        bool agree = true;
        for (const auto& [player, checksum] : reported) {
            (void)player;
            agree = agree && checksum == reported.begin()->second;
        }
        if (!agree) {
            std::vector<uint8_t> report;
            report.push_back(1);
            PutU32(report, it->first);
            // Count and entries follow the type byte and frame number. Each entry takes 9 bytes,
            // so a report on two players has 7 + 18 = 25.
            const uint16_t count = static_cast<uint16_t>(reported.size());
            report.push_back(static_cast<uint8_t>(count));
            report.push_back(static_cast<uint8_t>(count >> 8));
            for (const auto& [player, checksum] : reported) {
                report.push_back(player);
                PutU32(report, checksum);
                PutU32(report, 0);
            }
            reports.push_back(std::move(report));
        }
        it = m_checksums.erase(it);
    }
}

std::vector<uint8_t> DirectSyncHub::WriteBundle(const Bundle& bundle)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(kBundleVersion);
    bytes.push_back(static_cast<uint8_t>(bundle.size()));
    for (const Entry& entry : bundle) {
        bytes.push_back(entry.sender);
        bytes.push_back(entry.empty ? 1 : 0);
        const size_t length = entry.empty ? 0 : entry.bytes.size();
        // The length takes two bytes, low one first: 300 is written as 44, 1.
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        if (!entry.empty) bytes.insert(bytes.end(), entry.bytes.begin(), entry.bytes.end());
    }
    return bytes;
}

// Accepts only a bundle that fills the given length exactly, and leaves out untouched on failure.
// Repeated senders are allowed, as RemovePlayer makes such bundles.
bool DirectSyncHub::ReadBundle(const uint8_t* bytes, size_t length, Bundle& out)
{
    if (bytes == nullptr || length < kBundleHeader || length > kMaxBundleBytes || bytes[0] != kBundleVersion) {
        return false;
    }
    const size_t count = bytes[1];
    Bundle bundle;
    bundle.reserve(count);
    size_t at = kBundleHeader;
    for (size_t i = 0; i < count; ++i) {
        // at never exceeds length here, so the unsigned subtraction cannot wrap.
        if (length - at < kEntryHeader) return false;
        Entry entry;
        entry.sender = bytes[at];
        const uint8_t flags = bytes[at + 1];
        const size_t size = size_t{bytes[at + 2]} | size_t{bytes[at + 3]} << 8;
        at += kEntryHeader;
        // Refuses unknown flag bits, a size beyond the remaining bytes, and an entry marked empty
        // that still claims content.
        if ((flags & ~1u) != 0 || size > length - at || ((flags & 1u) != 0 && size != 0)) return false;
        entry.empty = (flags & 1u) != 0;
        entry.bytes.assign(bytes + at, bytes + at + size);
        at += size;
        bundle.push_back(std::move(entry));
    }
    if (at != length) return false;
    out = std::move(bundle);
    return true;
}

bool DirectSyncOutbox::Add(std::vector<uint8_t> bytes)
{
    // The hub ignores such commands, so one kept here would wait for a bundle that never comes.
    if (bytes.empty() || bytes.size() > DirectSyncHub::kMaxCommandBytes) return false;
    // The hub keeps no more per player either.
    if (m_unbundled.size() >= DirectSyncHub::kMaxWaiting) m_unbundled.pop_front();
    m_unbundled.push_back(std::move(bytes));
    return true;
}

void DirectSyncOutbox::Delivered(const DirectSyncHub::Bundle& bundle, uint8_t self)
{
    for (const DirectSyncHub::Entry& entry : bundle) {
        // Matches by order and not by content: each non-empty entry of our own takes off the
        // oldest command. Empty entries stand for no command and take off none.
        if (entry.sender == self && !entry.empty && !m_unbundled.empty()) m_unbundled.pop_front();
    }
}

} // namespace Corvex
