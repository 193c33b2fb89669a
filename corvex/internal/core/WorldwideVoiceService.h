#pragma once
// Voice chat settings.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideVoiceService final : public VoiceInterface, public NetworkMemoryPool {};

} // namespace Corvex
