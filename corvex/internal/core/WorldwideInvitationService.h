#pragma once
// Invitations between players; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideInvitationService final : public AsyncJob, public InvitationInterface {
public:
    WorldwideInvitationService() : AsyncJob("InvitationInternal") {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
};

} // namespace Corvex
