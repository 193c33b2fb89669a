/*
 * Turns a named extension call into a web request and its outcome into one event. CallExtension
 * gets the job from the extension service and gives it to the manager's call driver, which steps
 * it from then on. The first step fills the request, and later steps poll the call until it ends
 * and hand the result to Complete. The name is checked before the job exists, because Run appends
 * it to the path as it stands.
 */
#include "corvex/internal/core/ExtensionInternal.h"

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideService.h"

namespace Corvex {

bool IsValidExtensionName(const NarrowString& name)
{
    const char* text = name.c_str();
    // Goes by the length, not by a terminating zero, so a zero byte inside the name is refused
    // too. "a/b" fails at index 1.
    for (uint32_t i = 0; i < name.Length(); ++i) {
        const char c = text[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) return false;
    }
    return true;
}

int32_t ExtensionInternal::CallExtension(const NarrowString& extensionName, const HttpURLBuilder& parameters,
                                         int32_t userValue)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    OwningPtr<AsyncJob> job = manager->GetWorldwideService().GetExtensionService().CreateCallExtensionJob(
        extensionName, parameters, userValue);
    // A refused name gets here as an empty pointer, and the driver's answer to that is the -1 the
    // caller sees.
    return manager->GetCallDriver().AddOwnedJob(std::move(job));
}

OwningPtr<AsyncJob> WorldwideExtensionService::CreateCallExtensionJob(const NarrowString& extensionName,
                                                                      const HttpURLBuilder& parameters,
                                                                      int32_t userValue)
{
    if (!IsValidExtensionName(extensionName)) {
        // The name is not echoed: it is the caller's and may hold anything.
        NetworkLog("WorldwideExtensionService::CreateCallExtensionJob - refused an extension name of %u characters "
                   "outside [A-Za-z0-9_]",
                   extensionName.Length());
        return OwningPtr<AsyncJob>();
    }
    return OwningPtr<AsyncJob>(new WorldwideCallExtensionAsync(extensionName, parameters, userValue));
}

void CallExtensionAsync::Complete(int32_t result, const NarrowString& response)
{
    // The event is a local that listeners get by reference, so they must copy whatever they keep
    // beyond their callback.
    CallExtensionCompleteEvent event;
    event.info.result = result;
    event.info.response = response;
    event.info.extensionName = m_extensionName;
    event.info.parameters = m_parameters;
    event.info.requestId = GetJobID();
    event.info.userValue = m_userValue;
    PostEvent(event);
}

WorldwideCallExtensionAsync::WorldwideCallExtensionAsync(const NarrowString& extensionName,
                                                         const HttpURLBuilder& parameters, int32_t userValue,
                                                         WorldwideCallManager* manager)
    : CallExtensionAsync(extensionName, parameters, userValue),
      WorldwideAsyncJob("CallExtensionAsync", WorldwideCallContext::kGuardConnection, -1, manager)
{}

bool WorldwideCallExtensionAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        HttpURLBuilder& request = call.GetRequest();
        // Replaces the whole request with the caller's parameters, so the path has to be set after
        // this.
        request = m_parameters;
        NarrowString path("/extension/");
        if (NetworkManager* manager = NetworkManager::Instance()) {
            const NetworkSettings& settings = manager->GetSettings();
            // The title may fill its array without a terminating zero, so the scan is bounded by
            // the array's size. Title "abc" and name "ping" give "/extension/abc/ping".
            uint32_t length = 0;
            while (length < sizeof settings.title && settings.title[length] != '\0') ++length;
            path.Append(settings.title, length);
        }
        path += "/";
        path += m_extensionName;
        request.SetPath(path);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    // Result 0 says only that a reply came; an error described in its body is still reported as 0.
    // Any other end of the call gives -1 with an empty response.
    if (call.GetState() == CallManager::Call::kReplied) {
        Complete(0, call.GetResponse());
    } else {
        Complete(-1, NarrowString());
    }
    return false;
}

} // namespace Corvex
