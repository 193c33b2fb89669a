// Version strings as peers show them in the lobby: any bytes. The first
// half of the input is one version, the rest another. What parses must
// have components below the refused limit, and compatibility must be
// symmetric, hold for a text with itself and follow the parsed numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "Src/Lobby/VersionCompare.h"

namespace {

void CheckOneVersion(std::string_view text)
{
    int32_t major = 0, minor = 0, build = 0;
    if (ParseVersion(text, major, minor, build)) {
        constexpr int32_t kRefused = std::numeric_limits<int32_t>::max();
        if (major < 0 || minor < 0 || build < 0 || major == kRefused || minor == kRefused || build == kRefused) {
            std::abort();
        }
    } else if (major != 0 || minor != 0 || build != 0) {
        std::abort();
    }
    if (!VersionsCompatible(text, text)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view a = all.substr(0, size / 2);
    const std::string_view b = all.substr(size / 2);
    CheckOneVersion(a);
    CheckOneVersion(b);
    const bool ab = VersionsCompatible(a, b);
    if (ab != VersionsCompatible(b, a)) std::abort();
    int32_t ma = 0, na = 0, ba = 0, mb = 0, nb = 0, bb = 0;
    if (a != b && ParseVersion(a, ma, na, ba) && ParseVersion(b, mb, nb, bb) && ab != (ma == mb && na == nb)) {
        std::abort();
    }
    return 0;
}
