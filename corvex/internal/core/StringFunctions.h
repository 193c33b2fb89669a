#pragma once
// Text functions over the online client's strings: trimming, searching and
// splitting wide text, numbers as text, percent-encoding of web-call
// parameters, code page 1252 to wide text, bounded wide formatting and the
// identity texts that log lines print for players, stations and matches.
// Wide text is UTF-16 (Corvex::WideString).
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Without leading, trailing or both kinds of U+0020 spaces (other white
// space stays); all spaces give the empty text.
WideString TrimLeft(const WideString& text);
WideString TrimRight(const WideString& text);
WideString Trim(const WideString& text);
// Index of the first or last unit that is not U+0020, or -1.
int32_t FindFirstNotSpace(const WideString& text);
int32_t FindLastNotSpace(const WideString& text);
// First occurrence of `pattern` at or after `start`, or -1.
int32_t FindSubstring(const WideString& pattern, const WideString& text, uint32_t start);
// At most `count` units from `start`; empty when start is at or past the end.
WideString Substring(const WideString& text, uint32_t start, uint32_t count);
// Empties `out`, then fills it with at most maxSplits + 1 pieces: the text
// cut at the first maxSplits separators, the last piece being the rest
// (possibly empty). A text without the separator gives one piece.
void Split(const WideString& text, const WideString& separator, NetworkArray<WideString>& out, uint32_t maxSplits);
// Appends every maximal run of units that are not white space.
void SplitOnWhitespace(const WideString& text, NetworkArray<WideString>& out);
bool IsWideSpace(char16_t unit);
void AppendChar(WideString& text, char16_t unit);
// Grows with zero units (keeping the text) or cuts; always terminated.
void ResizeWithZeros(WideString& text, uint32_t length);
WideString IntToWideText(int32_t value);

// The value as the standard output stream writes it with default flags:
// decimal integers, a character as itself, floating point in the default
// six-significant-digit form.
NarrowString NumberToString(uint64_t value);
NarrowString NumberToString(int64_t value);
NarrowString NumberToString(int32_t value);
NarrowString NumberToString(uint32_t value);
NarrowString NumberToString(char value);
NarrowString NumberToString(float value);
NarrowString NumberToString(double value);

// Each byte as code page 1252 (the five unassigned positions give "?").
WideString ConvertCp1252ToWide(const NarrowString& text);

// Percent-encoding for web-call parameters: reserved characters, controls
// and bytes above 0x7E as "%xx" (lower-case), a space as "+". The wide form
// encodes the text's UTF-8. Both stop at the first zero.
NarrowString UrlEncode(const NarrowString& text);
NarrowString UrlEncodeWide(const WideString& text);
// "%" with one or two hexadecimal digits gives that byte ("%" for 0), a
// "%" without a digit stays, "+" gives a space.
NarrowString UrlDecode(const NarrowString& text);

// FormatWide's buffer, in units (the text gets at most one less).
constexpr uint32_t kFormatWideUnits = 1024;
// Formats with the Windows runtime's wide printf rules (%s and %ws take
// UTF-16, %S and %hs narrow text) into `buffer` of kFormatWideUnits units.
// A longer result is cut to 1,023 units (never inside a surrogate pair) and
// the buffer is always terminated. Returns the units written.
uint32_t FormatWide(char16_t* buffer, const char16_t* format, ...);

// Identity texts for log lines: a player "[sid %08x:%08x, pid %u:%u, %ws]"
// (station ID in hexadecimal halves, profile ID in decimal halves, the
// alias), a station "[%u:%u]" and a match "[%u:%u]" (its advertisement's
// ID), each in decimal halves.
WideString PlayerIdentityText(uint64_t stationId, int64_t profileId, const WideString& alias);
WideString StationIdentityText(uint64_t stationId);
WideString MatchIdentityText(int64_t advertisementId);

} // namespace Corvex
