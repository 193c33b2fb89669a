// Chat text as other players send it and a word list as a data file may
// hold it: the list's reader, the filter's masking and the sanitising of
// incoming text. The mask keeps the length and changes only word
// characters into "*"; sanitised text is bounded, free of controls and
// unpaired surrogates, and sanitising it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/ChatText.h"

namespace {

bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size < 2 || size > 1 << 16) return 0;
    // The first byte splits the rest: the word list's bytes, then the text
    // as UTF-16 units (little-endian); the second byte is the bound.
    const size_t listBytes = data[0] <= size - 2 ? data[0] : size - 2;
    const uint32_t bound = data[1];
    const uint8_t* list = data + 2;
    const uint8_t* textBytes = list + listBytes;
    const size_t textUnits = (size - 2 - listBytes) / 2;

    NetworkArray<Corvex::WideString> words;
    Corvex::ParseChatFilterWords(reinterpret_cast<const char*>(list), static_cast<uint32_t>(listBytes), words);
    for (const Corvex::WideString& word : words) {
        if (word.IsEmpty()) std::abort(); // blank lines are no words
    }

    Corvex::WideString text;
    if (textUnits > 0) {
        if (!text.Reserve(static_cast<uint32_t>(textUnits), false)) return 0;
        for (size_t i = 0; i < textUnits; ++i) {
            text.Buffer()[i] = static_cast<char16_t>(textBytes[2 * i] | (textBytes[2 * i + 1] << 8));
        }
        text.SetLength(static_cast<uint32_t>(textUnits));
    }

    Corvex::WideString masked;
    Corvex::MaskChatWords(text, words, masked);
    if (masked.Length() != text.Length()) std::abort();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (masked[i] != text[i] && (masked[i] != u'*' || !Corvex::IsChatWordUnit(text[i]))) std::abort();
    }
    Corvex::WideString inPlace = text;
    Corvex::MaskChatWords(inPlace, words, inPlace);
    if (!(inPlace == masked)) std::abort();

    const Corvex::WideString clean = Corvex::SanitizeIncomingText(text, bound);
    if (clean.Length() > bound || clean.Length() > text.Length()) std::abort();
    for (uint32_t i = 0; i < clean.Length(); ++i) {
        const char16_t unit = clean[i];
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) std::abort();
        if (IsSurrogate(unit)) {
            const bool paired =
                unit <= 0xDBFF && i + 1 < clean.Length() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF;
            if (!paired) std::abort();
            ++i;
        }
    }
    if (!(Corvex::SanitizeIncomingText(clean, bound) == clean)) std::abort();
    return 0;
}
