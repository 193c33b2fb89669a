#pragma once
// Dotted version strings ("major.minor" or "major.minor.build", e.g.
// "1.3.6112") and the lobby's test of whether a peer's version may play
// with ours. Nothing here keeps state or allocates.
//
// A component is a run of decimal digits up to the next '.' or the end of
// the text; it may be empty (value 0) and may have leading zeros. Anything
// else in it (a sign, a blank, a letter, a byte from 128 up) fails, and so
// do components of 128 characters or more and values of 2147483647 or more:
// an absurd number is refused rather than read as 0, so it cannot slip
// through the gate as version 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kMaxVersionComponentLength = 127;

// Reads the component at the start of `text`. consumed is its length, plus
// one for the '.' after it when there is one. value and consumed are 0
// when it fails (a text beginning with '.' included).
bool ParseVersionComponent(std::string_view text, int32_t& value, size_t& consumed);

// Major, minor and an optional build number (0 when absent). Fails when a
// component fails or when the major or minor component takes no characters
// (so "", "5", ".5", "1..2" and "1." fail). Characters after the third
// component are not looked at ("1.2.3.4" reads as 1, 2, 3). All three are
// 0 after a failure.
bool ParseVersion(std::string_view text, int32_t& major, int32_t& minor, int32_t& build);

// Byte-identical texts are compatible; otherwise both must parse and agree
// in major and minor number (the build may differ).
bool VersionsCompatible(std::string_view a, std::string_view b);
