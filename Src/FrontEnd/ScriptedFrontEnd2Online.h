#pragma once
// What the scripted front end's online functions share: they block like
// the lobby waits, pumping the online client every 100 ms.
#include <cstdint>
#include <functional>

namespace ScriptedOnline {

inline constexpr uint32_t kPassMs = 100;

// Pumps the online client (and the platform's callbacks: a pass stands in
// for a frame) every kPassMs until `done` or `passes` passes; false when
// the passes ran out first.
bool PumpOnlineUntil(int64_t passes, const std::function<bool()>& done);

} // namespace ScriptedOnline
