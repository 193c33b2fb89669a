// The tiles the world view's composites read back from "Screen:"
// (Src/GameObj/GUI/WorldViewCapture.h): the input's first two bytes give
// the tile's width and height (1 to 16 each), the rest is served as every
// tile of a 2x2 interleaved composite and a 2x2 tiled world shot. A tile
// that is short, of another size or not a 32-bit picture ends the
// composite; a crash, a fatal report or a leak is a finding.
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Src/GameObj/GUI/WorldViewCapture.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Reads serve the input; writes go to memory and are dropped.
class CaptureTileSource final : public FilePath::Source {
public:
    CaptureTileSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    std::unique_ptr<ByteStream> Open(const char*, int mode) override
    {
        if (mode == FilePath::Mode_Read) return RamStream::CreateView(m_data, m_size);
        return std::make_unique<RamStream>();
    }
    int GetFileType(const char*) override { return FilePath::Type_File; }
    bool CanWrite() const override { return true; }
    bool RemoveFile(const char*) override { return true; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (size < 2) return 0;
    const int32_t width = 1 + data[0] % 16;
    const int32_t height = 1 + data[1] % 16;
    FilePath::AddAlias("Screen", "fuzz", 0, std::make_unique<CaptureTileSource>(data + 2, size - 2));
    WorldViewCapture::ComposeInterleaved(2, width, height);
    WorldViewCapture::ComposeTiled(0, 2, width, height);
    FilePath::RemoveAlias("Screen", "fuzz");
    return 0;
}
