// Water sets (Simulation/TerrainWater.cpp) as the render terrain reads them:
// the bytes are "water_set.lua" of the set "Fuzz" in a data folder of this
// process, beside two frame textures and six reflection faces that a set may
// name, run through the sandboxed data loader by Terrain::SetWaterSet on the
// null device. A set that loads animates for a few frames. Nothing may
// throw, crash, leak or read a file outside the set's folder.
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Simulation/Terrain.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kSetFolder = "Art/Scenarios/Textures/Water/Fuzz/";

// An uncompressed 32-bit TGA of side x side texels.
std::vector<uint8_t> Tga(uint8_t side)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = side;
    bytes[14] = side;
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (uint32_t i = 0; i < uint32_t(side) * side; ++i) bytes.insert(bytes.end(), {uint8_t(i), 0x40, 0x80, 0xFF});
    return bytes;
}

struct WaterFolder {
    fuzz::TempFolder temp;
    WaterFolder()
    {
        FilePath::AddAlias("data", "fuzzwater", 100,
                           FilePathHD::Create(temp.Path().string().c_str(), FilePath::Mode_ReadWrite));
        std::filesystem::create_directories(temp.Path() / kSetFolder);
        const std::vector<uint8_t> frame = Tga(2);
        const std::vector<uint8_t> face = Tga(4);
        for (const char* name : {"w0.tga", "w1.tga"})
            temp.WriteFile(std::string(kSetFolder) + name, frame.data(), frame.size());
        for (int i = 0; i < 6; ++i)
            temp.WriteFile(std::string(kSetFolder) + "sky" + std::to_string(i) + ".tga", face.data(), face.size());
        // A face of another size, which must not fit the cube.
        const std::vector<uint8_t> odd = Tga(8);
        temp.WriteFile(std::string(kSetFolder) + "big.tga", odd.data(), odd.size());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    static WaterFolder folder;
    folder.temp.WriteFile(std::string(kSetFolder) + "water_set.lua", data, size);

    Terrain terrain;
    if (!terrain.SetWaterSet("Fuzz")) return 0;
    for (float elapsed : {0.0f, 0.2f, 1.0e6f, -1.0f}) terrain.UpdateWater(elapsed);
    return 0;
}
