#pragma once
// What the scripted front end's online functions share: they block like
// the lobby waits, pumping the online client every few milliseconds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "corvex/internal/core/String.h"

class LobbyGameSpyGameDescription;

namespace ScriptedOnline {

inline constexpr uint32_t kPassMs = 100;
// How often a pass pumps the client (kPassMs a whole multiple of it).
inline constexpr uint32_t kSliceMs = 2;
static_assert(kPassMs % kSliceMs == 0);

// Pumps the online client (and the platform's callbacks: a slice stands in
// for a frame) every kSliceMs until `done` or `passes` passes of kPassMs;
// false when the passes ran out first.
bool PumpOnlineUntil(int64_t passes, const std::function<bool()>& done);

// Text from the service or another station as a trace shows it: its UTF-8
// form, at most `limit` bytes, control characters left out.
std::string TraceableText(const Corvex::WideString& text, size_t limit);

// The profile the online client has selected, or -1 (with the trace "SFE
// -- Online: no profile selected: <what>") when it is not logged in or has
// none.
int64_t SelectedProfileId(const char* what);

// A game's options and win conditions as the traces show them: "options
// <id>=<choice>,... and win conditions <id>,..." ("none" for an empty list).
std::string GameOptionsTrace(const LobbyGameSpyGameDescription& game);

} // namespace ScriptedOnline
