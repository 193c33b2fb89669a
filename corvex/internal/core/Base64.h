#pragma once
// The online client's base64 codec over caller-supplied buffers; neither
// direction allocates.
//
// The encoder writes standard base64 (RFC 4648 alphabet, "=" padding, no
// line breaks) and a terminating zero byte. The decoder accepts the
// standard alphabet and two aliases, "*" for "+" and "-" for "/", ignores
// every byte outside its alphabet (line breaks, blanks, anything), and
// treats each "=" as padding: it lowers the bytes per group for the rest of
// the input, so padding only makes sense at the very end.
#include <cstdint>

// Encodes `length` bytes into `output`. On entry `capacity` is the output's
// size in bytes; it needs 4 * ceil(length / 3) characters plus the zero.
// On success `capacity` becomes the number of characters (without the
// zero). Fails, writing nothing, when the output is too small.
bool Base64Encode(const uint8_t* input, uint32_t length, char* output, uint32_t& capacity);

// Decodes `length` characters into `output`. On entry `capacity` is the
// output's size; on success it becomes the number of bytes produced. Fails
// when a group would overrun the output (the earlier groups' bytes are
// written by then) or when the input ends inside a group.
bool Base64Decode(const char* input, uint32_t length, uint8_t* output, uint32_t& capacity);
