// A terrain's static decal folder DECL (StaticDecals.h has the layout), read
// into the decal set of a headless render terrain (no device: no textures,
// no meshes), refitted, written back and read again: the second reading
// must give the same bytes as the first writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"

namespace {

bool ReadDecals(StaticDecals& decals, RamStream& stream)
{
    try {
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        decals.Load(reader);
        return true;
    } catch (const ByteStream::Exception&) {
        return false;
    } catch (const Chunky::Exception&) {
        return false;
    }
}

std::vector<uint8_t> WriteDecals(const StaticDecals& decals)
{
    RamStream out;
    ByteStreamAdapter adapter(out);
    Chunky writer(adapter);
    decals.Save(writer);
    return {out.GetData(), out.GetData() + out.GetSize()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Terrain terrain;
    terrain.SetPatchSize(2);
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(9, 9);
    terrain.CreateGrid();
    StaticDecals& decals = terrain.GetStaticDecals();
    decals.SetReservedTextureId(decals.AddTexture("light_decal"));

    RamStream input(data, size);
    if (!ReadDecals(decals, input)) return 0;
    decals.RefitAll();

    const std::vector<uint8_t> first = WriteDecals(decals);
    RamStream again(first.data(), first.size());
    if (!ReadDecals(decals, again)) std::abort();
    if (WriteDecals(decals) != first) std::abort();
    return 0;
}
