#pragma once
// The party service: the sessions of the parties and matches this client
// is in. Runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>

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

    // The identifiers of all party sessions (none yet).
    void GetPartySessionIDs(NetworkArray<int64_t>& ids) const { ids.Clear(); }
    // Disconnects one party session; an unknown identifier changes nothing.
    void Disconnect(int64_t sessionId, int32_t reason, const char* text)
    {
        (void)sessionId;
        (void)reason;
        (void)text;
    }

    MessageInterface& GetMessageInterface() const { return m_messages; }
    EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

private:
    MessageInterface& m_messages;
    EventDispatcher& m_dispatcher;
};

} // namespace Corvex
