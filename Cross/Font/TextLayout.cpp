#include "Cross/Font/TextLayout.h"

#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypeface.h"
#include "Engine/Debug/Debug.h"
#include "math/ColourPack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kSpace = 32;

bool IsBreakingSpace(uint16_t c)
{
    return c == kTab || c == kLineFeed || c == kSpace;
}

// Hangul Jamo, CJK symbols to Hangul syllables, compatibility ideographs,
// half- and full-width forms: a line may break after any of them.
bool IsIdeographic(uint16_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3000 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

// Punctuation and sound marks after which an ideographic line does not
// break.
bool IsNoBreakGlyph(uint16_t c)
{
    switch (c) {
    case u'!':
    case u')':
    case u',':
    case u'.':
    case u'?':
    case 0x3001:
    case 0x3002:
    case 0x30FC:
    case 0xFF01:
    case 0xFF09:
    case 0xFF1F:
    case 0xFF70:
    case 0xFF9E:
    case 0xFF9F: return true;
    default: return false;
    }
}

bool IsOpeningBracket(uint16_t c)
{
    return c == u'(' || c == 0xFF08;
}

// A pixel count of the target, truncated into 16 bits (beyond stays at the
// largest).
uint16_t ToPixelCount(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 65535.0f) return 0xFFFF;
    return static_cast<uint16_t>(value);
}

// std::trunc without the library call: float to integer conversion
// truncates; floats from 2^23 on are whole already, and NaN passes through.
// The sign is kept, so -0.5 still gives -0.
float Truncate(float value)
{
    constexpr float kWhole = 8388608.0f; // 2^23
    if (!(std::fabs(value) < kWhole)) return value;
    return std::copysign(float(static_cast<int32_t>(value)), value);
}

// Where a line that no longer fits at glyph g (start s) ends: after the last
// white space, or between ideographs, or else at g itself.
uint32_t FindBreak(const FontGlyph* const* glyphs, uint32_t s, uint32_t g)
{
    if (g <= s + 1) return g;
    for (uint32_t c = g - 1; c > s; --c) {
        const uint16_t code = glyphs[c]->character;
        if (IsBreakingSpace(code)) return c + 1;
        if (!IsIdeographic(code) || IsNoBreakGlyph(code)) continue;
        bool afterOpening = false;
        for (uint32_t k = c; k-- > s;) {
            const uint16_t before = glyphs[k]->character;
            if (!IsBreakingSpace(before)) {
                afterOpening = IsOpeningBracket(before);
                break;
            }
        }
        if (!afterOpening) return c + 1;
    }
    return g;
}

// Greedy line breaking over a glyph list that may still be growing: the
// layout takes each glyph that fits on the line itself and hands the rest
// (line breaks, the glyph that no longer fits) to WalkLines, so the text is
// walked once. After a break before the glyph that no longer fits, the
// glyphs from the break on are walked again, as a fresh line. Without
// wrapping, lines end only at line breaks.
struct BreakRule {
    bool wrap = false;
    uint16_t wrapPixels = 0;
    uint16_t spacing = 0;
};

BreakRule MakeBreakRule(const TextFormat& format, uint16_t targetWidth, uint16_t spacing, bool wrap)
{
    BreakRule rule;
    rule.wrap = wrap;
    rule.spacing = spacing;
    if (wrap) {
        const float width = format.wrapMode == 2 ? format.wrapWidth : format.right - format.left;
        rule.wrapPixels = ToPixelCount(width * float(targetWidth));
    }
    return rule;
}

// Small enough to pass and return in registers.
struct BreakWalk {
    uint32_t start = 0; // of the open line
    uint32_t next = 0;  // the next glyph the walk takes
    uint16_t used = 0;  // 16-bit on purpose: the running width wraps as the glyph sums do
    bool stopped = false;
};

// Walks the glyphs from walk.next up to `count`, closing the lines that end
// on the way, with wrapping.
[[gnu::noinline]] BreakWalk WalkLines(BreakWalk walk, BreakRule rule, const FontGlyph* const* glyphs, uint32_t count,
                                      std::vector<TextLine>& lines)
{
    while (!walk.stopped && walk.next < count) {
        const FontGlyph& glyph = *glyphs[walk.next];
        if (glyph.character == kLineFeed) {
            lines.push_back({walk.start, walk.next - walk.start});
            walk.start = walk.next = walk.next + 1;
            walk.used = 0;
            continue;
        }
        walk.used = static_cast<uint16_t>(walk.used + glyph.advance + rule.spacing);
        if (walk.used < rule.wrapPixels) {
            ++walk.next;
            continue;
        }
        const uint32_t end = FindBreak(glyphs, walk.start, walk.next);
        if (end == walk.start) { // not even one glyph fits: the rest is not shown
            walk.stopped = true;
            break;
        }
        lines.push_back({walk.start, end - walk.start});
        walk.start = walk.next = end;
        walk.used = 0;
    }
    return walk;
}

// The last line, after the walk has taken all `count` glyphs (or stopped).
void FinishLines(const BreakWalk& walk, const BreakRule& rule, uint32_t count, std::vector<TextLine>& lines)
{
    if (!rule.wrap) {
        if (count > walk.start) lines.push_back({walk.start, count - walk.start});
    } else if (!walk.stopped && walk.used > 0) {
        lines.push_back({walk.start, count - walk.start});
    }
}

void BreakLines(const std::vector<const FontGlyph*>& glyphs, const BreakRule& rule, std::vector<TextLine>& lines)
{
    const auto count = static_cast<uint32_t>(glyphs.size());
    BreakWalk walk;
    if (rule.wrap) {
        walk = WalkLines(walk, rule, glyphs.data(), count, lines);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (glyphs[i]->character != kLineFeed) continue;
            lines.push_back({walk.start, i - walk.start});
            walk.start = i + 1;
        }
    }
    FinishLines(walk, rule, count, lines);
}

float Channel(uint32_t colour, int shift)
{
    return float((colour >> shift) & 0xFFu) / 255.0f;
}

// The colour at gradient position p (0 top, 255 bottom) between c0 and c1.
uint32_t GradientColour(uint32_t c0, uint32_t c1, uint32_t position)
{
    if (position == 0) return c0;
    if (position == 255) return c1;
    const float t = float(position) / 255.0f;
    auto mix = [&](int shift) { return Channel(c0, shift) * (1.0f - t) + Channel(c1, shift) * t; };
    uint32_t out = 0;
    return PackColourARGB(out, mix(16), mix(8), mix(0), mix(24));
}

uint32_t TopPosition(const GlyphQuad& quad)
{
    return quad.colourTop >> 24;
}

uint32_t BottomPosition(const GlyphQuad& quad)
{
    return quad.colourBottom >> 24;
}

// The colours of a line are those of its first quad asked for: the gradient
// is worked out once a line.
class FastColourQuery {
public:
    FastColourQuery(uint32_t top, uint32_t bottom) : m_top(top), m_bottom(bottom) {}
    void Query(const GlyphQuad& quad, const QuadSource& source, uint32_t& top, uint32_t& bottom)
    {
        if (int64_t(source.line) != m_line) {
            m_line = source.line;
            m_cachedTop = GradientColour(m_top, m_bottom, TopPosition(quad));
            m_cachedBottom = GradientColour(m_top, m_bottom, BottomPosition(quad));
        }
        top = m_cachedTop;
        bottom = m_cachedBottom;
    }

private:
    uint32_t m_top;
    uint32_t m_bottom;
    int64_t m_line = -1;
    uint32_t m_cachedTop = 0;
    uint32_t m_cachedBottom = 0;
};

class SelectionColourQuery {
public:
    SelectionColourQuery(uint32_t start, uint32_t end, FastColourQuery outside, FastColourQuery inside)
        : m_start(start), m_end(end), m_outside(outside), m_inside(inside)
    {}
    void Query(const GlyphQuad& quad, const QuadSource& source, uint32_t& top, uint32_t& bottom)
    {
        const bool selected = source.glyph >= m_start && source.glyph < m_end;
        (selected ? m_inside : m_outside).Query(quad, source, top, bottom);
    }

private:
    uint32_t m_start;
    uint32_t m_end;
    FastColourQuery m_outside;
    FastColourQuery m_inside;
};

template <typename Query>
void Colour(std::vector<GlyphQuad>& quads, const std::vector<QuadSource>& sources, Query& query)
{
    for (size_t i = 0; i < quads.size(); ++i)
        query.Query(quads[i], sources[i], quads[i].colourTop, quads[i].colourBottom);
}

uint32_t GradientPosition(float fraction)
{
    const float scaled = fraction * 255.99f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// Cuts a quad that overlaps the clip rectangle down to it, the texture
// rectangle and gradient positions alike.
void ClipQuad(GlyphQuad& q, const MathPrim::Rect2f& clip)
{
    const float dx = q.x1 - q.x0;
    const float dy = q.y1 - q.y0;
    const float l = dx > 0.0f && q.x0 < clip.x0 ? (clip.x0 - q.x0) / dx : 0.0f;
    const float t = dy > 0.0f && q.y0 < clip.y0 ? (clip.y0 - q.y0) / dy : 0.0f;
    const float kx = 1.0f - l - (dx > 0.0f && q.x1 > clip.x1 ? (q.x1 - clip.x1) / dx : 0.0f);
    const float ky = 1.0f - t - (dy > 0.0f && q.y1 > clip.y1 ? (q.y1 - clip.y1) / dy : 0.0f);
    q.x0 += l * dx;
    q.x1 = q.x0 + kx * dx;
    q.y0 += t * dy;
    q.y1 = q.y0 + ky * dy;
    const float us = q.uMax - q.uMin;
    const float vs = q.vMax - q.vMin;
    q.uMin += l * us;
    q.uMax = q.uMin + kx * us;
    q.vMin += t * vs;
    q.vMax = q.vMin + ky * vs;
    if (t != 0.0f) q.colourTop = GradientPosition(t) << 24;
    if (ky != 1.0f) q.colourBottom = GradientPosition(t + ky) << 24;
}

// What the quads of one glyph share in a text: its metrics in target units
// (each worked out from the glyph exactly as for every quad, so the quads
// come out the same), and its rows on the line last seen.
struct GlyphMetrics {
    float xOffset;
    float width;
    float yOffset;
    float height;
    float texture[4]; // uMin, uMax, vMin, vMax, as a quad holds them
    float step;       // pen advance
    uint32_t page;
    bool breaks;
    size_t line; // of what follows
    float y0, y1;
    bool rowsInside;      // y0 to y1 inside the clip rectangle
    bool rowsOverlap;     // or overlapping it
    uint64_t lineAndPage; // a quad's lineY and page, as it holds them
};

// A quad inside the box is written whole with a few wide stores (a store a
// field is what limits the layout otherwise); these are where its fields
// lie.
static_assert(offsetof(GlyphQuad, x1) == 4 && offsetof(GlyphQuad, y0) == 8 && offsetof(GlyphQuad, y1) == 12);
static_assert(offsetof(GlyphQuad, uMin) == 16 && offsetof(GlyphQuad, uMax) == 20 && offsetof(GlyphQuad, vMin) == 24 &&
              offsetof(GlyphQuad, vMax) == 28);
static_assert(offsetof(GlyphQuad, lineY) == 32 && offsetof(GlyphQuad, page) == 36);
static_assert(offsetof(GlyphQuad, glyph) == 40 && offsetof(GlyphQuad, colourTop) == 48 &&
              offsetof(GlyphQuad, colourBottom) == 52 && sizeof(GlyphQuad) == 56);
static_assert(offsetof(QuadSource, line) == 4 && sizeof(QuadSource) == 8);

// Two 32-bit fields side by side as one 64-bit value holds them.
template <typename A, typename B>
uint64_t Pair(A first, B second)
{
    static_assert(sizeof(A) == 4 && sizeof(B) == 4);
    unsigned char bytes[8];
    std::memcpy(bytes, &first, 4);
    std::memcpy(bytes + 4, &second, 4);
    uint64_t pair;
    std::memcpy(&pair, bytes, 8);
    return pair;
}

using FloatLanes = float __attribute__((vector_size(16)));

void StoreInsideQuad(GlyphQuad* quad, float x0, float x1, const GlyphMetrics& m, const FontGlyph* glyph,
                     uint64_t colours)
{
    auto* at = reinterpret_cast<unsigned char*>(quad);
    const FloatLanes position = {x0, x1, m.y0, m.y1};
    std::memcpy(at, &position, 16);
    std::memcpy(at + 16, m.texture, 16);
    std::memcpy(at + 32, &m.lineAndPage, 8);
    std::memcpy(at + 40, &glyph, 8);
    std::memcpy(at + 48, &colours, 8);
}

// Truncate(pen / px + offset) * px for four glyphs at once: lane by lane
// the same operations as for one, so the same results, without a chain of
// a division and two conversions for every glyph.
using IntLanes = int32_t __attribute__((vector_size(16)));

FloatLanes TruncatedColumns(FloatLanes pen, FloatLanes offset, FloatLanes px)
{
    constexpr float kWhole = 8388608.0f; // 2^23
    constexpr int32_t kSign = std::numeric_limits<int32_t>::min();
    const auto bits = std::bit_cast<IntLanes>(pen / px + offset);
    const IntLanes sign = bits & kSign;
    const IntLanes small = std::bit_cast<FloatLanes>(bits & ~kSign) < kWhole; // false for NaN
    // Lanes already whole are zeroed before the conversion, which would
    // overflow on them.
    const auto safe = std::bit_cast<FloatLanes>(bits & small);
    const auto whole = __builtin_convertvector(__builtin_convertvector(safe, IntLanes), FloatLanes);
    // With the value's sign: -0.5 still gives -0.
    const IntLanes truncated = std::bit_cast<IntLanes>(whole) | sign;
    return std::bit_cast<FloatLanes>((truncated & small) | (bits & ~small)) * px;
}

// The metrics of the glyphs of a text, handed out for a run of up to kRun
// glyphs at a time: those of the first glyph record met for each code below
// 128 are kept for the whole text; others are made each time, into the
// run's own slot for that glyph, so every one handed out for a run stays
// valid until the run ends.
class GlyphMetricsCache {
public:
    static constexpr uint32_t kRun = 64;

    GlyphMetricsCache(float px, float py, float spacingStep) : m_px(px), m_py(py), m_spacingStep(spacingStep) {}

    // The metrics of the glyph at position `k` of the run.
    GlyphMetrics& Get(const FontGlyph& glyph, uint32_t k)
    {
        const uint16_t code = glyph.character;
        if (code < kCodes) {
            const FontGlyph* key = m_keys[code];
            if (key == &glyph) return m_metrics[code];
            if (key == nullptr) {
                m_keys[code] = &glyph;
                return Make(glyph, m_metrics[code]);
            }
        }
        return Make(glyph, m_run[k]);
    }

private:
    GlyphMetrics& Make(const FontGlyph& glyph, GlyphMetrics& m) const
    {
        m.xOffset = float(glyph.xOffset);
        m.width = float(glyph.width) * m_px;
        m.yOffset = float(glyph.yOffset);
        m.height = float(glyph.height) * m_py;
        m.texture[0] = glyph.uMin;
        m.texture[1] = glyph.uMin + glyph.uSize;
        m.texture[2] = glyph.vMin;
        m.texture[3] = glyph.vMin + glyph.vSize;
        m.step = float(glyph.advance) * m_px + m_spacingStep;
        m.page = glyph.page;
        m.breaks = IsBreakingSpace(glyph.character);
        m.line = SIZE_MAX;
        return m;
    }

    static constexpr uint16_t kCodes = 128;
    float m_px;
    float m_py;
    float m_spacingStep;
    std::array<const FontGlyph*, kCodes> m_keys{};
    GlyphMetrics m_metrics[kCodes];
    GlyphMetrics m_run[kRun];
};

} // namespace

void PreparedText::Reset()
{
    m_typeface = nullptr;
    m_format = TextFormat();
    m_targetWidth = 0;
    m_px = m_py = 0.0f;
    m_glyphs.clear();
    m_lines.clear();
    m_quads.clear();
    m_sources.clear();
    m_shadowQuads.clear();
    m_shadowSources.clear();
    m_selectionBoxes.clear();
    m_caret.clear();
}

void PreparedText::Layout(FontTypeface& typeface, const char16_t* text, const TextFormat& format, uint16_t targetWidth,
                          uint16_t targetHeight)
{
    Reset();
    if (targetWidth == 0 || targetHeight == 0) return;
    m_typeface = &typeface;
    m_format = format;
    m_targetWidth = targetWidth;
    m_px = 1.0f / float(targetWidth);
    m_py = 1.0f / float(targetHeight);
    if (text == nullptr) return;

    size_t length = 0;
    while (text[length] != 0) ++length;
    // At most a glyph a character: written through a pointer, cut to what
    // was written at the end.
    m_glyphs.resize(length);
    const FontGlyph** out = m_glyphs.data();
    uint32_t written = 0;
    const uint16_t missing = typeface.GetSpecialChar(FontTypeface::Special_Missing);
    const uint16_t space = typeface.GetSpecialChar(FontTypeface::Special_Space);
    const uint16_t spacing = typeface.GetSpacing();
    const BreakRule rule = MakeBreakRule(m_format, m_targetWidth, spacing, m_format.wrapMode != 0);
    // A typeface keeps one record per character for its life, so the
    // glyphs of the codes met so far are asked for once a text (one it
    // cannot produce is asked again).
    std::array<const FontGlyph*, 128> known{};
    auto find = [&](uint16_t code) {
        if (code >= known.size()) return typeface.GetGlyph(code);
        const FontGlyph*& glyph = known[code];
        if (glyph == nullptr) glyph = typeface.GetGlyph(code);
        return glyph;
    };
    // What a character below 128 becomes once its glyph is found (a tab
    // the space character's glyph), with what the line breaking reads of
    // it; a carriage return is looked at every time, for the line feed
    // that may follow it, and so is a character drawn as the missing one.
    struct Known {
        const FontGlyph* glyph;
        uint16_t step; // advance and spacing, cut to 16 bits
        bool lineFeed;
    };
    std::array<Known, 128> byCharacter{};
    // The line breaking walk, in registers; see WalkLines.
    BreakWalk walk;
    for (size_t i = 0; i < length; ++i) {
        const uint16_t c = text[i];
        Known glyph = c < byCharacter.size() ? byCharacter[c] : Known{};
        if (glyph.glyph == nullptr) {
            uint16_t code = c;
            if (c == kCarriageReturn || c == kLineFeed) {
                if (c == kCarriageReturn && text[i + 1] == kLineFeed) ++i; // CR LF is one break
                code = kLineFeed;
            } else if (c == kTab) {
                code = space;
            }
            const FontGlyph* found = find(code);
            const bool own = found != nullptr;
            if (!own) found = find(missing);
            if (found == nullptr) continue;
            glyph = Known{found, static_cast<uint16_t>(found->advance + spacing), found->character == kLineFeed};
            if (own && c < byCharacter.size() && c != kCarriageReturn) byCharacter[c] = glyph;
        }
        out[written++] = glyph.glyph;
        if (!rule.wrap) {
            if (glyph.lineFeed) {
                m_lines.push_back({walk.start, written - 1 - walk.start});
                walk.start = written;
            }
            continue;
        }
        // Most glyphs fit on the line the walk has reached.
        if (walk.next + 1 == written && !glyph.lineFeed) {
            const auto used = static_cast<uint16_t>(walk.used + glyph.step);
            if (used < rule.wrapPixels) {
                walk.used = used;
                walk.next = written;
                continue;
            }
        }
        walk = WalkLines(walk, rule, out, written, m_lines);
    }
    m_glyphs.resize(written);
    FinishLines(walk, rule, written, m_lines);
}

float PreparedText::GetLineHeight() const
{
    if (m_typeface == nullptr) return 0.0f;
    return float(m_typeface->GetHeight()) * m_py + m_format.spaceAbove + m_format.spaceBelow;
}

void PreparedText::BuildQuads(const std::vector<const FontGlyph*>& glyphs, const std::vector<TextLine>& lines,
                              float shiftX, float shiftY, std::vector<GlyphQuad>& quads,
                              std::vector<QuadSource>& sources, const uint32_t* gradient) const
{
    if (m_typeface == nullptr || lines.empty()) return;
    const TextFormat& f = m_format;
    const float h = GetLineHeight();
    float paragraph = 0.0f;
    if (f.paragraphFormat != 0) {
        float freeHeight = (f.bottom - f.top) - float(lines.size()) * h;
        if (!(freeHeight > 0.0f)) freeHeight = 0.0f;
        if (f.paragraphFormat == 1) {
            paragraph = freeHeight;
        } else if (f.paragraphFormat == 2) {
            paragraph = freeHeight * 0.5f;
        } else {
            dbFatalf("Unknown paragraph format");
        }
    }
    const MathPrim::Rect2f clip(f.left - m_px, f.right + m_px, f.top - m_py, f.bottom + m_py);
    const float alignWidth = f.wrapMode == 2 ? f.wrapWidth : f.right - f.left;
    const uint16_t spacing = m_typeface->GetSpacing();
    const float px = m_px; // in registers: the quads written do not alias them
    const float py = m_py;
    const float spacingStep = float(spacing) * px;
    // At most a quad a glyph: written through pointers, cut to what was
    // written at the end.
    const size_t firstQuad = quads.size();
    const size_t firstSource = sources.size();
    quads.resize(firstQuad + glyphs.size());
    sources.resize(firstSource + glyphs.size());
    GlyphQuad* const quadsStart = quads.data() + firstQuad;
    GlyphQuad* outQuad = quadsStart;
    QuadSource* outSource = sources.data() + firstSource;
    // In registers: the quads written do not alias them.
    const float clipX0 = clip.x0, clipX1 = clip.x1, clipY0 = clip.y0, clipY1 = clip.y1;
    const uint32_t gradientTop = gradient ? gradient[0] : 0u;
    const uint32_t gradientBottom = gradient ? gradient[1] : 0u;
    GlyphMetricsCache metrics(px, py, spacingStep);
    // A run's metrics, pens, glyph offsets and columns, the last three in
    // whole groups of four (the lanes past a run's end are worked out and
    // left unread).
    constexpr uint32_t kRun = GlyphMetricsCache::kRun;
    static_assert(kRun % 4 == 0);
    GlyphMetrics* runMetrics[kRun];
    float pens[kRun] = {};
    float offsets[kRun] = {};
    float columns[kRun] = {};
    const FloatLanes pxLanes = {px, px, px, px};
    // Held apart from the vector: the quads written could be taken for it.
    const FontGlyph* const* const glyphList = glyphs.data();

    for (size_t li = 0; li < lines.size(); ++li) {
        const TextLine& line = lines[li];
        const float lineY = f.top + f.offsetY + paragraph + f.spaceAbove + float(li) * h + shiftY;
        uint16_t pixels = 0;
        uint32_t spaces = 0;
        if (f.horizontalAlignment != 0) { // left-aligned lines need neither
            for (uint32_t i = line.start; i < line.start + line.count; ++i) {
                pixels = static_cast<uint16_t>(pixels + glyphs[i]->advance + spacing);
                if (IsBreakingSpace(glyphs[i]->character)) ++spaces;
            }
        }
        const float freeWidth = alignWidth - float(pixels) * m_px;
        float penX = f.left;
        float spaceShare = 0.0f;
        switch (f.horizontalAlignment) {
        case 0: break;
        case 1: penX += freeWidth; break;
        case 2: penX += freeWidth * 0.5f; break;
        case 3:
            if (spaces > 0) spaceShare = freeWidth / float(spaces);
            break;
        default: dbFatalf("Unknown horizontal alignment"); break;
        }
        penX += f.offsetX + shiftX;

        // The same for every glyph of the line: worked out once.
        const float lineRows = lineY / py;
        const uint32_t lineEnd = line.start + line.count;
        // The colours of a line are those its first quad takes: the
        // gradient's own unless that quad is cut.
        bool lineColoured = false;
        uint32_t lineTop = gradient ? gradientTop : 0u;
        uint32_t lineBottom = gradient ? gradientBottom : 255u << 24;
        uint64_t lineColours = Pair(lineTop, lineBottom); // as a quad holds them
        // By runs of glyphs: the pen before each glyph, then the glyphs'
        // columns four at a time, then the quads.
        for (uint32_t run = line.start; run < lineEnd; run += kRun) {
            const uint32_t runEnd = std::min(lineEnd, run + kRun);
            for (uint32_t i = run; i < runEnd; ++i) {
                GlyphMetrics& m = metrics.Get(*glyphList[i], i - run);
                runMetrics[i - run] = &m;
                pens[i - run] = penX;
                offsets[i - run] = m.xOffset;
                penX += m.step;
                if (m.breaks) penX += spaceShare;
            }
            for (uint32_t k = 0; k < runEnd - run; k += 4) {
                FloatLanes pen, offset;
                std::memcpy(&pen, pens + k, sizeof(pen));
                std::memcpy(&offset, offsets + k, sizeof(offset));
                const FloatLanes x0 = TruncatedColumns(pen, offset, pxLanes);
                std::memcpy(columns + k, &x0, sizeof(x0));
            }
            for (uint32_t i = run; i < runEnd; ++i) {
                const FontGlyph& glyph = *glyphList[i];
                GlyphMetrics& m = *runMetrics[i - run];
                if (m.line != li) {
                    m.line = li;
                    m.y0 = Truncate(lineRows + m.yOffset) * py;
                    m.y1 = m.y0 + m.height;
                    m.rowsInside = m.y0 >= clipY0 && m.y1 <= clipY1;
                    m.rowsOverlap = !(m.y0 > clipY1 || m.y1 < clipY0);
                    m.lineAndPage = Pair(lineY, m.page);
                }
                const float x0 = columns[i - run];
                const float x1 = x0 + m.width;
                // Most quads lie inside the box.
                if (m.rowsInside & (x0 >= clipX0) & (x1 <= clipX1)) {
                    lineColoured = true;
                    StoreInsideQuad(outQuad++, x0, x1, m, &glyph, lineColours);
                    const uint64_t source = Pair(i, static_cast<uint32_t>(li));
                    std::memcpy(reinterpret_cast<unsigned char*>(outSource++), &source, sizeof(source));
                    continue;
                }
                if (!m.rowsOverlap || x0 > clipX1 || x1 < clipX0) continue;
                GlyphQuad q{x0,           x1,    m.y0,   m.y1,   m.texture[0], m.texture[1], m.texture[2],
                            m.texture[3], lineY, m.page, &glyph, 0u,           255u << 24};
                ClipQuad(q, clip);
                if (gradient) {
                    if (!lineColoured) {
                        lineColoured = true;
                        lineTop = GradientColour(gradientTop, gradientBottom, TopPosition(q));
                        lineBottom = GradientColour(gradientTop, gradientBottom, BottomPosition(q));
                        lineColours = Pair(lineTop, lineBottom);
                    }
                    q.colourTop = lineTop;
                    q.colourBottom = lineBottom;
                }
                *outQuad++ = q;
                *outSource++ = QuadSource{i, static_cast<uint32_t>(li)};
            }
        }
    }
    const auto count = static_cast<size_t>(outQuad - quadsStart);
    quads.resize(firstQuad + count);
    sources.resize(firstSource + count);
}

void PreparedText::Build()
{
    m_quads.clear();
    m_sources.clear();
    m_shadowQuads.clear();
    m_shadowSources.clear();
    m_selectionBoxes.clear();
    m_caret.clear();
    if (m_typeface == nullptr) return;
    // Without editing the quads are coloured as they are made; the
    // selection and caret read the gradient positions before colouring.
    const uint32_t text[2] = {m_format.textColourTop, m_format.textColourBottom};
    BuildQuads(m_glyphs, m_lines, 0.0f, 0.0f, m_quads, m_sources, m_format.editing ? nullptr : text);
    if (m_format.dropShadow) {
        const uint32_t black[2] = {m_format.textColourTop & 0xFF000000u, m_format.textColourBottom & 0xFF000000u};
        BuildQuads(m_glyphs, m_lines, m_px, m_py, m_shadowQuads, m_shadowSources, black);
    }
    if (m_format.editing) {
        // Both take the gradient positions the quads still hold.
        BuildSelection();
        BuildCaret();
        SelectionColourQuery query(m_format.selectionStart, m_format.selectionEnd,
                                   FastColourQuery(m_format.textColourTop, m_format.textColourBottom),
                                   FastColourQuery(m_format.selectedTextColourTop, m_format.selectedTextColourBottom));
        Colour(m_quads, m_sources, query);
    }
}

void PreparedText::BuildSelection()
{
    const TextFormat& f = m_format;
    bool open = false;
    uint32_t openLine = 0;
    ColourBox box;
    for (size_t i = 0; i < m_quads.size(); ++i) {
        const QuadSource& source = m_sources[i];
        if (source.glyph < f.selectionStart || source.glyph >= f.selectionEnd) continue;
        const GlyphQuad& q = m_quads[i];
        if (open && source.line == openLine) {
            box.x0 = std::min(box.x0, q.x0);
            box.x1 = std::max(box.x1, q.x1);
            box.y0 = std::min(box.y0, q.y0);
            box.y1 = std::max(box.y1, q.y1);
            continue;
        }
        if (open) m_selectionBoxes.push_back(box);
        open = true;
        openLine = source.line;
        box = {q.x0,
               q.x1,
               q.y0,
               q.y1,
               GradientColour(f.selectionColourTop, f.selectionColourBottom, TopPosition(q)),
               GradientColour(f.selectionColourTop, f.selectionColourBottom, BottomPosition(q))};
    }
    if (open) m_selectionBoxes.push_back(box);
}

void PreparedText::BuildCaret()
{
    const TextFormat& f = m_format;
    const std::vector<GlyphQuad>* quads = &m_quads;
    const std::vector<QuadSource>* sources = &m_sources;
    // An empty text still shows its caret where a blank glyph would start.
    FontGlyph blank;
    std::vector<const FontGlyph*> blankGlyphs;
    std::vector<TextLine> blankLines;
    std::vector<GlyphQuad> blankQuads;
    std::vector<QuadSource> blankSources;
    if (m_quads.empty()) {
        if (f.caretIndex != 0) return;
        m_typeface->GetBlankGlyph(blank);
        blankGlyphs.push_back(&blank);
        BreakLines(blankGlyphs, MakeBreakRule(f, m_targetWidth, m_typeface->GetSpacing(), true), blankLines);
        BuildQuads(blankGlyphs, blankLines, 0.0f, 0.0f, blankQuads, blankSources, nullptr);
        quads = &blankQuads;
        sources = &blankSources;
    }
    const GlyphQuad* at = nullptr;
    float x = 0.0f;
    for (size_t i = 0; i < quads->size() && at == nullptr; ++i) {
        if ((*sources)[i].glyph == f.caretIndex) {
            at = &(*quads)[i];
            x = at->x0;
        }
    }
    for (size_t i = 0; i < quads->size() && at == nullptr && f.caretIndex > 0; ++i) {
        if ((*sources)[i].glyph == f.caretIndex - 1) {
            at = &(*quads)[i];
            x = at->x0 + float(at->glyph->advance) * m_px;
        }
    }
    if (at == nullptr) return;
    m_caret.push_back({x - m_px, x + m_px, at->lineY, at->lineY + float(m_typeface->GetHeight()) * m_py,
                       GradientColour(f.caretColourTop, f.caretColourBottom, TopPosition(*at)),
                       GradientColour(f.caretColourTop, f.caretColourBottom, BottomPosition(*at))});
}

MathPrim::Rect2f PreparedText::Extent() const
{
    if (m_quads.empty()) return MathPrim::Rect2f(0.0f, 0.0f, 0.0f, 0.0f);
    MathPrim::Rect2f extent(m_quads[0].x0, m_quads[0].x1, m_quads[0].y0, m_quads[0].y1);
    for (const GlyphQuad& q : m_quads) {
        extent.x0 = std::min(extent.x0, q.x0);
        extent.x1 = std::max(extent.x1, q.x1);
        extent.y0 = std::min(extent.y0, q.y0);
        extent.y1 = std::max(extent.y1, q.y1);
    }
    const float lineHeight = float(m_quads.back().glyph->typefaceHeight) * m_py;
    if (lineHeight > 0.0f) extent.y1 = extent.y0 + lineHeight * std::ceil((extent.y1 - extent.y0) / lineHeight);
    return extent;
}

bool PreparedText::HitTest(float x, float y, uint32_t* index) const
{
    float best = std::numeric_limits<float>::infinity();
    const QuadSource* found = nullptr;
    for (size_t i = 0; i < m_quads.size(); ++i) {
        const GlyphQuad& q = m_quads[i];
        const float dx = x < q.x0 ? q.x0 - x : (x > q.x1 ? x - q.x1 : 0.0f);
        const float dy = y < q.y0 ? q.y0 - y : (y > q.y1 ? y - q.y1 : 0.0f);
        const float distance = dx * dx + dy * dy;
        if (found == nullptr || distance < best) {
            best = distance;
            found = &m_sources[i];
            if (distance == 0.0f) break;
        }
    }
    if (found == nullptr) return false;
    if (index) *index = found->glyph;
    return true;
}

void PreparedText::Draw(FontRender& render) const
{
    if (m_typeface == nullptr) return;
    if (!m_selectionBoxes.empty()) render.DrawBoxes(m_selectionBoxes);
    if (!m_caret.empty()) render.DrawBoxes(m_caret);
    if (!m_shadowQuads.empty()) render.DrawGlyphs(*m_typeface, m_shadowQuads);
    if (!m_quads.empty()) render.DrawGlyphs(*m_typeface, m_quads);
}
