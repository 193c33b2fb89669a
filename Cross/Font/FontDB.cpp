/*
 * Loads typefaces from Lua definitions and turns text into drawing, measurements or hit tests.
 * Loading runs a file, lets the factory it names build the typeface and hands that to the resource
 * warehouse, keeping a reference; factories and warehouse must therefore be there first. A text
 * call makes a Layout, which finds the format's typeface and lays the text out at the current
 * target size; the call then draws or reads the result. That target size is shared state, changed
 * by BeginRender() and put back by EndRender(). A layout points at glyphs of its typeface, so it
 * is emptied before the typeface is released.
 */
#include "Cross/Font/FontDB.h"

#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Font/TextLayout.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/AsciiText.h"
#include "math/StringHash.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<FontDB>& TheDatabase()
{
    // Built on the first call, so code that runs during static start-up finds it ready; it holds
    // null until Create().
    static std::unique_ptr<FontDB> database;
    return database;
}

// Clamps to what 16 bits hold: -5 gives 0 and 70000 gives 65535, where a bare cast would turn
// 70000 into 4464.
uint16_t ToPixels(int32_t value)
{
    if (value <= 0) return 0;
    return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value);
}

} // namespace

const FontTypefaceTypeInfo& FontTypefaceTypeInfo::Instance()
{
    static const FontTypefaceTypeInfo info;
    return info;
}

void FontTypefaceTypeInfo::TranslateName(char* dst, const char* src) const
{
    InvUtil::TranslateResourceName(dst, src, true, false);
}

bool FontDB::Create()
{
    std::unique_ptr<FontDB>& database = TheDatabase();
    if (database) return false;
    database = std::make_unique<FontDB>();
    return true;
}

void FontDB::Destroy()
{
    // reset() clears the pointer before it deletes, so Instance() already returns null while the
    // destructor runs.
    TheDatabase().reset();
}

FontDB* FontDB::Instance()
{
    return TheDatabase().get();
}

FontDB::FontDB() : m_prepared(std::make_unique<PreparedText>())
{
    ResetTargetSize();
}

FontDB::~FontDB()
{
    // The scratch layout goes first, as it points at glyphs. The references go next, since the
    // flush takes only typefaces that nobody holds.
    m_prepared->Reset();
    if (m_preparedTypeface) m_preparedTypeface->Release();
    ReleaseTypefaces();
    FlushTypefaces();
    // Typefaces are gone before their factories: a typeface may use what
    // its factory holds.
    m_factories.clear();
    m_renderer.reset();
}

void FontDB::SetRenderer(std::unique_ptr<FontRender> renderer)
{
    m_renderer = std::move(renderer);
}

void FontDB::RegisterFactory(std::unique_ptr<FontTypefaceFactory> factory)
{
    if (!factory) return;
    // Lookup returns the first match, so a second factory of that name could never be reached.
    if (FindFactory(factory->GetName()))
        dbFatalf("Unable to register FontTypefaceFactory (%s) twice.", factory->GetName());
    m_factories.push_back(std::move(factory));
}

FontTypefaceFactory* FontDB::FindFactory(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& factory : m_factories)
        if (StrEqualsNoCase(factory->GetName(), name)) return factory.get();
    return nullptr;
}

bool FontDB::LoadFolder(const char* folder)
{
    const std::string pattern = std::string(folder ? folder : "") + "/*.fnt";
    if (std::find(m_folders.begin(), m_folders.end(), folder ? folder : "") == m_folders.end())
        m_folders.emplace_back(folder ? folder : "");
    const FilePath::FileSet files = FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Files);
    for (const std::string& file : files) LoadTypefaceFile(file.c_str());
    return true;
}

bool FontDB::LoadTypefaceFile(const char* path)
{
    if (!path) return false;
    LuaConfig config;
    if (!LuaConfigSave::LoadLua(config, path) || config.GetType("font") != LuaConfig::TypeTable) return false;
    config.PushTable("font");
    // Takes the table off again on every return below; declared after config, it is destroyed
    // while config still exists.
    struct PopOnExit {
        LuaConfig& config;
        ~PopOnExit() { config.PopTable(); }
    } pop{config};

    std::string type;
    FontTypefaceFactory* factory = config.GetString("type", type) ? FindFactory(type.c_str()) : nullptr;
    if (!factory) return false;
    if (!Inv::Warehouse::IsSetup()) {
        dbTracef("FONT -- No resource warehouse to hold typeface '%s'", path);
        return false;
    }

    char name[FilePath::kMaxPath] = {};
    // The base name becomes the typeface's name: a path ending in "/Menu.fnt" gives "Menu".
    FilePath::SplitPath(path, nullptr, nullptr, name, nullptr);
    std::unique_ptr<FontTypeface> typeface = factory->CreateTypeface(name, path, config);
    // A typeface that cannot draw its own missing character could draw
    // nothing in place of what it lacks.
    if (!typeface || !typeface->GetGlyph(typeface->GetSpecialChar(FontTypeface::Special_Missing))) {
        dbWarningf(DB_CODE("FONT"), "Failed to load font (%s)", path);
        return false;
    }

    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const FontTypefaceTypeInfo& info = FontTypefaceTypeInfo::Instance();
    // This also finds typefaces that the warehouse still holds without a reference from here,
    // which is why a reload has to flush first. The newly built typeface is simply deleted on
    // return.
    if (Inv::Resource* existing = warehouse.FindNamedResource(name, info)) {
        const auto* held = existing->GetDataAs<FontTypeface>();
        dbWarningf(DB_CODE("FONT"), "Duplicate typeface definition (%s) found in (%s), original in (%s)", name, path,
                   held ? held->GetFileName() : "");
        return false;
    }
    typeface->SetName(name);
    Inv::Resource* resource = warehouse.AddResource(std::move(typeface), info);
    if (!resource) return false;
    // This reference is what keeps FlushTypefaces() from dropping the typeface; ReleaseTypefaces()
    // gives it back.
    resource->AddRef();
    m_typefaces.push_back(resource);
    // Only an empty name is replaced, so after a reload the default stays the same whatever loads
    // first.
    if (m_defaultTypeface.empty()) m_defaultTypeface = name;
    m_missingTypefaces.erase(Win::ToLowerAscii(name));
    return true;
}

void FontDB::SetDefaultTypeface(const char* name)
{
    m_defaultTypeface = name ? name : "";
}

const FontTypefaceTypeInfo& FontDB::GetTypefaceTypeInfo()
{
    return FontTypefaceTypeInfo::Instance();
}

Inv::Resource* FontDB::FindTypeface(const char* name) const
{
    if (!name || !Inv::Warehouse::IsSetup()) return nullptr;
    Inv::Resource* resource = Inv::Warehouse::Instance().FindNamedResource(name, FontTypefaceTypeInfo::Instance());
    if (resource) resource->AddRef();
    return resource;
}

void FontDB::FlushTypefaces()
{
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush(FontTypefaceTypeInfo::Instance());
}

void FontDB::BeginRender()
{
    if (m_renderer) {
        const MathPrim::Rect2f viewport = m_renderer->GetViewport();
        // The viewport is in fractions of the window: from 0.25 to 0.75 of 1280 pixels makes a
        // target 640 wide. It is set before Begin(), so a renderer that asks for the size there
        // gets the new one.
        m_targetWidth = ToPixels(static_cast<int32_t>(float(Plat::Window::GetWidth()) * (viewport.x1 - viewport.x0)));
        m_targetHeight = ToPixels(static_cast<int32_t>(float(Plat::Window::GetHeight()) * (viewport.y1 - viewport.y0)));
        m_renderer->Begin();
    }
}

void FontDB::EndRender()
{
    if (m_renderer) m_renderer->End();
    ResetTargetSize();
}

// The window is not asked at each text call: a changed size counts from the next pass or reload
// on.
void FontDB::ResetTargetSize()
{
    m_targetWidth = ToPixels(Plat::Window::GetWidth());
    m_targetHeight = ToPixels(Plat::Window::GetHeight());
}

void FontDB::ReleaseTypefaces()
{
    for (Inv::Resource* typeface : m_typefaces) typeface->Release();
    m_typefaces.clear();
}

float FontDB::GetTypefaceHeight(const char* name) const
{
    Inv::Resource* resource = FindTypeface(name);
    if (resource == nullptr) return 0.0f;
    const auto* typeface = resource->GetDataAs<FontTypeface>();
    // A typeface 36 pixels high on a target of 720 gives 0.05. A target height of 0 is caught
    // first, as it would divide by zero.
    const float height = typeface && m_targetHeight > 0 ? float(typeface->GetHeight()) / float(m_targetHeight) : 0.0f;
    resource->Release();
    return height;
}

Inv::Resource* FontDB::FindFormatTypeface(const TextFormat& format) const
{
    char name[TextFormat::kFontNameSize + 1] = {};
    std::copy(format.fontName, format.fontName + TextFormat::kFontNameSize,
              name); // terminated even if the format is not
    Inv::Resource* found = FindTypeface(name);
    // Text in a typeface that is not there is simply not drawn, every frame:
    // say so once for each name.
    if (found == nullptr && Inv::Warehouse::IsSetup() && m_missingTypefaces.insert(Win::ToLowerAscii(name)).second) {
        if (name[0] == '\0')
            dbWarningf(DB_CODE("FONT"), "FONT -- Text names no typeface: it is not drawn");
        else {
            // Where its definition would have been, so the missing file can be found.
            std::string expected;
            for (const std::string& folder : m_folders)
                expected += (expected.empty() ? "" : ", ") + folder + "/" + name + ".fnt";
            dbWarningf(DB_CODE("FONT"), "FONT -- Typeface (%s) is not loaded: text in it is not drawn (%s)", name,
                       expected.empty() ? "no typeface folder is loaded" : ("no " + expected).c_str());
        }
    }
    return found;
}

float FontDB::GetLineHeight(const TextFormat& format, float scale) const
{
    Inv::Resource* resource = FindFormatTypeface(format);
    if (resource == nullptr) return 0.0f;
    const auto* typeface = resource->GetDataAs<FontTypeface>();
    float height = 0.0f;
    // The spaces are already in units of the target, so only the pixel height is divided: (36 /
    // 720 + 0.01 + 0.01) * 2 = 0.14.
    if (typeface && m_targetHeight > 0)
        height = (float(typeface->GetHeight()) / float(m_targetHeight) + format.spaceAbove + format.spaceBelow) * scale;
    resource->Release();
    return height;
}

// The layout of one text operation: the shared scratch, or, while another
// operation has it (a renderer or typeface calling back into the database),
// a layout of its own, so the running one's lists are not rebuilt under it.
class FontDB::Layout {
public:
    // The choice is made from the flag before the body sets it, so the outermost operation gets
    // the scratch and ones nested in it get their own.
    explicit Layout(FontDB& db) : m_db(db), m_shared(!db.m_preparedInUse)
    {
        if (m_shared) {
            db.m_preparedInUse = true;
            m_text = db.m_prepared.get();
        } else {
            m_own = std::make_unique<PreparedText>();
            m_text = m_own.get();
        }
    }
    ~Layout()
    {
        // The scratch keeps its text and typeface, so GetPreparedText() can still be read
        // afterwards. A layout of its own deletes the text first and then releases the typeface
        // its glyphs belong to.
        if (m_shared) {
            m_db.m_preparedInUse = false;
        } else if (m_typeface) {
            m_own.reset();
            m_typeface->Release();
        }
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Lays out and builds; false without the format's typeface. The shared
    // scratch keeps its typeface held until the next operation.
    bool Prepare(const char16_t* text, const TextFormat& format)
    {
        // Emptied before the old typeface is released, as that may be the last hold on the glyphs
        // the text points at.
        m_text->Reset();
        Inv::Resource*& held = m_shared ? m_db.m_preparedTypeface : m_typeface;
        if (held) {
            held->Release();
            held = nullptr;
        }
        held = m_db.FindFormatTypeface(format);
        auto* typeface = held ? held->GetDataAs<FontTypeface>() : nullptr;
        if (typeface == nullptr) return false;
        m_text->Layout(*typeface, text, format, m_db.m_targetWidth, m_db.m_targetHeight);
        m_text->Build();
        return true;
    }
    PreparedText& Text() { return *m_text; }

private:
    FontDB& m_db;
    bool m_shared;
    PreparedText* m_text = nullptr;
    std::unique_ptr<PreparedText> m_own;
    Inv::Resource* m_typeface = nullptr; // of a layout of its own
};

void FontDB::RenderText(const char16_t* text, const TextFormat& format)
{
    Layout layout(*this);
    if (layout.Prepare(text, format) && m_renderer) layout.Text().Draw(*m_renderer);
}

void FontDB::DrawText(const MathPrim::Rect2f& rect, const char16_t* text, const char* fontName, uint32_t colour,
                      bool shadow, int32_t wrap)
{
    TextFormat format;
    format.SetFontName(fontName && fontName[0] ? fontName : m_defaultTypeface.c_str());
    format.left = rect.x0;
    format.right = rect.x1;
    format.top = rect.y0;
    format.bottom = rect.y1;
    format.textColourTop = colour;
    format.textColourBottom = colour;
    format.dropShadow = shadow ? 1 : 0;
    format.wrapMode = wrap != 0 ? 1 : 0;
    RenderText(text, format);
}

MathPrim::Rect2f FontDB::MeasureText(const char16_t* text, const TextFormat& format)
{
    const MathPrim::Rect2f zero(0.0f, 0.0f, 0.0f, 0.0f);
    TextFormat plain = format;
    plain.dropShadow = 0;
    plain.editing = 0;
    Layout layout(*this);
    if (!layout.Prepare(text, plain)) return zero;
    const PreparedText& prepared = layout.Text();
    const std::vector<TextLine>& lines = prepared.GetLines();
    if (lines.empty()) return zero;
    // Empty lines before and after the glyphs still take their height.
    auto hasGlyphs = [](const TextLine& line) { return line.count > 0; };
    const auto first = std::find_if(lines.begin(), lines.end(), hasGlyphs);
    const auto last = std::find_if(lines.rbegin(), lines.rend(), hasGlyphs);
    // With lines empty, glyphs, empty, empty, before is 1 and after is 2. When no line has glyphs,
    // before already counts them all and after must be 0, or the height would be counted twice.
    const float before = float(first - lines.begin());
    const float after = first == lines.end() ? 0.0f : float(last - lines.rbegin());
    const float lineHeight = prepared.GetLineHeight();
    MathPrim::Rect2f extent = prepared.Extent();
    extent.y0 -= before * lineHeight;
    extent.y1 += after * lineHeight;
    return extent;
}

float FontDB::GetCaretScroll(const char16_t* text, const TextFormat& format)
{
    std::u16string upToCaret;
    if (text != nullptr) {
        upToCaret = text;
        if (format.caretIndex < upToCaret.size()) upToCaret.resize(format.caretIndex);
    }
    TextFormat wide = format;
    wide.left = 0.0f;
    // Five times the width of the target, so that the text up to the caret has room beyond the
    // real box's edge.
    wide.right = 5.0f;
    wide.offsetX = 0.0f;
    const float caretX = format.left + MeasureText(upToCaret.c_str(), wide).x1;
    const float lowest = format.left - caretX;
    const float highest = format.right - caretX;
    // With left 0.1, right 0.5 and a caret at 0.8, the allowed range is -0.7 to -0.3, so an offset
    // of 0 becomes -0.3 and the caret lands on the right edge.
    if (format.offsetX > highest) return highest;
    if (format.offsetX < lowest) return lowest;
    return format.offsetX;
}

bool FontDB::HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index)
{
    TextFormat plain = format;
    plain.dropShadow = 0;
    plain.editing = 0;
    Layout layout(*this);
    return layout.Prepare(text, plain) && layout.Text().HitTest(x, y, index);
}

uint32_t FontDB::CountLines(const char16_t* text, const TextFormat& format)
{
    Layout layout(*this);
    if (!layout.Prepare(text, format)) return 0;
    return static_cast<uint32_t>(layout.Text().GetLines().size());
}

void FontDB::ReloadTypefaces()
{
    // Copied before the release, because the names belong to typefaces about to go.
    std::vector<std::string> files;
    files.reserve(m_typefaces.size());
    for (Inv::Resource* resource : m_typefaces)
        if (const auto* typeface = resource->GetDataAs<FontTypeface>()) files.emplace_back(typeface->GetFileName());
    // The scratch layout points at glyphs of the typefaces going now.
    m_prepared->Reset();
    if (m_preparedTypeface) {
        m_preparedTypeface->Release();
        m_preparedTypeface = nullptr;
    }
    // Both steps are needed: a typeface still in the warehouse would make its own file a duplicate
    // below. References held elsewhere must be given back before the call.
    ReleaseTypefaces();
    FlushTypefaces();
    ResetTargetSize();
    m_missingTypefaces.clear(); // a typeface that fails now is told of again
    for (const std::string& file : files) LoadTypefaceFile(file.c_str());
}
