#pragma once
// Names inside the model chunks (anims, motions, actions, blueprints): a
// string of the byte stream adapter read into a 260-character buffer, so a
// stored name of more than 259 characters is cut as it is read, and turned
// into a key of the shared name dictionary. A chunk's own name is cut the
// same way. Writers store the texts of the keys; a key that names nothing is
// stored as "".
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstring>
#include <string>

constexpr size_t kChunkNameSize = 260;

inline Dictionary::Key ReadChunkNameKey(ByteStreamAdapter& in)
{
    char name[kChunkNameSize];
    in.ReadString(name, sizeof(name));
    return KeyFromName(name);
}

inline const char* ChunkKeyText(Dictionary::Key key)
{
    const char* name = NameFromKey(key);
    return name ? name : "";
}

inline std::string ChunkHeaderName(const Chunky::ChunkHeader& header)
{
    return std::string(header.GetName(), strnlen(header.GetName(), kChunkNameSize - 1));
}

inline Dictionary::Key ChunkHeaderKey(const Chunky::ChunkHeader& header)
{
    return KeyFromName(ChunkHeaderName(header).c_str());
}
