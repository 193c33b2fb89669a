#pragma once
// Chat text: the word filter's masking, the list of filtered words as a
// data file hands it over, and the sanitising of text that other players
// wrote before it reaches a widget or a log line. Wide text is UTF-16.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Whether a UTF-16 unit is a letter or a digit: what the filter calls a
// word character. Each unit is classified on its own, so the two halves
// of a surrogate pair are separators. The letters are those of the Latin,
// Greek, Cyrillic, Armenian, Hebrew, Arabic, Devanagari, Thai, Georgian,
// Hangul, kana and CJK blocks of the basic plane; every digit of those
// blocks counts too.
bool IsChatWordUnit(char16_t unit);
// The simple case folding (upper to lower) that word comparisons use:
// ASCII, Latin-1, Latin Extended-A and Additional, Greek, Cyrillic,
// Armenian and the full-width Latin letters. Other units fold to
// themselves.
char16_t FoldChatCase(char16_t unit);
// Equal in length and in every unit once folded.
bool SameChatWord(const char16_t* a, uint32_t aLength, const WideString& b);

// `input` into `out` with every maximal run of word characters that equals
// one of `words` without regard to case turned into as many "*" as it has
// units. Everything else is copied unchanged, so `out` has the length of
// `input`; an empty word never matches, nor does a word holding a
// separator. `out` may be `input`.
void MaskChatWords(const WideString& input, const NetworkArray<WideString>& words, WideString& out);

// The filter's word list from the bytes of its data file: UTF-8 (a leading
// byte order mark is skipped), one word per line ("\n" or "\r\n"), spaces
// around a word dropped. Blank lines and lines whose first character is
// "#" are not words. Malformed UTF-8 becomes U+FFFD, which is no word
// character, so such a line masks nothing. Replaces `out`.
void ParseChatFilterWords(const char* data, uint32_t size, NetworkArray<WideString>& out);
// The same from the file at `path`; false, with `out` empty, when it cannot
// be read or is larger than kMaxChatFilterFileBytes.
inline constexpr uint32_t kMaxChatFilterFileBytes = 1u << 20;
bool LoadChatFilterWords(const char* path, NetworkArray<WideString>& out);

// The longest text from another player that is kept, in UTF-16 units.
inline constexpr uint32_t kMaxIncomingTextUnits = 512;
// Text another player sent, fit to show and to log: each control character
// (U+0000 to U+001F, U+007F to U+009F) and each unpaired surrogate becomes
// U+FFFD, and the text is cut to `maxUnits` units, never between the two
// halves of a pair.
WideString SanitizeIncomingText(const WideString& text, uint32_t maxUnits = kMaxIncomingTextUnits);

} // namespace Corvex
