// Render model streams: the bytes as a chunked file holding an MXGM folder
// (textures, shaders, skeleton, mesh group, markers, cameras, anims), read
// into a model on the null device (Cross/RenderAnim/RenderModelFile.h).
// A model that comes back is written again and that must read back into a
// model too. Broken input may throw Chunky::Exception or
// ByteStream::Exception; anything else (a fatal report, a crash, a leak, a
// model its own writer cannot give back) is a finding.
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<RenderModel> ReadModelGuarded(const uint8_t* data, size_t size)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        return ReadRenderModelChunks(chunky);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return nullptr;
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
    // A warehouse of each input's own: the first file to register a name
    // wins, so one input must not change how the next one reads.
    Inv::Warehouse::Setup();
    {
        std::unique_ptr<RenderModel> model = ReadModelGuarded(data, size);
        if (model) {
            RamStream out;
            {
                ByteStreamAdapter adapter(out);
                Chunky writer(adapter);
                WriteRenderModelChunks(writer, *model);
            }
            if (!ReadModelGuarded(out.GetData(), out.GetSize())) std::abort();
        }
    }
    Inv::Warehouse::Shutdown();
    return 0;
}
