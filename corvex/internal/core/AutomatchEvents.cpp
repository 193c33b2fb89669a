/*
 * Resets the map list reply to its defaults and reads it in order, the result first, leaving the
 * maps unread if that fails.
 */
#include "corvex/internal/core/AutomatchEvents.h"

namespace Corvex {

void AutomatchGetMapsEvent::Info::Reset()
{
    ResultInfo::Reset();
    maps.Clear();
    result = -1;
}

bool AutomatchGetMapsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAutomatchGetMapsEventResultRange, result) &&
               ReplyForms::ReadList(stream, maps);
    });
}

} // namespace Corvex
