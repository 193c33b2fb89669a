#include "tools/OnlineService/MatchReportLayout.h"

namespace OnlineService {

bool ReadMatchReport(std::string_view, std::string_view, size_t, MatchReportRow&, std::string& reason)
{
    reason = "the report reader is not built in";
    return false;
}

} // namespace OnlineService
