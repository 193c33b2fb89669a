// The operator's update offer file as the service reads it at start. What
// it accepts stays within the bounds the game is sent: a version of clean
// text and a printable web address without spaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/OnlineService/PatchCalls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OnlineService::PatchOfferEntry offer;
    std::string reason;
    if (!OnlineService::ParsePatchOfferFile(text, offer, reason)) {
        if (!offer.location.empty() || reason.empty()) std::abort();
        return 0;
    }
    if (offer.location.empty()) {
        if (!offer.version.empty()) std::abort();
        return 0;
    }
    if (offer.version.empty() || offer.version.size() > OnlineService::kMaxPatchVersionBytes ||
        offer.location.size() > OnlineService::kMaxPatchLocationBytes)
        std::abort();
    for (char c : offer.location) {
        if (c <= ' ' || c >= 0x7F) std::abort();
    }
    return 0;
}
