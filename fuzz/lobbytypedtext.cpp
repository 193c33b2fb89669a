// Texts the multiplayer forms take from outside: an address typed into the
// direct-connection box and a name another machine sent, both any UTF-16
// units (the input's bytes in little-endian pairs). An address that is
// taken must come back as four numbers 0-255 and the port; a cleaned name
// must keep its bound and hold no control character and no lone half of a
// surrogate pair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

void CheckAddress(const std::string& address)
{
    int parts = 0;
    size_t at = 0;
    while (at <= address.size()) {
        const size_t end = address.find_first_of(".:", at);
        if (end == std::string::npos) break;
        const std::string number = address.substr(at, end - at);
        if (number.empty() || number.size() > 3 || std::atoi(number.c_str()) > 255) std::abort();
        ++parts;
        at = end + 1;
        if (address[end] == ':') break;
    }
    if (parts != 4 || address.substr(at) != "6112") std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    LobbyGameDescription game;
    if (MakeDirectConnectionGame(text, 6112, game)) {
        if (text.size() > 15) std::abort();
        CheckAddress(game.GetHostAddress());
    }
    const size_t bound = size > 0 ? data[0] % 40 : 0;
    const std::u16string clean = CleanLobbyText(text, bound);
    if (clean.size() > bound) std::abort();
    for (size_t i = 0; i < clean.size(); ++i) {
        const char16_t c = clean[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
        if (c >= 0xD800 && c <= 0xDBFF && (i + 1 >= clean.size() || clean[i + 1] < 0xDC00 || clean[i + 1] > 0xDFFF))
            std::abort();
        if (c >= 0xDC00 && c <= 0xDFFF && (i == 0 || clean[i - 1] < 0xD800 || clean[i - 1] > 0xDBFF)) std::abort();
    }
    return 0;
}
