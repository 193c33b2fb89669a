#pragma once
// The party service: the sessions of the parties and matches this client
// is in. Runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <utility>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace Corvex {

class EventDispatcher;

class WorldwidePartyService final : public AsyncJob, public PartyInterface {
public:
    WorldwidePartyService(MessageInterface& messages, EventDispatcher& dispatcher)
        : AsyncJob("PartyInternal"), m_messages(messages), m_dispatcher(dispatcher)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }

    // The match record of a session entry, or null (no sessions yet).
    const MatchInfo* GetMatchInfo(int64_t sessionId) const { return (void)sessionId, nullptr; }
    // The identifiers of all party sessions (none yet).
    void GetPartySessionIDs(NetworkArray<int64_t>& ids) const { ids.Clear(); }
    // Disconnects one party session; an unknown identifier changes nothing.
    // The sessions come with the service; until then each request is only
    // kept (session ID and reason, in the order asked).
    void Disconnect(int64_t sessionId, int32_t reason, const char* text)
    {
        (void)text;
        m_disconnects.emplace_back(sessionId, reason);
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetDisconnectRequests() const { return m_disconnects; }

    // Records `changeNumber` as the change of the match with this match ID
    // that the server now holds (the session processing sends the
    // advertisement again while it is below the session's current one).
    // The sessions come with the service; until then each record is only
    // kept (match ID and change number, in the order given).
    void SetPublishedChangeNumber(int64_t matchId, int32_t changeNumber)
    {
        m_publishedChanges.emplace_back(matchId, changeNumber);
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetPublishedChanges() const { return m_publishedChanges; }

    MessageInterface& GetMessageInterface() const { return m_messages; }
    EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

private:
    MessageInterface& m_messages;
    EventDispatcher& m_dispatcher;
    std::vector<std::pair<int64_t, int32_t>> m_disconnects;
    std::vector<std::pair<int64_t, int32_t>> m_publishedChanges;
};

} // namespace Corvex
