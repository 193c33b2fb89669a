#pragma once
// zlib for the session layer with streams kept per thread. compress2 and
// uncompress set up and free a whole stream (a deflate stream is some
// 260 KiB of tables) for every call, which cost more than the rest of
// sending a game-data message; a kept stream is only reset between calls and
// makes the same bytes (level 1, the default window and memory level).
// Any thread may call these; each uses its own streams.
#include <cstddef>
#include <cstdint>

namespace Corvex {

// Deflates `length` bytes at level 1 into `out` (room for `capacity`
// bytes); the compressed size goes to `written`. False when the result does
// not fit or zlib fails.
bool DeflateLevel1(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t& written);
// Inflates one whole zlib stream into `out`; false when the bytes are not a
// complete valid stream or its output does not fit (bytes after the
// stream's end are ignored, as uncompress does).
bool InflateWhole(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t& written);

} // namespace Corvex
