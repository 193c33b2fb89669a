#pragma once
// Text from outside the program (a peer's chat, names and map names from
// the network, lobby texts) made fit for one log line. Left raw, a line
// feed in it would start a log line of the sender's choosing, and ESC, BEL
// or a C1 control would reach the terminal that shows the log.
//
// The result is printable UTF-8 on one line: the C0 controls, DEL and the
// C1 controls become escapes ("\n", "\r", "\t", else "\xNN" for a byte or
// "\u{NNNN}" for a UTF-16 unit), and so do U+2028 and U+2029 (line breaks
// to some viewers); a backslash is doubled, so an escape in the result
// always stands for what was there. Bytes that are not UTF-8, and lone
// surrogates of UTF-16 text, are escaped too. Everything else, letters
// of every script included, stays as it is.
//
// Pure functions; any thread.
#include <string>
#include <string_view>

namespace db {

// `text` as bytes, read as UTF-8.
std::string EscapeForLog(std::string_view text);
// `text` as UTF-16, written as UTF-8.
std::string EscapeForLog(std::u16string_view text);

} // namespace db
