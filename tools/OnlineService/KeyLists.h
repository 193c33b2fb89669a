#pragma once
// The key lists of the profile lookups: a form value holding a JSON array
// of quoted UTF-8 strings (profile names) or of decimal integers (profile
// IDs), as the online client writes them.
//
// The readers are strict, since the text comes from anyone with a
// session: one flat array, blanks (space, tab, CR, LF) only between
// tokens, no nesting, no other kinds of value, no trailing text. In a
// string the escapes \" \\ and \/ are read (the client escapes the first
// two) and nothing else; a raw control character refuses the text. An
// integer is an optional "-" and decimal digits without a leading zero,
// within the signed 64-bit range. More than `maxKeys` elements refuse the
// whole list. A refusal says why in `reason`, fit for a log line (it never
// quotes the text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OnlineService {

bool ParseNameList(std::string_view text, size_t maxKeys, std::vector<std::string>& names, std::string& reason);
bool ParseIdList(std::string_view text, size_t maxKeys, std::vector<int64_t>& ids, std::string& reason);

} // namespace OnlineService
