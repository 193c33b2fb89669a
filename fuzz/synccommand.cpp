// The body of a sync command message (entry count, check bytes, entries)
// read directly, as the consolidation message and recordings do.
#include <cstddef>
#include <cstdint>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/RamStream.h"
#include "Src/GameObj/GameMsgSyncCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    RamStream stream(data, size);
    ByteStreamAdapter adapter(stream);
    try {
        GameMsgSyncCommand message;
        message.Read(adapter);
    } catch (const ByteStream::Exception&) {}
    return 0;
}
