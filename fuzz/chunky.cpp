// Chunked files (Engine/File/Chunky.h): walks every chunk of the tree,
// entering folders and reading each data chunk to its end and one byte past
// it. Broken data may only throw Chunky::Exception or ByteStream::Exception.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void WalkLevel(Chunky& chunky)
{
    Chunky::ChunkHeader header;
    while (chunky.PeekNextChunk(header)) {
        if (header.GetType() == Chunky::Type_Folder) {
            chunky.ReadFolderChunk(header.GetID(), header.GetVersion());
            WalkLevel(chunky);
        } else {
            chunky.ReadDataChunk(header.GetID(), header.GetVersion());
            ByteStreamAdapter& in = chunky.GetAdapter();
            for (uint32_t i = 0; i < header.GetSize(); ++i) {
                in.ReadUInt8();
            }
            bool stopped = false;
            try {
                in.ReadUInt8(); // past the chunk's end
            } catch (const ByteStream::Exception&) {
                stopped = true;
            }
            if (!stopped) {
                std::fprintf(stderr, "fuzz_chunky: a read past the end of a data chunk succeeded\n");
                std::abort();
            }
        }
        chunky.PopChunk();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        // Files with the signature carry it ahead of the first chunk.
        if (size >= 8 && std::memcmp(data, "GTCHUNKY", 8) == 0) {
            chunky.ReadFileHeader();
        }
        WalkLevel(chunky);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return 0;
}
