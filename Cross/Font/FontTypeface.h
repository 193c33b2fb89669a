#pragma once
// A typeface: a named warehouse resource (type "Font Typeface") that hands
// out glyphs on demand, with its line height and its two special
// characters (0: drawn for characters it cannot produce, "?" by default;
// 1: drawn for a tab, " " by default).
//
// The kinds of typeface (FreeType, the operating system's fonts) implement
// this interface; the font database holds them through the warehouse.
#include "Engine/Util/Inventory.h"

#include <cstdint>

struct FontGlyph;
class ShaderImp;

class FontTypeface : public Inv::NamedResource {
public:
    enum SpecialChar : int { Special_Missing = 0, Special_Space = 1, Special_Count = 2 };

    // The glyph of a character, null when the typeface cannot produce it.
    virtual const FontGlyph* GetGlyph(uint16_t character) = 0;
    // Extra pixels after every glyph.
    virtual uint16_t GetSpacing() const = 0;
    // Height of a line in pixels.
    virtual uint16_t GetHeight() const = 0;
    // The definition file the typeface was loaded from.
    virtual const char* GetFileName() const = 0;
    virtual void GetBlankGlyph(FontGlyph& out) = 0;
    virtual uint16_t GetSpecialChar(int index) const = 0;
    virtual void SetSpecialChar(int index, uint16_t character) = 0;
};

// A typeface whose glyphs lie on texture pages, each drawn with its own
// shader; a glyph's page is its index in the page list.
class FontTypefaceTexture : public FontTypeface {
public:
    // Null for a page that does not exist.
    virtual ShaderImp* GetPageShader(uint32_t page) = 0;
    virtual Inv::Resource* GetPageTexture(uint32_t page) = 0;
};

// The warehouse type of typefaces: names are kept lower-cased, so lookups
// ignore case; nothing is loaded by name and a missing typeface has no
// substitute.
class FontTypefaceTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const FontTypefaceTypeInfo& Instance();

    const char* GetTypeName() const override { return "Font Typeface"; }
    void TranslateName(char* dst, const char* src) const override;
};
