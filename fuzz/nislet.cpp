// The cinematics table folder as the world state reads it: appended to a
// manager, played for a few frames (the paths evaluated whatever they
// hold), then written with the play state and read back, which must give
// the same count.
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
    for (size_t i = 0; i < manager.GetCount(); ++i) {
        NISletAnim* animation = manager.GetAt(i);
        if (!animation->IsPlaying()) animation->Play({});
        manager.AddActive(animation);
    }
    for (int frame = 0; frame < 8; ++frame) manager.Update(0.5f);
    // What was taken in must survive its own writer and reader.
    RamStream saved;
    {
        ByteStreamAdapter adapter(saved);
        Chunky writer(adapter);
        manager.Write(writer, true);
    }
    saved.Seek(0);
    ByteStreamAdapter adapter(saved);
    Chunky reader(adapter);
    NISletAnimManager again;
    again.Read(reader);
    if (again.GetCount() != manager.GetCount()) std::abort();
    return 0;
}
