#include "Cross/Font/FontTypefaceFactory.h"

#include "Cross/Font/FontTypeface.h"
#include "Engine/Debug/Debug.h"

// Both kinds would rasterise into glyph texture pages, which this build
// does not have: every definition is refused, and the database reports it
// as a font that failed to load.

std::unique_ptr<FontTypeface> FontTypefaceFactoryFT2::CreateTypeface(const char* name, const char* path, LuaConfig&)
{
    dbTracef("FT2 -- Cannot create font, glyph pages are not available, %s:%s", name ? name : "", path ? path : "");
    return nullptr;
}

std::unique_ptr<FontTypeface> FontTypefaceFactoryWin::CreateTypeface(const char* name, const char* path, LuaConfig&)
{
    dbTracef("FONT -- Cannot create system font, glyph pages are not available, %s:%s", name ? name : "",
             path ? path : "");
    return nullptr;
}
