#pragma once
// The game's single handle to the online client. The application creates it
// once at start-up (the step "Corvex Network"), pumps it once a frame with
// DispatchEvents, reaches the online services through its accessors and
// destroys it at shutdown.
//
// Main thread only (the manager's own worker threads hand their results to
// the main thread; listeners are called inside DispatchEvents).
#include <cstdint>

namespace Corvex {

class AccountInterface;
class AdvertisementInterface;
class EventDispatcher;
class MatchInterface;
class TelemetryInterface;

// The settings block the game fills and Create copies.
struct NetworkSettings {
    static constexpr int kMaxCertificates = 32;
    int32_t itemValueA = 0;
    int32_t itemValueB = 0;
    int32_t certificateCount = 0;
    const char* certificates[kMaxCertificates] = {};
    int32_t minorVersion = 0;
    char version[32] = {};
    char title[32] = {};
    char serviceName[32] = {};
    char language[3] = {};
};

class NetworkManager {
public:
    virtual ~NetworkManager() = default;

    // Runs the job drivers and delivers the services' events to their
    // listeners; once per frame. Warns when the previous call was more than
    // 2500 ms ago.
    virtual void DispatchEvents() = 0;
    // Called just before Destroy.
    virtual void ServiceShutdownHook() = 0;
    virtual const NetworkSettings& GetSettings() const = 0;

    virtual AccountInterface& GetAccountInterface() = 0;
    virtual AdvertisementInterface& GetAdvertisementInterface() = 0;
    virtual MatchInterface& GetMatchInterface() = 0;
    virtual TelemetryInterface& GetTelemetryInterface() = 0;
    virtual EventDispatcher& GetEventDispatcher() = 0;

    // Option lookup in the command line given to Create ("-port 1234" gives
    // "-port" the value "1234"); false when absent.
    virtual bool FindOption(const char* option, const char** value) const = 0;

    // Creates the manager; null (and nothing changed) when one exists.
    static NetworkManager* Create(const NetworkSettings& settings, int argc, const char* const* argv);
    // Shuts the manager down and deletes it; nothing when there is none.
    static void Destroy();
    // The manager, null before Create and after Destroy.
    static NetworkManager* Instance();
};

// False when "-nosessionthread" is on the command line.
bool UseSessionThread();

} // namespace Corvex

namespace AccountHelper {
// The named client setting as an integer, or the default when it is empty
// or unknown (client settings arrive with the login).
int32_t GetClientSettingInt(const char* name, int32_t defaultValue);
} // namespace AccountHelper
