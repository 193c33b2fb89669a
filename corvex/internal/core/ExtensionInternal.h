#pragma once
// Calls of the service's extensions.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class ExtensionInternal final : public ExtensionInterface, public NetworkMemoryPool {
public:
};

} // namespace Corvex
