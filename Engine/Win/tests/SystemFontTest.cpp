// The system's fonts over DejaVu Sans (fonts-dejavu-core); the tests skip
// when fontconfig does not find it.
#include "Engine/Win/SystemFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool FileEndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

class SystemFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_surface = Win::FontSurface::Create(100, 100);
        ASSERT_NE(m_surface, nullptr);
        m_regular = Win::Font::Create(*m_surface, "DejaVu Sans", 20, Win::Font::kWeightDontCare);
        if (!m_regular || !FileEndsWith(m_regular->GetFileName(), "DejaVuSans.ttf"))
            GTEST_SKIP() << "DejaVu Sans is not installed";
    }

    std::unique_ptr<Win::FontSurface> m_surface;
    std::unique_ptr<Win::Font> m_regular;
};

TEST_F(SystemFont, AFaceByNameHeightAndWeight)
{
    EXPECT_EQ(Win::GetScreenLogPixelsY(), 96);
    std::unique_ptr<Win::Font> bold = Win::Font::Create(*m_surface, "DejaVu Sans", 20, Win::Font::kWeightBold);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(FileEndsWith(bold->GetFileName(), "DejaVuSans-Bold.ttf")) << bold->GetFileName();
    // A positive height is the cell: the line height as asked.
    EXPECT_EQ(m_regular->GetHeight(), 20);
    EXPECT_GT(m_regular->GetAscent(), 10);
    EXPECT_LT(m_regular->GetAscent(), 20);
    // A negative one is the character height: the cell is taller.
    std::unique_ptr<Win::Font> em = Win::Font::Create(*m_surface, "DejaVu Sans", -20, Win::Font::kWeightDontCare);
    ASSERT_NE(em, nullptr);
    EXPECT_GT(em->GetHeight(), 20);
    // As on Windows, a face that is not installed still gets a font.
    std::unique_ptr<Win::Font> unknown =
        Win::Font::Create(*m_surface, "No Such Face Anywhere", 20, Win::Font::kWeightDontCare);
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->GetFileName().empty());

    int32_t narrow = 0, wide = 0;
    ASSERT_TRUE(m_regular->GetCharWidth(u'i', narrow));
    ASSERT_TRUE(m_regular->GetCharWidth(u'W', wide));
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
}

// White on black from the origin: the glyph's pixels near the top left,
// nothing far from it; every channel holds the coverage.
TEST_F(SystemFont, ACharacterIsDrawnAtTheOrigin)
{
    int32_t wide = 0;
    ASSERT_TRUE(m_regular->GetCharWidth(u'W', wide));
    ASSERT_TRUE(m_regular->TextOut(*m_surface, u'W'));
    uint32_t ink = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            const uint32_t pixel = m_surface->GetPixel(x, y);
            EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF);
            ink = std::max(ink, pixel & 0xFF);
        }
    EXPECT_EQ(ink, 255u);
    EXPECT_EQ(m_surface->GetPixel(99, 99), 0u);
    EXPECT_EQ(m_surface->GetPixel(-1, 0), 0u);
    EXPECT_EQ(m_surface->GetPixel(100, 0), 0u);

    // The next character starts from a clear surface.
    ASSERT_TRUE(m_regular->TextOut(*m_surface, u' '));
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < wide; ++x) ASSERT_EQ(m_surface->GetPixel(x, y), 0u) << x << ", " << y;
}

} // namespace
