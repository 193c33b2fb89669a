// The text drawing record: its defaults and the font name's limit.
#include "Cross/RenderAnim/TextFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixes the values a fresh record starts with, then how SetFontName treats a name that fits, one
// that is too long and a null pointer.
TEST(TextFormat, DefaultsAndFontName)
{
    TextFormat format;
    EXPECT_STREQ(format.fontName, "");
    EXPECT_EQ(format.left, 0.0f);
    EXPECT_EQ(format.wrapMode, 0);
    EXPECT_EQ(format.textColourTop, 0xFFFFFFFFu);
    EXPECT_EQ(format.textColourBottom, 0xFFFFFFFFu);
    EXPECT_EQ(format.selectedTextColourTop, 0xFF000000u);
    EXPECT_EQ(format.selectionColourBottom, 0xFFFFFFFFu);
    EXPECT_EQ(format.caretColourTop, 0xFF808080u);
    EXPECT_EQ(format.dropShadow, 0);
    EXPECT_EQ(format.editing, 0);

    format.SetFontName("GillSans_16");
    EXPECT_STREQ(format.fontName, "GillSans_16");
    // Comparing through std::string reads up to the terminator, so the cut name must still end in
    // one after its 32 characters.
    const std::string longName(40, 'f');
    format.SetFontName(longName.c_str());
    EXPECT_EQ(std::string(format.fontName), std::string(32, 'f')) << "cut to 32 characters";
    // Null clears the name set before it.
    format.SetFontName(nullptr);
    EXPECT_STREQ(format.fontName, "");
}

} // namespace
