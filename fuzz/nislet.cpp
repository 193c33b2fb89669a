// The cinematics table folder as the world state reads it: appended to a
// manager, played for a few frames (the paths evaluated whatever they
// hold), then skipped, which must bring every run to its end or to a hold
// within a bounded number of frames. Each path, read again into itself
// from a copy of its chunks that breaks at the last channel, must be left
// as it was.
// Finally the table is written with the play state and read back, which
// must give the same count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletPath.h"
#include "Simulation/NISletPathAnim.h"

namespace {

std::vector<uint8_t> PathChunks(Path& path)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    path.Write(writer);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Reads the path's own chunks back into it with the count of their last
// channel (the shake weights) one too high, which fails after every
// other channel was read: the path must be left as it was.
void ReadBackBroken(Path& path)
{
    std::vector<uint8_t> bytes = PathChunks(path);
    const std::vector<uint8_t> before = bytes;
    const size_t entries = path.GetKeyCount() + 2;
    if (bytes.size() < 4 * entries + 4) std::abort();
    const size_t at = bytes.size() - 4 * entries - 4;
    const auto bumped = static_cast<uint32_t>(entries + 1);
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(bumped >> (8 * i));
    try {
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        path.Read(reader);
    } catch (const ByteStream::Exception&) {
    } catch (const Chunky::Exception&) {}
    if (PathChunks(path) != before) std::abort();
}

} // namespace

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

    // Skipped, with frames longer than any lead-in or arrival a file keeps:
    // each phase then ends within a frame or two.
    NISletAnim::SetSkipping(true);
    for (int frame = 0; frame < 16; ++frame) manager.Update(4000.0f);
    NISletAnim::SetSkipping(false);
    for (size_t i = 0; i < manager.GetCount(); ++i) {
        const NISletAnim* animation = manager.GetAt(i);
        if (animation->IsPlaying() && !animation->IsPaused()) std::abort();
    }

    for (size_t i = 0; i < manager.GetCount(); ++i) {
        NISletAnim* animation = manager.GetAt(i);
        if (animation->GetType() == NISletAnim::Type_Path) ReadBackBroken(static_cast<PathAnim*>(animation)->GetPath());
    }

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
