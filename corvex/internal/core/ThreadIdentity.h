#pragma once
// How a Corvex::Thread gets its ID: the starter draws it before the thread
// exists (so Start can report it), and the new thread adopts it as its own
// before it runs its body, so GetCurrentThreadID agrees on both sides.
#include <cstdint>

namespace Corvex {

uint32_t AllocateThreadID();
// For the calling thread, before it has asked for its ID.
void AdoptThreadID(uint32_t id);

} // namespace Corvex
