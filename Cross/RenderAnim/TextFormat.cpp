/*
 * Copies a font name into its fixed buffer and zeroes the rest, so nothing of a longer earlier
 * name remains.
 */
#include "Cross/RenderAnim/TextFormat.h"

namespace {

constexpr size_t kFontNameChars = 32;

} // namespace

void TextFormat::SetFontName(const char* name)
{
    size_t length = 0;
    if (name != nullptr) {
        while (length < kFontNameChars && name[length] != '\0') {
            fontName[length] = name[length];
            ++length;
        }
    }
    for (size_t i = length; i < kFontNameSize; ++i) fontName[i] = '\0';
}
