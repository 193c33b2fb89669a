#pragma once
// Command-line options.
//
// Syntax, one option per argument:
//   -name           a flag: Exist("name") is true, Get("name") gives ""
//   -name value     an option with a value: the argument that follows is
//                   the value unless it starts with '-' (a negative number
//                   such as "-5" or "-.5" is still taken as a value)
//   /name [value]   the same as -name
// Names are matched without regard to case ("-NoCRC" answers Exist("nocrc")).
// A following argument that starts with '/' is taken as a value, so paths
// work ("-logto /tmp/game.log"); write "/name" options only where an option
// is expected. When a name is given twice, the later one holds. Other
// arguments (a word that follows a value, say) are ignored with a trace line.
//
// main hands its arguments over with SetCommandLine before Setup parses
// them; argv[0] (the program) is skipped. Main thread only.
//
// An option is known once some part of the program has read it (Exist or
// Get) or declared that it reads it (Declare): parts that read their
// options late (a game's start-up, a script, a library with a parser of its
// own) declare them up front, so that GetUnknown can tell a mistyped option
// from one that is simply not read yet.
#include <string>
#include <vector>

namespace Plat::Options {

// Copies the arguments; Setup parses them. Replaces an earlier command line.
void SetCommandLine(int argc, const char* const* argv);

// Parses the command line given to SetCommandLine (none: no options).
// Always succeeds; the result is there for the entry point's set-up chain.
bool Setup();
// Forgets the parsed options and the declared names (the command line is
// kept for a later Setup).
void Shutdown();

// Names an option that some part of the program reads (without the leading
// '-'; any case). May come before or after Setup.
void Declare(const char* name);
// The options given that are neither declared nor read so far, each name
// once as first typed (without its '-' or '/'), in command-line order.
std::vector<std::string> GetUnknown();

bool Exist(const char* name);
// The option's value: "" for a flag, nullptr when the option is absent. The
// text stays valid until the next Setup or Shutdown.
const char* Get(const char* name);

} // namespace Plat::Options
