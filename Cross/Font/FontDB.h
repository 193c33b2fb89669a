#pragma once
// The font database: the one entry point for drawing and measuring text.
// It owns the font renderer, the typeface factories and the loaded
// typefaces (warehouse resources of type "Font Typeface", held with a
// reference), the name of the default typeface and the target size of text
// in pixels (the window's, or the viewport's during a text pass).
//
// Typefaces are defined by Lua files "*.fnt" that set a table `font`; its
// `type` names the factory that builds the typeface (compared without
// regard to case), and the typeface takes the file's base name.
//
// One database, made by the device start-up step "Fonts" and destroyed by
// its unload. Main thread only.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/MathPrim.h"

class FontRender;
class PreparedText;
struct TextFormat;
class FontTypeface;
class FontTypefaceFactory;
class FontTypefaceTypeInfo;
namespace Inv {
class Resource;
}

class FontDB {
public:
    // Makes the global database: no renderer, factories or typefaces, the
    // window size as target size. False when it exists already.
    static bool Create();
    // Releases every typeface, flushes the warehouse's unreferenced
    // typefaces, deletes the factories and the renderer and clears the
    // global. Nothing when there is none.
    static void Destroy();
    static FontDB* Instance();

    FontDB();
    ~FontDB();
    FontDB(const FontDB&) = delete;
    FontDB& operator=(const FontDB&) = delete;

    // Installs the renderer, deleting the previous one.
    void SetRenderer(std::unique_ptr<FontRender> renderer);
    FontRender* GetRenderer() const { return m_renderer.get(); }

    // Takes the factory. A second factory of the same name (ignoring case)
    // is a fatal error.
    void RegisterFactory(std::unique_ptr<FontTypefaceFactory> factory);
    FontTypefaceFactory* FindFactory(const char* name) const;
    size_t GetFactoryCount() const { return m_factories.size(); }

    // Loads every "*.fnt" of the folder (not its sub-folders), in the
    // file library's order; true.
    bool LoadFolder(const char* folder);
    // False without a message for a file that does not run, lacks the
    // table `font` or its `type`, or names no registered factory; false
    // with a "FONT" warning when the factory fails, the typeface has no
    // glyph for its missing character, or a typeface of that name is held
    // already.
    bool LoadTypefaceFile(const char* path);

    size_t GetTypefaceCount() const { return m_typefaces.size(); }
    // The first typeface loaded, unless set otherwise.
    const char* GetDefaultTypeface() const { return m_defaultTypeface.c_str(); }
    void SetDefaultTypeface(const char* name);

    static const FontTypefaceTypeInfo& GetTypefaceTypeInfo();
    // The held typeface of that name (case-blind), add-referenced: the
    // caller releases it. Null when none.
    Inv::Resource* FindTypeface(const char* name) const;
    // Drops the warehouse's unreferenced typefaces.
    void FlushTypefaces();

    // A text pass: the target becomes the renderer's viewport in pixels of
    // the window, and the renderer sets up its matrices. EndRender undoes
    // both. Passes do not nest.
    void BeginRender();
    void EndRender();
    uint16_t GetTargetWidth() const { return m_targetWidth; }
    uint16_t GetTargetHeight() const { return m_targetHeight; }
    // The typeface's height in normalised units of the target; 0 when
    // there is no typeface of that name.
    float GetTypefaceHeight(const char* name) const;

    // The line height of the format's typeface in units of the target,
    // with its spaces above and below, times scale; 0 without the typeface.
    float GetLineHeight(const TextFormat& format, float scale) const;

    // One-shot text operations, laid out on the current target with the
    // format's typeface. A format naming no typeface draws nothing,
    // measures zero and hits nothing; the first text of each such name
    // says so in a "FONT" warning (again after a reload). They lay out into one shared scratch
    // layout; one called while another runs (from a renderer, say) lays out
    // into a layout of its own, so neither disturbs the other.
    //
    // Lays the text out and draws it through the renderer.
    void RenderText(const char16_t* text, const TextFormat& format);
    // Draws the text in the box in one colour: the default format with that
    // typeface (an empty name: the default typeface; cut to 32 characters),
    // both text colours `colour`, the shadow as asked, wrapped at the box
    // width when `wrap` is not 0.
    void DrawText(const MathPrim::Rect2f& rect, const char16_t* text, const char* fontName, uint32_t colour,
                  bool shadow, int32_t wrap);
    // The extent (left, right, top, bottom) of the text laid out without
    // shadow or editing: its glyphs' bounds in whole line heights, reaching
    // over the empty lines before and after them.
    MathPrim::Rect2f MeasureText(const char16_t* text, const TextFormat& format);
    // The horizontal offset that keeps the caret (before the format's
    // caret index) between the box's left and right edges: the format's
    // own when it does, else the nearest that does.
    float GetCaretScroll(const char16_t* text, const TextFormat& format);
    // The glyph nearest to the point (x, y), the first of equals; false
    // when the text lays out no glyph.
    bool HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index);
    // The number of lines the text lays out in; 0 without the typeface.
    uint32_t CountLines(const char16_t* text, const TextFormat& format);
    // The shared scratch layout of the last text operation.
    const PreparedText& GetPreparedText() const { return *m_prepared; }

    // Loads every typeface's definition again (a changed file, another
    // window size), in the order they were loaded.
    void ReloadTypefaces();

private:
    class Layout;

    // The format's typeface, add-referenced, or null (warned once a name).
    Inv::Resource* FindFormatTypeface(const TextFormat& format) const;

    void ResetTargetSize();
    void ReleaseTypefaces();

    std::unique_ptr<FontRender> m_renderer;
    std::vector<std::unique_ptr<FontTypefaceFactory>> m_factories;
    std::vector<Inv::Resource*> m_typefaces; // each add-referenced
    std::string m_defaultTypeface;
    std::unique_ptr<PreparedText> m_prepared;
    Inv::Resource* m_preparedTypeface = nullptr;      // held while laid out
    bool m_preparedInUse = false;                     // a text operation runs
    mutable std::set<std::string> m_missingTypefaces; // lower-cased names warned of
    std::vector<std::string> m_folders;               // as given to LoadFolder, for the warning
    uint16_t m_targetWidth = 0;
    uint16_t m_targetHeight = 0;
};
