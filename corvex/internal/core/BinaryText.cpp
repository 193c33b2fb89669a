/*
 * Packs a byte blob into base64 text and unpacks it again, with zlib compression as an optional
 * step in between. Writing encodes the compressed bytes when compression worked and the raw bytes
 * otherwise. Reading always decodes first and lets the outcome of the inflate decide which of the
 * two it was given. Neither function allocates a buffer of its own.
 */
#include "corvex/internal/core/BinaryText.h"

#include <cstring>

#include <zlib.h>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

bool ConvertBinaryToString(const uint8_t* bytes, uint32_t length, uint8_t* work, char* out)
{
    if (out == nullptr) return false;
    out[0] = '\0';
    if (length == 0) return true;
    if (bytes == nullptr) return false;
    // compress2 takes this as the room in `work` and replaces it with the size it wrote.
    uLongf compressedLength = kBinaryTextBufferSize;
    const uint8_t* data = bytes;
    uint32_t dataLength = length;
    // A null `work` counts as failed compression, so the raw bytes are encoded instead.
    const int result = work ? compress2(work, &compressedLength, bytes, length, 9) : Z_STREAM_ERROR;
    if (result == Z_OK) {
        data = work;
        dataLength = static_cast<uint32_t>(compressedLength);
    } else if (result == Z_MEM_ERROR) {
        NetworkLog("ConvertBinaryToString: compression Z_MEM_ERROR error %u bytes", length);
    }
    uint32_t capacity = kBinaryTextBufferSize;
    return Base64Encode(data, dataLength, out, capacity);
}

bool ConvertStringToBinary(const char* text, uint8_t* out, uint32_t outSize, uint8_t* work, uint32_t workSize,
                           uint32_t& count)
{
    count = 0;
    if (text == nullptr || text[0] == '\0') return true;
    uint32_t decoded = workSize;
    if (work == nullptr || !Base64Decode(text, static_cast<uint32_t>(std::strlen(text)), work, decoded)) {
        return false;
    }
    uLongf inflated = outSize;
    if (out != nullptr && uncompress(out, &inflated, work, decoded) == Z_OK) {
        count = static_cast<uint32_t>(inflated);
        return true;
    }
    // Not compressed (or not by us): the decoded bytes are the blob, when
    // they fit.
    if (out == nullptr || decoded > outSize) {
        DiagnosticHook("ConvertStringToBinary: raw blob larger than the output", decoded);
        return false;
    }
    // This starts again at the front of `out`, because a failed inflate may already have written
    // there.
    std::memcpy(out, work, decoded);
    count = decoded;
    return true;
}

} // namespace Corvex
