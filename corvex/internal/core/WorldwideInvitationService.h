#pragma once
// Invitations between players; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideInvitationService final : public AsyncJob, public InvitationInterface {
public:
    WorldwideInvitationService() : AsyncJob("InvitationInternal") {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }

    // Cancels every outstanding invitation of the type this client
    // extended. The invitations come with the service; until then the
    // types asked are only kept, in order.
    void CancelInvitationsOfType(int32_t type) { m_cancelledTypes.push_back(type); }
    const std::vector<int32_t>& GetCancelledTypes() const { return m_cancelledTypes; }

private:
    std::vector<int32_t> m_cancelledTypes;
};

} // namespace Corvex
