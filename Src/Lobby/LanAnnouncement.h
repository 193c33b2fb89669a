#pragma once
// LAN game announcements: what a machine that hosts an open game on the
// local network broadcasts about once a second, and what the LAN lobby's
// game list is made of. The bytes are laid out in lobby/README.md ("LAN
// announcements"); every integer is little-endian.
//
// The reader trusts nothing: it checks every length and count against its
// bound before anything is allocated for it, refuses texts with characters
// they cannot hold, counts that contradict each other, an id or a port of
// 0 and any byte left after the record, and leaves its output untouched
// when it refuses. The writer refuses (empty result) a record that the
// reader would refuse, so what is sent always reads back.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Src/GameObj/NetEvent.h"
#include "Src/Lobby/LobbyGameDescription.h"

// The UDP port the announcements go to unless the settings name another.
inline constexpr uint16_t kLanAnnouncementPort = 6113;

// "GTLA" and the layout's version.
inline constexpr uint8_t kLanAnnouncementMagic[4] = {'G', 'T', 'L', 'A'};
inline constexpr uint8_t kLanAnnouncementVersion = 1;

// Bounds of the record's lists and texts (texts in characters).
inline constexpr size_t kLanAnnouncementNameLength = GameInfo::kNameSize - 1;
inline constexpr size_t kLanAnnouncementMaxOptions = 16;
inline constexpr size_t kLanAnnouncementMaxWinConditions = 8;
inline constexpr size_t kLanAnnouncementWinConditionNameLength = 32;
inline constexpr int32_t kLanAnnouncementMaxPlaces = 16;
// The longest record these bounds allow, well inside one Ethernet frame; a
// datagram above it is refused before it is read.
inline constexpr size_t kLanAnnouncementMaxBytes =
    4 + 1 + 8 + 2 +                        // magic, version, id, port
    (1 + 2 * kLanAnnouncementNameLength) + // game name
    (1 + LobbyLANGameSummary::kVersionLength) + (1 + LobbyLANGameSummary::kModNameLength) +
    (1 + 2 * LobbyLANGameSummary::kModDisplayNameLength) + (1 + LobbyLANGameSummary::kModVersionLength) +
    (1 + 2 * LobbyLANGameSummary::kScenarioNameLength) + 4 + 1 + // texts, counts, flags
    (1 + 8 * kLanAnnouncementMaxOptions) +                       // options
    (1 + kLanAnnouncementMaxWinConditions * (4 + 1 + 2 * kLanAnnouncementWinConditionNameLength));
static_assert(kLanAnnouncementMaxBytes <= 1400);

struct LanAnnouncement {
    uint64_t gameId = 0;   // tells this game from every other on the network (never 0)
    uint16_t joinPort = 0; // where the host takes joiners, at the datagram's source address
    std::u16string gameName;
    // Slots that are not computer players, and those of them taken.
    int32_t maxPlaces = 0;
    int32_t placesTaken = 0;
    // Version, mod, scenario, observer counts, flags, options and win
    // conditions, as the host's game set-up keeps them.
    LobbyLANGameSummary summary;
};

// The datagram, or empty when the record breaks a bound.
std::vector<uint8_t> WriteLanAnnouncement(const LanAnnouncement& announcement);
// False, with `out` untouched, for anything but one whole valid record.
bool ReadLanAnnouncement(std::span<const uint8_t> bytes, LanAnnouncement& out);

// A received announcement as a session event (kind 5) for the lobby's
// handlers: the datagram's bytes and the dotted IPv4 address it came from.
inline constexpr int32_t kLanAnnouncementEvent = 5;

class LanAnnouncementEvent final : public Net::Event {
public:
    LanAnnouncementEvent(std::vector<uint8_t> data, std::string source)
        : Event(kLanAnnouncementEvent), bytes(std::move(data)), sourceAddress(std::move(source))
    {}
    std::vector<uint8_t> bytes;
    std::string sourceAddress;
};

// Fills a LAN game description from an announcement's bytes: its summary,
// id, name, places and the host address (source address and join port).
// False, with the description untouched, when the bytes do not read.
bool ReadLanGameDescription(std::span<const uint8_t> bytes, const std::string& sourceAddress,
                            LobbyLANGameDescription& out);
