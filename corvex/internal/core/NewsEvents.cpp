/*
 * Resets and parses the three news replies. Each ReadJson gives ReplyForms::ReadReply a lambda
 * that reads the result and then the lists in reply order; the && chain stops at the first
 * failure, so the lists after it are not read.
 */
#include "corvex/internal/core/NewsEvents.h"

namespace Corvex {

void NewsGetOnlineStatsEvent::Info::Reset()
{
    ResultInfo::Reset();
    // The constructor calls Reset as well, so a new record holds -1 and is not mistaken for result
    // 0, which means the statistics are there.
    result = -1;
    stats.Clear();
}

bool NewsGetOnlineStatsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kNewsGetOnlineStatsEventResultRange, result) &&
               ReplyForms::ReadList(stream, stats);
    });
}

void NewsGetTipsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    tips.Clear();
}

bool NewsGetTipsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kNewsGetTipsEventResultRange, result) &&
               ReplyForms::ReadWStringList(stream, tips);
    });
}

void NewsGetNewsEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    news.Clear();
    events.Clear();
}

bool NewsGetNewsEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kNewsGetNewsEventResultRange, result) &&
               ReplyForms::ReadList(stream, news) && ReplyForms::ReadList(stream, events);
    });
}

} // namespace Corvex
