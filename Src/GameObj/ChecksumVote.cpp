/*
 * Gathers one checksum per peer, picks the value that wins the count and passes each peer that
 * differs to a report interface, whose game version forwards to the game object. AddChecksum fills
 * the map and Vote drains it, so each vote needs fresh checksums. The set of reported peers
 * survives a vote and silences repeats until Reset.
 */
#include "Src/GameObj/ChecksumVote.h"

#include <cstdio>
#include <vector>

#include "Engine/Plat/Options.h"
#include "Src/GameObj/GameObj.h"

void GameSyncErrorReport::OnSyncError(uint64_t peer, int32_t frame, const char* text)
{
    m_game.OnSyncError(peer, frame, text);
}

// The global qualifier picks the free function; without it the method would call itself without
// end.
void GameSyncErrorReport::DumpSyncErrorBlocks(int32_t frame)
{
    ::DumpSyncErrorBlocks(frame);
}

void ChecksumVote::AddChecksum(uint64_t peer, int32_t checksum)
{
    // Without checks every peer agrees.
    const int32_t stored = Plat::Options::Exist("NoCRC") ? 1 : checksum;
    m_checksums[static_cast<uint32_t>(peer)] = Held{peer, stored};
}

void ChecksumVote::Vote(uint64_t preferredPeer, int32_t frame)
{
    std::map<uint32_t, int> counts; // by value, ascending as unsigned
    for (const auto& [key, held] : m_checksums) ++counts[static_cast<uint32_t>(held.checksum)];

    uint32_t majority = 0;
    int best = 0;
    if (const auto preferred = m_checksums.find(static_cast<uint32_t>(preferredPeer)); preferred != m_checksums.end()) {
        majority = static_cast<uint32_t>(preferred->second.checksum);
        // The preferred value enters with 1, not its real count: it wins when all values are held
        // once, but a two-to-two tie of 3 and 7 goes to 3 even if 7 is preferred.
        best = 1;
    }
    for (const auto& [value, count] : counts) {
        if (count > best) {
            majority = value;
            best = count;
        }
    }

    // Copies: a report may reach back into the owner.
    std::vector<Held> mismatching;
    const Held* reference = nullptr;
    for (const auto& [key, held] : m_checksums) {
        if (static_cast<uint32_t>(held.checksum) != majority) {
            if (m_reported.count(key) == 0) mismatching.push_back(held);
        } else if (reference == nullptr) {
            reference = &held;
        }
    }
    const uint32_t referenceChecksum = reference ? static_cast<uint32_t>(reference->checksum) : majority;
    // Emptied before any report goes out, so a checksum added from inside a report is kept for the
    // next vote.
    m_checksums.clear();
    for (const Held& held : mismatching) {
        m_reported.insert(static_cast<uint32_t>(held.peer));
        char text[64];
        std::snprintf(text, sizeof(text), "Checksum: %X != %X", static_cast<uint32_t>(held.checksum),
                      referenceChecksum);
        m_report.OnSyncError(held.peer, frame, text);
    }
    if (!mismatching.empty()) m_report.DumpSyncErrorBlocks(frame);
}

void ChecksumVote::Reset()
{
    m_checksums.clear();
    m_reported.clear();
}

std::map<uint32_t, int32_t> ChecksumVote::GetChecksums() const
{
    std::map<uint32_t, int32_t> checksums;
    for (const auto& [key, held] : m_checksums) checksums.emplace(key, held.checksum);
    return checksums;
}
