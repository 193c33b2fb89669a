#pragma once
// The texture script library "raTexture", by the name a script state
// registers it under (LuaConfig::RegisterLibrary); a global library object
// that is in LuaLibMan from before main until exit in any program that uses
// the name.
//   texture_setdetail(level)     Texture::SetDetailLevel (1, 2 or 3; other
//                                values are ignored; fractions are cut)
//   texture_getdetail() -> number
// A wrong argument count or type ends the calling script with the binding
// library's error text.
extern const char* const LUALIB_RATEXTURE;
