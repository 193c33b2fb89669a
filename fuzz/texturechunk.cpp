// Texture chunks: the bytes as a chunked file holding a TXTR chunk, read by
// the older reader (HEAD; with and without mip building, at full and at low
// texture detail) and by the newer one (INFO), on the null device
// (Cross/RenderAnim/Texture.h, TextureV3.h). A texture that comes back is
// written again, which reads every level back from the device. Broken input
// may throw Chunky::Exception or ByteStream::Exception; anything else (a
// fatal report, a crash, a leak) is a finding.
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

template <class Read>
void ReadTextureGuarded(const uint8_t* data, size_t size, Read read)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    std::unique_ptr<Texture> texture;
    try {
        Chunky chunky(adapter);
        texture = read(chunky);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    if (!texture) return;
    RamStream out;
    ByteStreamAdapter outAdapter(out);
    Chunky writer(outAdapter);
    WriteTextureChunk(writer, *texture);
    WriteTextureChunkV3(writer, *texture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    Texture::SetDetailLevel(3);
    ReadTextureGuarded(data, size, [](Chunky& chunky) { return ReadTextureChunk(chunky, false); });
    ReadTextureGuarded(data, size, [](Chunky& chunky) { return ReadTextureChunk(chunky, true); });
    Texture::SetDetailLevel(1);
    ReadTextureGuarded(data, size, [](Chunky& chunky) { return ReadTextureChunk(chunky, false); });
    Texture::SetDetailLevel(3);
    ReadTextureGuarded(data, size, [](Chunky& chunky) { return ReadTextureChunkV3(chunky, false); });
    ReadTextureGuarded(data, size, [](Chunky& chunky) { return ReadTextureChunkV3(chunky, true); });
    return 0;
}
