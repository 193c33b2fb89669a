// The Steam stand-in's ticket signing key, a PEM file the player names
// (GRAVETIDE_STEAM_TICKET_KEY): whatever the file holds, taking it either
// refuses it or gives a key that signs a ticket of the shared layout.
//
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string pem(reinterpret_cast<const char*>(data), size);
    const bool taken = SteamStandIn::SetTicketSigningKey(pem);
    const uint8_t block[5] = {'G', 'T', 'S', 'V', '1'};
    const std::vector<uint8_t> ticket = SteamStandIn::MakeTicket(1, 2, 3, block, sizeof block);
    if (taken != !ticket.empty()) std::abort();
    if (taken && ticket.size() != SteamStandIn::kTicketHeaderSize + sizeof block + SteamStandIn::kTicketSignatureSize)
        std::abort();
    SteamStandIn::SetTicketSigningKey("");
    return 0;
}
