/*
 * Delivers a stats report as one form post and turns the reply into one event. CreatePostStatsJob
 * checks the block sizes and builds the job, which takes the match ID at construction because the
 * stats service's Post sets it only around that call. Run is then called repeatedly: the first
 * pass fills the form, later ones wait, and the last reads the reply and ends the job.
 */
#include "corvex/internal/core/WorldwideStatsPostingService.h"

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

NarrowString StatsBlockText(const NetworkArray<char>& block)
{
    // An empty block and a failed encoding both give empty text, so the parameter is still sent.
    if (block.IsEmpty()) return NarrowString();
    // 4 * ceil(n / 3) characters and the terminator.
    NetworkArray<char> text;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 + 1 = 9, which is 8
    // characters and the terminator.
    uint32_t capacity = (block.Count() + 2) / 3 * 4 + 1;
    if (!text.Resize(capacity, '\0')) return NarrowString();
    if (!Base64Encode(reinterpret_cast<const uint8_t*>(block.begin()), block.Count(), text.begin(), capacity)) {
        return NarrowString();
    }
    return NarrowString(text.begin(), capacity);
}

} // namespace

WorldwidePostStatsAsync::WorldwidePostStatsAsync(uint64_t matchId, const char* definitions, uint32_t definitionsLength,
                                                 const char* records, uint32_t recordsLength, const NarrowString& name,
                                                 int32_t value)
    : PostStatsAsync(definitions, definitionsLength, records, recordsLength, name, value),
      WorldwideAsyncJob("PostStatsAsync", WorldwideCallContext::kGuardProfile, GetJobID()), m_matchId(matchId)
{
    m_event.info.jobId = GetJobID();
}

bool WorldwidePostStatsAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        HttpURLBuilder& request = call.GetRequest();
        request.SetPath(kPath);
        request.SetParamUInt64("matchID", m_matchId);
        request.SetParam("name", GetReportName());
        request.SetParamInt("value", GetReportValue());
        request.SetParam("definitions", StatsBlockText(GetDefinitions()));
        request.SetParam("records", StatsBlockText(GetRecords()));
        // Marked only once the form is complete; the step change keeps later passes from building
        // it again.
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    if (!ReadReply(m_event.info)) m_event.info.result = -1;
    Listener::PostEvent(m_event);
    return false;
}

OwningPtr<PostStatsAsync> WorldwideStatsPostingService::CreatePostStatsJob(const char* definitions,
                                                                           uint32_t definitionsLength,
                                                                           const char* records, uint32_t recordsLength,
                                                                           const StatsReport& report, int32_t value)
{
    // The bound applies to each block by itself, before encoding: 32768 bytes pass, 32769 do not.
    if (definitionsLength > kMaxBlockBytes || recordsLength > kMaxBlockBytes) {
        NetworkLog("WorldwideStatsPostingService::CreatePostStatsJob - report blocks of %u and %u bytes pass %u",
                   definitionsLength, recordsLength, kMaxBlockBytes);
        return OwningPtr<PostStatsAsync>();
    }
    return OwningPtr<PostStatsAsync>(new WorldwidePostStatsAsync(GetPostingMatchId(), definitions, definitionsLength,
                                                                 records, recordsLength, report.name, value));
}

} // namespace Corvex
