// Blueprint streams: the bytes as a chunked file holding an MXBP folder,
// read strictly into a model with a skeleton, a camera and two anims of
// its own (Cross/RenderAnim/BlueprintFile.h), then written and read again into
// a second such model. Broken input may throw Chunky::Exception or
// ByteStream::Exception, and a broken reference makes the read answer
// false; anything else (a fatal report, a crash, a leak) is a finding.
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "fuzz/ModelFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<RenderModel> MakeBlueprintModel()
{
    return MakeFuzzModel({"walk", "run"}, 1);
}

bool ReadBlueprintBytes(const uint8_t* data, size_t size, RenderModel& model)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    return ReadModelBlueprintChunks(chunky, model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    {
        std::unique_ptr<RenderModel> model = MakeBlueprintModel();
        try {
            ReadBlueprintBytes(data, size, *model);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}

        RamStream out;
        ByteStreamAdapter adapter(out);
        Chunky writer(adapter);
        WriteModelBlueprintChunks(writer, *model);
        std::unique_ptr<RenderModel> again = MakeBlueprintModel();
        try {
            ReadBlueprintBytes(out.GetData(), out.GetSize(), *again);
        } catch (const Chunky::Exception&) {
        } catch (const ByteStream::Exception&) {}
    }
    Inv::Warehouse::Instance().Flush();
    return 0;
}
