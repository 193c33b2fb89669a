#pragma once
// The program-wide helpers in one include: default-pool allocation, CRC-32,
// string formatting, UTF-8 conversion, locale-free number parsing, ASCII
// case-insensitive comparison and the string hash, the bit grid, colours
// from Lua tables. Each also has its own header for callers that need one.
#include "math/BitGrid.h"
#include "math/ColourRead.h"
#include "math/Crc32.h"
#include "math/MemoryHelpers.h"
#include "math/NumberParse.h"
#include "math/StringFormat.h"
#include "math/StringHash.h"
#include "math/TextConvert.h"
