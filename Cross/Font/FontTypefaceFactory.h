#pragma once
// Typeface factories: each builds typefaces of one kind from a definition
// file's table `font`. The font database keeps them by name (compared
// without regard to case); a definition names its factory in `type`.
//
// The font database deletes typefaces before factories; a typeface still
// held elsewhere keeps what it needs of its factory.
#include <memory>

class FontTypeface;
class LuaConfig;
namespace Win {
class FontSurface;
}

class FontTypefaceFactory {
public:
    virtual ~FontTypefaceFactory() = default;
    virtual const char* GetName() const = 0;
    // A new typeface of that name from the definition file at `path`,
    // `table` being positioned inside its table `font`; null (with a trace
    // line) when the typeface cannot be made.
    virtual std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) = 0;
};

// "FreeType2": typefaces from font files beside their definitions (keys
// `file` and the size keys). Owns the FreeType library; when it cannot be
// started ("FT2 -- Initialization failed. Error %d.") every definition is
// refused.
class FontTypefaceFactoryFT2 final : public FontTypefaceFactory {
public:
    struct Library;

    FontTypefaceFactoryFT2();
    ~FontTypefaceFactoryFT2() override;
    const char* GetName() const override { return "FreeType2"; }
    std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) override;

private:
    std::shared_ptr<Library> m_library; // its typefaces share it
};

// "Windows": typefaces from the fonts installed in the system, by face name
// (keys `name`, `bold` and the size keys, the size being the cell height in
// pixels). Owns the drawing surface its typefaces draw characters on.
class FontTypefaceFactoryWin final : public FontTypefaceFactory {
public:
    FontTypefaceFactoryWin();
    ~FontTypefaceFactoryWin() override;
    const char* GetName() const override { return "Windows"; }
    std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) override;

private:
    std::shared_ptr<Win::FontSurface> m_surface; // its typefaces share it
};
