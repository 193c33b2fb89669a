#pragma once
// Typeface factories: each builds typefaces of one kind from a definition
// file's table `font`. The font database keeps them by name (compared
// without regard to case); a definition names its factory in `type`.
#include <memory>

class FontTypeface;
class LuaConfig;

class FontTypefaceFactory {
public:
    virtual ~FontTypefaceFactory() = default;
    virtual const char* GetName() const = 0;
    // A new typeface of that name from the definition file at `path`,
    // `table` being positioned inside its table `font`; null (with a trace
    // line) when the typeface cannot be made.
    virtual std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) = 0;
};

// "FreeType2": typefaces from font files beside their definitions.
class FontTypefaceFactoryFT2 final : public FontTypefaceFactory {
public:
    const char* GetName() const override { return "FreeType2"; }
    std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) override;
};

// "Windows": typefaces from the fonts installed in the system, by face name.
class FontTypefaceFactoryWin final : public FontTypefaceFactory {
public:
    const char* GetName() const override { return "Windows"; }
    std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) override;
};
