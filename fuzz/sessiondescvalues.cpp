// The keyed values of an announced game as they arrive in another
// player's advertisement: what reads must write a text that reads back to
// the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSLobbySessionDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    GSLobbySessionDesc desc;
    if (!desc.ReadKeyedValues(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    const std::string written = desc.WriteKeyedValues();
    GSLobbySessionDesc again;
    if (!again.ReadKeyedValues(written) || again.WriteKeyedValues() != written) std::abort();
    return 0;
}
