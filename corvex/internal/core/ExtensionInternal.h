#pragma once
// Calls of the service's extensions: the game names an extension, fills
// its form parameters and gets the raw reply text back in a
// CallExtensionCompleteEvent (category 16, code 0). Nothing here reads the
// parameters or the reply.
//
// A call posts to "/extension/<title>/<name>" (the title of the manager's
// settings) with guard level 1; the login service adds "sessionID" after
// the caller's parameters. The name goes into the path, so only names made
// of ASCII letters, digits and '_' are accepted: any other name is refused
// at the call with -1 and a log line, and no event follows.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

// The end of an extension call. No ResultInfo: a failure is only result -1.
class CallExtensionCompleteEvent final : public ExtensionEvent {
public:
    CallExtensionCompleteEvent() : ExtensionEvent(EventCodes::CallExtensionCompleteEvent) {}
    struct Info {
        int32_t result = -1;   // 0 the server replied, -1 the call failed
        NarrowString response; // the reply body as received; empty on failure
        NarrowString extensionName;
        HttpURLBuilder parameters;
        int32_t requestId = -1; // the job ID CallExtension returned
        int32_t userValue = 0;
    } info;
};

// True when `name` holds only ASCII letters, digits and '_' (the empty
// name too: its path ends in "/").
bool IsValidExtensionName(const NarrowString& name);

class ExtensionInternal final : public ExtensionInterface, public NetworkMemoryPool {
public:
    using NetworkMemoryPool::operator new;
    using NetworkMemoryPool::operator delete;

    // Has the manager's extension service make the job and lists it, owned,
    // on the manager's main driver; the job ID, or -1 when no job was made
    // (no manager, a refused name, no memory).
    int32_t CallExtension(const NarrowString& extensionName, const HttpURLBuilder& parameters,
                          int32_t userValue) override;
};

class CallExtensionAsync : public AsyncJob {
public:
    CallExtensionAsync(const NarrowString& extensionName, const HttpURLBuilder& parameters, int32_t userValue)
        : AsyncJob("CallExtensionAsync"), m_extensionName(extensionName), m_parameters(parameters),
          m_userValue(userValue)
    {}
    bool Run() override = 0;

    const NarrowString& GetExtensionName() const { return m_extensionName; }
    const HttpURLBuilder& GetParameters() const { return m_parameters; }
    int32_t GetUserValue() const { return m_userValue; }

protected:
    // Builds the completion event from the job and dispatches it; its
    // listeners run before this returns.
    void Complete(int32_t result, const NarrowString& response);

    NarrowString m_extensionName;
    HttpURLBuilder m_parameters;
    int32_t m_userValue;
};

class WorldwideCallExtensionAsync final : public CallExtensionAsync, public WorldwideAsyncJob {
public:
    using CallExtensionAsync::operator new;
    using CallExtensionAsync::operator delete;

    WorldwideCallExtensionAsync(const NarrowString& extensionName, const HttpURLBuilder& parameters, int32_t userValue,
                                WorldwideCallManager* manager = GetServiceCallManager());
    // Step 0 fills the request and marks the call pending; step 1 waits for
    // its end, reports it and ends the job.
    bool Run() override;

    int32_t GetStep() const { return m_step; }

private:
    int32_t m_step = 0;
};

} // namespace Corvex
