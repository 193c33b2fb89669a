#pragma once
// An Ed25519 key pair made at test time for the Steam stand-in's tickets,
// and the check a ticket's reader makes of one (layout in SteamStandIn.h).
#include <cstdint>
#include <string>
#include <vector>

namespace SteamTickets {

struct TicketKeyPair {
    std::string privatePem;
    std::string publicPem;
};

// A fresh pair; both texts empty when OpenSSL could not make one.
TicketKeyPair MakeTicketKeyPair();

// The fields of a ticket whose signature verifies with `publicPem`.
struct TicketFields {
    uint8_t version = 0;
    uint64_t steamId = 0;
    uint32_t appId = 0;
    uint64_t issueTime = 0;
    std::vector<uint8_t> data;
};
// False when the layout or the signature is wrong.
bool ReadTicket(const std::vector<uint8_t>& ticket, const std::string& publicPem, TicketFields& out);

} // namespace SteamTickets
