#pragma once
// The game's single handle to the online client. The application creates it
// once at start-up (the step "Corvex Network"), pumps it once a frame with
// DispatchEvents, reaches the online services through its accessors and
// destroys it at shutdown.
//
// Main thread only (the manager's own worker threads hand their results to
// the main thread; listeners are called inside DispatchEvents).
#include <cstdint>
#include <functional>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AccountInterface;
class AccountManagementInterface;
class AchievementInterface;
class AdvertisementInterface;
class AutomatchInterface;
class ChatInterface;
class ClanInterface;
class EventDispatcher;
class ExtensionInterface;
class InvitationInterface;
class ItemInterface;
class LeaderboardInterface;
class MatchInterface;
class MessageInterface;
class NewsInterface;
class PartyInterface;
class RelationshipInterface;
class StatsInterface;
class TelemetryInterface;
class VoiceInterface;

// The host's file operations for the offline item file (the online client
// never touches the file system itself): the save stores the bytes under
// the name, replacing any earlier file; the load returns the named file's
// bytes, empty when there is none.
using OfflineItemSaveCallback = std::function<void(const char* name, const NetworkArray<char>& bytes)>;
using OfflineItemLoadCallback = std::function<NetworkArray<char>(const char* name)>;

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
    // The 5 bytes a platform login's ticket carries to name the online
    // service; the service checks them against its own setting.
    char ticketServiceBlock[6] = "GTSV1";
    // Without them the offline item file is neither saved nor loaded.
    OfflineItemSaveCallback saveOfflineItems;
    OfflineItemLoadCallback loadOfflineItems;
};

// The manager itself comes from the counted network heap.
// A part of the online client that lives in a library built on this one
// (the session manager of the peer sessions). The network manager makes it
// with the installed maker while it is being built, owns it, and deletes
// it before any other member when it is destroyed.
class NetworkManagerPart {
public:
    virtual ~NetworkManagerPart() = default;
    // The message channels the part provides for the manager's message
    // accessor; null: none (sends are refused).
    virtual MessageInterface* GetMessageInterface() { return nullptr; }
    // The match service the part provides for the manager's match accessor;
    // null: the manager's own (which never has a match).
    virtual MatchInterface* GetMatchInterface() { return nullptr; }
    // Called at the start of every DispatchEvents on the main thread, so the
    // part can hand its results to the dispatcher in the same frame.
    virtual void OnDispatchEvents() {}
    // NetworkManager::WaitForSessionEvents for the session layer. Default:
    // false at once (a part that queues no events).
    virtual bool WaitForSessionEvents(uint32_t /*maxMilliseconds*/) { return false; }
};

class NetworkManager : public NetworkMemoryPool {
public:
    // Makes the session layer over the manager mutex; the manager's options
    // are readable through `manager` while it runs. May return null.
    using SessionLayerMaker = NetworkManagerPart* (*)(NetworkManager& manager, NetworkMutex& mutex);
    // Makes the match layer once the session layer exists (reachable through
    // manager.GetSessionLayer()). May return null.
    using MatchLayerMaker = NetworkManagerPart* (*)(NetworkManager& manager);

    virtual ~NetworkManager() = default;

    // Runs the job drivers and delivers the services' events to their
    // listeners; once per frame. Warns when the previous call was more than
    // 2500 ms ago.
    virtual void DispatchEvents() = 0;
    // Sleeps until the session layer has queued an event for the main
    // thread since the last DispatchEvents began (true: dispatch again), or
    // `maxMilliseconds` passed (false). An event queued before the call,
    // even one queued while DispatchEvents ran, returns true at once; one
    // already taken may do so too (the next DispatchEvents then finds
    // nothing). Without a session layer: false at once. For a game whose
    // lockstep frame waits for the other machines' data, instead of
    // running empty frames.
    bool WaitForSessionEvents(uint32_t maxMilliseconds);
    // Replaces `names` with the names of the unfinished server calls and
    // short jobs, then of the unfinished fetches of every cache.
    virtual void GetRunningJobNames(NetworkArray<basic_string<char>>& names) = 0;
    // The server call outstanding longest and its age; empty and 0 when
    // none is.
    virtual void GetServiceResponseTimeMS(basic_string<char>& name, uint32_t& milliseconds) = 0;
    // Hooks of the service (they do nothing; the message hooks answer
    // false). ServiceShutdownHook is called just before Destroy.
    virtual void ServiceHook1(int32_t value) = 0;
    virtual void ServiceShutdownHook() = 0;
    virtual void ServiceHook3() = 0;
    virtual bool ServiceProcessMessage(int32_t value) = 0;
    virtual bool ServicePreTranslateMessage(int32_t value) = 0;
    virtual const NetworkSettings& GetSettings() const = 0;

    virtual AccountInterface& GetAccountInterface() = 0;
    virtual AccountManagementInterface& GetAccountManagementInterface() = 0;
    virtual NewsInterface& GetNewsInterface() = 0;
    virtual ChatInterface& GetChatInterface() = 0;
    virtual RelationshipInterface& GetRelationshipInterface() = 0;
    virtual LeaderboardInterface& GetLeaderboardInterface() = 0;
    virtual ItemInterface& GetItemInterface() = 0;
    virtual AchievementInterface& GetAchievementInterface() = 0;
    virtual AdvertisementInterface& GetAdvertisementInterface() = 0;
    virtual AutomatchInterface& GetAutomatchInterface() = 0;
    virtual PartyInterface& GetPartyInterface() = 0;
    virtual VoiceInterface& GetVoiceInterface() = 0;
    virtual MatchInterface& GetMatchInterface() = 0;
    virtual MessageInterface& GetMessageInterface() = 0;
    virtual StatsInterface& GetStatsInterface() = 0;
    virtual TelemetryInterface& GetTelemetryInterface() = 0;
    virtual InvitationInterface& GetInvitationInterface() = 0;
    virtual ExtensionInterface& GetExtensionInterface() = 0;
    virtual ClanInterface& GetClanInterface() = 0;
    virtual EventDispatcher& GetEventDispatcher() = 0;

    // Option lookup in the command line given to Create ("-port 1234" gives
    // "-port" the value "1234"); false when absent.
    virtual bool FindOption(const char* option, const char** value) const = 0;
    // The session layer made at Create; null when no maker was installed.
    virtual NetworkManagerPart* GetSessionLayer() = 0;
    // The match layer made at Create after the session layer; null when no
    // maker was installed (or it made none).
    virtual NetworkManagerPart* GetMatchLayer() { return nullptr; }

    // The maker Create uses for the session layer (the session library
    // installs it: this library cannot name the session manager). Null:
    // managers are made without one. Takes effect at the next Create.
    static void SetSessionLayerMaker(SessionLayerMaker maker);
    // The maker Create uses for the match layer (the match library installs
    // it). Null: managers are made without one. Takes effect at the next
    // Create.
    static void SetMatchLayerMaker(MatchLayerMaker maker);

    // Creates the manager with the allocators of the network heap and the
    // session heap (empty holders: the C runtime heap). When a manager
    // exists already, the holders are released and null is returned.
    static NetworkManager* Create(const NetworkSettings& settings, OwningPtr<MemoryAccessor> networkAccessor,
                                  OwningPtr<MemoryAccessor> sessionAccessor, int argc, const char* const* argv);
    // The same on the C runtime heap.
    static NetworkManager* Create(const NetworkSettings& settings, int argc, const char* const* argv);
    // Logs the heaps' exit counts, shuts the manager down (pending server
    // calls get up to 10 s, then the account logs out) and deletes it;
    // nothing when there is none.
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
