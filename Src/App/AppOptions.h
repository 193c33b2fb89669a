#pragma once
// The command-line options of the whole program, in one table: every option
// that some part reads (the shell, the game object, the visuals, the online
// client's own parser, the bundled scripts of the scripted front end), with
// what its value must be.
//
// Once the global start-up list has run (the log file is open),
// WarnAboutCommandLineOptions declares the table to Plat::Options and
// writes one warning line naming the options nobody reads, and one line
// for each option whose value cannot be read, naming what is used instead.
// The options themselves are still read where they are used; a part that
// reads an option not in the table still gets it, and reading it makes it
// known.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace AppOptions {

enum class ValueKind {
    kNone,        // a flag: a value after it is not read
    kText,        // any text (a path, a name, an address)
    kSecret,      // any text, never written to the log
    kWholeNumber, // decimal digits only, in [low, high]
    kPort,        // a port (decimal digits, 0 to 65535), read as the C library's atoi, low 16 bits kept
};

struct KnownOption {
    const char* name;
    ValueKind kind;
    int64_t low = 0;
    int64_t high = 0;
    const char* fallback = nullptr; // kWholeNumber: what is used instead
};

// The table, in no particular order; names compare without regard to case.
const KnownOption* GetKnownOptions(size_t& count);

// The warning lines for the options parsed by Plat::Options (after
// declaring the table); empty when every option is known and readable.
std::vector<std::string> CheckCommandLineOptions();

// Writes the lines of CheckCommandLineOptions as warnings.
void WarnAboutCommandLineOptions();

} // namespace AppOptions
