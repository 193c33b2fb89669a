#pragma once
// The chat service: channels, whispers and offline messages.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJob;
class AsyncJobDriver;

class WorldwideChatService final : public ChatInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideChatService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver) {}
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // The channels' web jobs (ChatChannelInternal.h): a
    // WorldwideJoinChannelAsync for the channel (`flag` 0 asks the server
    // to retry) and a WorldwideLeaveChannelAsync.
    OwningPtr<AsyncJob> CreateJoinChannelJob(int32_t channelId, int32_t value, int32_t flag);
    OwningPtr<AsyncJob> CreateLeaveChannelJob(int32_t channelId);

    // What the account service asks of chat when a profile is selected
    // (the channel list, the profile's offline messages) and deselected
    // (leave every joined channel). The caches and channels come with the
    // service; until then the requests are only kept, in the order asked.
    void RequestChannelList() { ++m_channelListRequests; }
    void RequestOfflineMessages(int64_t profileId) { m_offlineMessageRequests.push_back(profileId); }
    void LeaveAllChannels() { ++m_leaveAllRequests; }
    int32_t GetChannelListRequests() const { return m_channelListRequests; }
    const std::vector<int64_t>& GetOfflineMessageRequests() const { return m_offlineMessageRequests; }
    int32_t GetLeaveAllRequests() const { return m_leaveAllRequests; }

    // The word filter: off and without words at construction. FilterText
    // masks every listed word standing alone (ChatText.h's MaskChatWords),
    // whether or not the filter is on; the service's own send and receive
    // paths filter only while it is on. Duplicates and empty words are
    // kept as given (an empty word never matches).
    void SetFilterEnabled(bool enabled) override;
    bool IsFilterEnabled() const override;
    void FilterText(const WideString& input, WideString& out) const override;
    bool SetFilterWords(const NetworkArray<WideString>& words) override;
    WideString FilterText(const WideString& input) const;
    const NetworkArray<WideString>& GetFilterWords() const { return m_filterWords; }

private:
    AsyncJobDriver& m_cacheDriver;
    int32_t m_channelListRequests = 0;
    std::vector<int64_t> m_offlineMessageRequests;
    int32_t m_leaveAllRequests = 0;
    bool m_filterEnabled = false;
    NetworkArray<WideString> m_filterWords;
};

} // namespace Corvex
