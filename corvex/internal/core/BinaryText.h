#pragma once
// The text form of binary blobs that travel inside text fields: the bytes
// compressed with zlib (level 9) and base64-encoded. The text carries no
// mark of whether compression happened: a blob that does not compress into
// the work buffer is encoded as it is, and the reader takes text that does
// not inflate as the raw bytes.
#include <cstdint>

namespace Corvex {

// The sizes of the buffers ConvertBinaryToString works in.
constexpr uint32_t kBinaryTextBufferSize = 2048;

// Writes the zero-terminated text of `length` bytes into `out`, using
// `work` for the compressed bytes (both kBinaryTextBufferSize bytes). False
// when the text and its zero do not fit `out`; 0 bytes give the empty text.
bool ConvertBinaryToString(const uint8_t* bytes, uint32_t length, uint8_t* work, char* out);

// Reads such a text back into `out` (outSize bytes), decoding into `work`
// (workSize bytes); `count` gets the byte count. The empty text gives 0
// bytes. False, with count 0, when the text is not base64 that fits `work`,
// or when it does not inflate and its decoded bytes do not fit `out`:
// nothing is written beyond outSize.
bool ConvertStringToBinary(const char* text, uint8_t* out, uint32_t outSize, uint8_t* work, uint32_t workSize,
                           uint32_t& count);

} // namespace Corvex
