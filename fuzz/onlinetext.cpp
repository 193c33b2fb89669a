// Text the online client receives from the server: base64 fields and
// compressed blob texts, percent-encoded parameters and UTF-8 strings.
// Whatever decodes must encode and decode back to the same bytes, and no
// reader writes beyond the buffer it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/BinaryText.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/StringFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto length = static_cast<uint32_t>(size);

    // Base64: a small output with a guard behind it.
    std::vector<uint8_t> decoded(64 + 1, 0xA5);
    uint32_t capacity = 64;
    if (Base64Decode(text.data(), length, decoded.data(), capacity)) {
        std::vector<char> encoded(capacity / 3 * 4 + 8);
        uint32_t encodedSize = uint32_t(encoded.size());
        std::vector<uint8_t> again(capacity + 1);
        uint32_t againSize = capacity;
        if (!Base64Encode(decoded.data(), capacity, encoded.data(), encodedSize) ||
            !Base64Decode(encoded.data(), encodedSize, again.data(), againSize) || againSize != capacity ||
            std::memcmp(again.data(), decoded.data(), capacity) != 0) {
            std::abort();
        }
    }
    if (decoded[64] != 0xA5) std::abort();

    // Blob text: an output smaller than the work buffer, with a guard.
    std::vector<uint8_t> out(100 + 1, 0x5A);
    std::vector<uint8_t> work(Corvex::kBinaryTextBufferSize);
    uint32_t count = 0;
    if (Corvex::ConvertStringToBinary(text.c_str(), out.data(), 100, work.data(), uint32_t(work.size()), count) &&
        count > 100) {
        std::abort();
    }
    if (out[100] != 0x5A) std::abort();

    // UTF-8 to UTF-16 and back: the second pass must change nothing.
    const Corvex::NarrowString narrow(text.data(), length, false);
    Corvex::WideString wide, wideAgain;
    Corvex::NarrowString utf8;
    if (!narrow.ToWide(wide) || !wide.ToUtf8(utf8) || !utf8.ToWide(wideAgain) || !(wide == wideAgain)) {
        std::abort();
    }

    // Percent-decoding never grows the text.
    if (Corvex::UrlDecode(narrow).Length() > length) std::abort();
    return 0;
}
