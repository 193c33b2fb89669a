/*
 * Checks a checksum report's size and kind before it reads either value.
 */
#include "corvex/internal/session/NetworkMessage.h"

namespace Corvex {

bool CheckSumMessage::GetFrameChecksum(ChecksumInfo& out) const
{
    if (data.Count() < kReportSize || data[0] != CMT_FrameChecksum) {
        return false;
    }
    // Shifts make this independent of alignment and machine byte order: 01 02 00 00 gives 0x0201.
    auto value = [this](uint32_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    out.first = value(1);
    out.second = value(5);
    return true;
}

} // namespace Corvex
