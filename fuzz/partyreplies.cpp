// The replies of the party's web calls as the service sends them: the
// result-only replies and the single-player call's key, statistics and
// items. Whatever reads leaves every result within its enumeration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/PartyWebJobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size > 1 << 16) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<uint32_t>(size);

    const Corvex::EnumerationRange* const ranges[] = {
        &Corvex::kMatchReportResultsEventResultRange, &Corvex::kPartyUpdateHostEventResultRange,
        &Corvex::kPartyPeerAddEventResultRange, &Corvex::kPartyPeerUpdateEventResultRange};
    for (const Corvex::EnumerationRange* range : ranges) {
        Corvex::JsonStream::ReadStream stream(text, length, true);
        int32_t result = -1;
        if (Corvex::ReadPartyResultReply(stream, *range, result) && (result < range->lowest || result > range->highest))
            std::abort();
    }

    Corvex::JsonStream::ReadStream stream(text, length, true);
    Corvex::MatchCreateOrReportSinglePlayerEvent::Info info;
    if (Corvex::ReadCreateOrReportSinglePlayerReply(stream, info)) {
        const Corvex::EnumerationRange& range = Corvex::kMatchCreateOrReportSinglePlayerEventResultRange;
        if (info.result < range.lowest || info.result > range.highest) std::abort();
    }
    return 0;
}
