// Texts the server hands the online client that name players and places:
// Steam aliases ("/steam/<id>") and the single-sign-on address of the
// client settings. An alias that reads as an ID must come back from that
// ID; a host taken from an address never carries the characters that end
// or redirect an authority.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The bytes as UTF-16 units, pairwise, for the alias reader.
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const Corvex::WideString alias(units.data(), static_cast<uint32_t>(units.size()));
    const CSteamID id = Corvex::SteamIDFromAlias(alias);
    if (id.ConvertToUint64() != 0 && !(Corvex::SteamIDFromAlias(Corvex::SteamAliasFromID(id)) == id)) {
        std::abort();
    }
    // The same bytes as a narrow alias, one unit per byte.
    std::vector<char16_t> wide(text.begin(), text.end());
    Corvex::SteamIDFromAlias(Corvex::WideString(wide.data(), static_cast<uint32_t>(wide.size())));

    Corvex::NarrowString host;
    const Corvex::NarrowString address(text.data(), static_cast<uint32_t>(text.size()));
    if (Corvex::GetHttpsAddressHost(address, host)) {
        const std::string name(host.c_str(), host.Length());
        if (name.empty() || name.find_first_of("@/?#:") != std::string::npos) std::abort();
    }
    return 0;
}
