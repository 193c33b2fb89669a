// Shared shader files: the bytes as a ".msh" file (an SHRF folder holding
// textures and an SHDR folder), loaded by name on the null device
// (Cross/RenderAnim/ShaderFile.h). A shader that comes back is written
// again and that must read back as a shader. Broken input gives no shader;
// anything else (a fatal report, a crash, a leak, an exception out of the
// loader) is a finding.
#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Inventory.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    static const fuzz::TempFolder folder;
    static const bool aliased =
        FilePath::AddAlias("data", "fuzz shared shader", 100, FilePathHD::Create(folder.Path().string().c_str(), 1));
    if (!aliased) std::abort();
    folder.WriteFile("shader.msh", data, size);
    Inv::Warehouse::Setup();
    {
        std::unique_ptr<ShaderImp> shader = LoadSharedShader("shader");
        if (shader) {
            RamStream out;
            {
                ByteStreamAdapter adapter(out);
                Chunky writer(adapter);
                WriteShaderChunks(writer, *shader);
            }
            out.Seek(0);
            ByteStreamAdapter adapter(out);
            Chunky reader(adapter);
            if (!ReadShaderChunks(reader)) std::abort();
        }
    }
    Inv::Warehouse::Shutdown();
    return 0;
}
