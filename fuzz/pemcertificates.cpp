// The certificate file "-onlineCertificateFile" names, as the start-up
// splits it into the blocks the online client trusts: any bytes. Every
// block must be one whole BEGIN to END block of the file, in the file's
// order and apart from the others, with no second BEGIN inside; never more
// than the limit; a file without a BEGIN line gives none; and a smaller
// limit must give the first blocks of the larger one's answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Src/App/AppInit.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

void CheckPemBlocks(std::string_view pem, const std::vector<std::string>& blocks, size_t limit)
{
    if (blocks.size() > limit) std::abort();
    if (pem.find(kPemBegin) == std::string_view::npos && !blocks.empty()) std::abort();
    size_t at = 0;
    for (const std::string& block : blocks) {
        const std::string_view text(block);
        if (text.size() < kPemBegin.size() + kPemEnd.size() + 1 || text.back() != '\n') std::abort();
        const std::string_view body = text.substr(0, text.size() - 1);
        if (!body.starts_with(kPemBegin) || !body.ends_with(kPemEnd)) std::abort();
        if (body.find(kPemBegin, 1) != std::string_view::npos) std::abort();
        const size_t found = pem.find(body, at);
        if (found == std::string_view::npos) std::abort();
        at = found + body.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const std::string_view pem(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = Corvex::NetworkSettings::kMaxCertificates;
    const std::vector<std::string> all = AppInit::SplitPemCertificates(pem, kLimit);
    CheckPemBlocks(pem, all, kLimit);
    for (const size_t limit : {size_t{0}, size_t{1}, size_t{2}}) {
        const std::vector<std::string> first = AppInit::SplitPemCertificates(pem, limit);
        CheckPemBlocks(pem, first, limit);
        // A file the larger limit takes whole gives its first blocks here.
        if (!all.empty() &&
            (first.size() != std::min(limit, all.size()) || !std::equal(first.begin(), first.end(), all.begin()))) {
            std::abort();
        }
    }
    return 0;
}
