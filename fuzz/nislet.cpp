// The cinematics table folder as the world state reads it: appended to a
// manager, then written and read back, which must give the same count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/NISletAnim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    NISletAnimManager manager;
    try {
        RamStream stream(data, size);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        manager.Read(reader);
    } catch (const ByteStream::Exception&) {
        return 0;
    } catch (const Chunky::Exception&) {
        return 0;
    }
    // What was taken in must survive its own writer and reader.
    RamStream saved;
    {
        ByteStreamAdapter adapter(saved);
        Chunky writer(adapter);
        manager.Write(writer);
    }
    saved.Seek(0);
    ByteStreamAdapter adapter(saved);
    Chunky reader(adapter);
    NISletAnimManager again;
    again.Read(reader);
    if (again.GetCount() != manager.GetCount()) std::abort();
    return 0;
}
