#pragma once
// The terrain editor's TERR chunk written to and read from memory, and the
// payload of a chunk found in the written bytes, for the terrain tests.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/TerrainEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace terrainchunktest {

inline std::vector<uint8_t> SaveEditor(TerrainEditorImp& editor)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    editor.Save(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

inline void LoadEditor(TerrainEditorImp& editor, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    editor.Load(chunky);
}

// Offset of the first chunk's payload with the id in written bytes (ids
// are stored as little-endian words), and its size.
inline size_t PayloadOf(const std::vector<uint8_t>& bytes, const char* id, uint32_t* size = nullptr)
{
    const uint8_t le[4] = {uint8_t(id[3]), uint8_t(id[2]), uint8_t(id[1]), uint8_t(id[0])};
    for (size_t i = 4; i + 16 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], le, 4) != 0) continue;
        uint32_t nameLength = 0;
        std::memcpy(&nameLength, &bytes[i + 12], 4);
        if (size) std::memcpy(size, &bytes[i + 8], 4);
        return i - 4 + Chunky::kHeaderFixedSize + nameLength;
    }
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

inline std::vector<uint8_t> PayloadBytes(const std::vector<uint8_t>& bytes, const char* id)
{
    uint32_t size = 0;
    const size_t at = PayloadOf(bytes, id, &size);
    if (at == 0 || at + size > bytes.size()) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at),
                                bytes.begin() + static_cast<ptrdiff_t>(at + size));
}

} // namespace terrainchunktest
