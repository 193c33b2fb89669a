#pragma once
// Reads a colour stored as { r = ..., g = ..., b = ... } in a Lua data file.
#include "math/MathPrim.h"

class LuaConfig;

// Reads "r", "g", "b" (unsigned integers) from the config's current table
// into the colour, setting alpha to 255 first. A value of 256 or more is
// stored as 255. Returns false at the first missing (or non-integer,
// negative) entry; the bytes read before it stay written and the others
// keep their values.
bool ReadColourRGB(const LuaConfig& table, MathPrim::Colour& colour);
