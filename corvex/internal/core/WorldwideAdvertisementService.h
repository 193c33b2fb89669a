#pragma once
// The advertisement service: the advertisements of matches the client has
// learnt of, looked up by their hosts' profiles.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/LanAdvertisements.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace Corvex {

// Runs as a job on the service driver.
class WorldwideAdvertisementService final : public AsyncJob, public AdvertisementInterface {
public:
    explicit WorldwideAdvertisementService(AsyncJobDriver& cacheDriver)
        : AsyncJob("AdvertisementInternal"), m_cacheDriver(cacheDriver)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    // Each frame also lets LAN advertisements that went quiet go.
    bool Run() override;
    void SetOwnVersion(const AppVersionInfo& version) override { m_ownVersion = version; }
    const AppVersionInfo& GetOwnVersion() const override { return m_ownVersion; }
    bool LookUpAdvertisements(int32_t reservedA, int32_t reservedB, const std::vector<ProfileIdentifier>& identifiers,
                              std::vector<MatchAdvertisementInfo>& results, std::vector<ProfileIdentifier>& found,
                              uint32_t& count) const override;

    // Keeps an advertisement the service has learnt of, replacing the one
    // with the same match id; RemoveAdvertisement forgets one.
    void CacheAdvertisement(const MatchAdvertisementInfo& advertisement);
    void RemoveAdvertisement(int64_t matchId);

    // Another machine's LAN announcement (session `sessionId`, heard from
    // `address`); the game hears of the list when it changes.
    void AddLANAdvertisement(int64_t sessionId, const NarrowString& address, const NetworkArray<uint8_t>& bytes);
    // The match's advertisement in its binary form, checked by reading it
    // back; for a LAN match it becomes the session's broadcast data
    // (`broadcastData`). False, the data unchanged, when it cannot be
    // written or read.
    bool UpdateAdvertisementInfo(NetworkArray<uint8_t>& broadcastData, const MatchInfo& match) const;
    void GetLANAdvertisements(NetworkArray<MatchAdvertisementInfo>& out) const { m_lan.Get(out); }

private:
    AsyncJobDriver& m_cacheDriver;
    AppVersionInfo m_ownVersion;
    std::vector<MatchAdvertisementInfo> m_advertisements; // in the order they were learnt
    LanAdvertisementList m_lan;
};

} // namespace Corvex
