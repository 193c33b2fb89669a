// Statistics reports as another player's client sends them to the service:
// a definitions block and a records block. The input is a 16-bit
// little-endian length, that many bytes of definitions, then the records.
// Whatever the reader accepts must write back as exactly the bytes it was
// read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/StatsReport.h"

namespace {

bool WritesBack(const Corvex::BinaryStream::WriteStream& out, const uint8_t* bytes, uint32_t length)
{
    return out.GetSize() == length && (length == 0 || std::memcmp(out.GetData(), bytes, length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 17) return 0;
    const uint32_t definitionsLength = data[0] | uint32_t(data[1]) << 8;
    if (definitionsLength > size - 2) return 0;
    const uint8_t* definitions = data + 2;
    const uint8_t* records = definitions + definitionsLength;
    const auto recordsLength = uint32_t(size - 2 - definitionsLength);

    Corvex::StatsReport report;
    if (!Corvex::ReadStatsReport(reinterpret_cast<const char*>(definitions), definitionsLength,
                                 reinterpret_cast<const char*>(records), recordsLength, report)) {
        if (!report.fields.IsEmpty() || !report.tables.IsEmpty() || !report.records.IsEmpty()) std::abort();
        return 0;
    }
    Corvex::BinaryStream::WriteStream definitionsOut;
    Corvex::BinaryStream::WriteStream recordsOut;
    if (!report.WriteDefinitions(definitionsOut) || !report.WriteRecords(recordsOut)) std::abort();
    if (!WritesBack(definitionsOut, definitions, definitionsLength)) std::abort();
    // An empty records block reads as no records, which write as a count.
    if (recordsLength != 0 && !WritesBack(recordsOut, records, recordsLength)) std::abort();
    return 0;
}
