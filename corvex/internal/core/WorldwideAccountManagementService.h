#pragma once
// Account and profile management (create, link, rename...).
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class WorldwideAccountManagementService final : public AccountManagementInterface, public NetworkMemoryPool {
private:
    basic_string<char> m_pendingName;
};

} // namespace Corvex
