/*
 * Both text renderers end at the same font database here. FontProxyText asks for the database on
 * every call and keeps no pointer, so it may appear or go away between calls. Formats go in
 * through ToTextFormat and measured rectangles come out through CopyExtent. FontDebugText adds no
 * logic of its own and forwards to FontProxyText, except for the typeface height.
 */
#include "Cross/Font/FontProxyText.h"

#include "Cross/Font/FontDB.h"

namespace {

// The array pairs by axis, both x values and then both y values: a box from (10, 0) to (50, 20)
// becomes 10, 50, 0, 20.
void CopyExtent(float extent[4], const MathPrim::Rect2f& measured)
{
    extent[0] = measured.x0;
    extent[1] = measured.x1;
    extent[2] = measured.y0;
    extent[3] = measured.y1;
}

} // namespace

FontProxyText& FontProxyText::Instance()
{
    static FontProxyText text;
    return text;
}

TextFormat FontProxyText::ToTextFormat(const TextFormat& in)
{
    TextFormat out = in;
    out.SetFontName(in.fontName);
    return out;
}

void FontProxyText::BeginRender()
{
    if (FontDB* fonts = FontDB::Instance()) fonts->BeginRender();
}

void FontProxyText::EndRender()
{
    if (FontDB* fonts = FontDB::Instance()) fonts->EndRender();
}

void FontProxyText::RenderText(const char16_t* text, const TextFormat& format)
{
    if (FontDB* fonts = FontDB::Instance()) fonts->RenderText(text, ToTextFormat(format));
}

void FontProxyText::MeasureText(float extent[4], const char16_t* text, const TextFormat& format)
{
    // Starting from zeros means all four extents are written even when there is no database to
    // ask.
    MathPrim::Rect2f measured(0.0f, 0.0f, 0.0f, 0.0f);
    if (FontDB* fonts = FontDB::Instance()) measured = fonts->MeasureText(text, ToTextFormat(format));
    CopyExtent(extent, measured);
}

float FontProxyText::GetCaretScroll(const char16_t* text, const TextFormat& format)
{
    FontDB* fonts = FontDB::Instance();
    return fonts ? fonts->GetCaretScroll(text, ToTextFormat(format)) : format.offsetX;
}

bool FontProxyText::HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index)
{
    // Without a database the test stops before the call and *index is left unwritten, so it means
    // something only after a true result.
    FontDB* fonts = FontDB::Instance();
    return fonts != nullptr && fonts->HitTest(text, ToTextFormat(format), x, y, index);
}

FontDebugText& FontDebugText::Instance()
{
    static FontDebugText text;
    return text;
}

void FontDebugText::BeginRender()
{
    FontProxyText::Instance().BeginRender();
}

void FontDebugText::EndRender()
{
    FontProxyText::Instance().EndRender();
}

void FontDebugText::RenderText(const char16_t* text, const TextFormat& format)
{
    FontProxyText::Instance().RenderText(text, format);
}

void FontDebugText::MeasureText(float extent[4], const char16_t* text, const TextFormat& format)
{
    FontProxyText::Instance().MeasureText(extent, text, format);
}

float FontDebugText::GetTypefaceHeight(const char* typeface)
{
    // Asked of the database directly because FontProxyText has no height query to forward to.
    FontDB* fonts = FontDB::Instance();
    return fonts ? fonts->GetTypefaceHeight(typeface) : 0.0f;
}
