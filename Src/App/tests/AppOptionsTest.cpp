/*
 * Tests the start-up check of the command line from two sides. One test passes whole command lines
 * through Plat::Options and compares the reported lines exactly. The other is built only with
 * GRAVETIDE_SOURCE_DIR defined; it scans the source tree for option names read by a literal and
 * looks each up in the table of known options. Plat::Options holds state for the whole process, so
 * a case has to set the command line, call Setup, run the check and then shut the options down.
 */
#include "Src/App/AppOptions.h"

#include "Engine/Plat/Options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Win/AsciiText.h"

namespace {

// One command line and the exact report it must give; an empty list of lines means nothing is
// reported.
struct AppOptionsCase {
    const char* label;
    std::vector<const char*> argv; // argv[0] included
    std::vector<std::string> lines;
};

// Several rows sit on a limit. 2147483648 is one past the largest accepted seed. Port 70000 is
// reported as 4464, its low 16 bits: 70000 - 65536 = 4464. The names -sede and -SEDE count as one
// option, and /nosund is reported with a dash. In the password row the two unknown words are
// counted but not printed.
const AppOptionsCase kAppOptionCases[] = {
    {"known options",
     {"gravetide", "-DEV", "-novsync", "-Init", "scripts/skirmish.lua", "-seed", "7", "-player", "local"},
     {}},
    {"the tutorial's mission", {"gravetide", "-dev", "-novsync", "-Init", "scripts/tutorial.lua", "-mission", "2"}, {}},
    {"unknown ones named once, in order",
     {"gravetide", "-dev", "-sede", "7", "/nosund", "-SEDE"},
     {"APP -- Unknown command-line options, ignored: -sede, -nosund"}},
    {"a number that does not read",
     {"gravetide", "-seed", "abc"},
     {"APP -- Command-line option -seed: 'abc' is not a whole number from 0 to 2147483647; the default (20261217) "
      "is used"}},
    {"a number out of range",
     {"gravetide", "-seed", "2147483648"},
     {"APP -- Command-line option -seed: '2147483648' is not a whole number from 0 to 2147483647; the default "
      "(20261217) is used"}},
    {"a number in another form",
     {"gravetide", "-seed", "0x10"},
     {"APP -- Command-line option -seed: '0x10' is not a whole number from 0 to 2147483647; the default (20261217) "
      "is used"}},
    {"a number without its value",
     {"gravetide", "-seed"},
     {"APP -- Command-line option -seed: '' is not a whole number from 0 to 2147483647; the default (20261217) is "
      "used"}},
    {"a port that is no number",
     {"gravetide", "-port", "abc"},
     {"APP -- Command-line option -port: 'abc' is not a port from 0 to 65535; the system picks the port"}},
    {"a port past 16 bits",
     {"gravetide", "-port", "70000"},
     {"APP -- Command-line option -port: '70000' is not a port from 0 to 65535; port 4464 is used"}},
    {"a port", {"gravetide", "-port", "6200"}, {}},
    {"a value after a flag",
     {"gravetide", "-dev", "5"},
     {"APP -- Command-line option -dev takes no value; '5' is ignored"}},
    {"a password that looks like an option is not named",
     {"gravetide", "-matchpassword", "-s3cret", "-x"},
     {"APP -- 2 unknown command-line options, ignored (not named: one may be a password)"}},
};

TEST(AppOptions, CheckNamesUnknownOptionsAndUnreadableValues)
{
    for (const AppOptionsCase& c : kAppOptionCases) {
        SCOPED_TRACE(c.label);
        Plat::Options::SetCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        // Setup follows SetCommandLine so that it works on this row's arguments; if it fails, the
        // check after it would mean nothing.
        ASSERT_TRUE(Plat::Options::Setup());
        EXPECT_EQ(AppOptions::CheckCommandLineOptions(), c.lines);
        Plat::Options::Shutdown();
    }
    // Drops the last row's arguments, so tests that run later do not start from them.
    Plat::Options::SetCommandLine(0, nullptr);
}

#ifdef GRAVETIDE_SOURCE_DIR
// Every option the program's sources read by a literal name is in the table:
// one that is not would be reported as unknown in every run that gives it
// before it is first read.
TEST(AppOptions, TheTableHoldsEveryOptionTheSourcesRead)
{
    namespace stdfs = std::filesystem;
    // What precedes a literal option name where it is read.
    const std::string readers[] = {"Options::Exist(\"", "Options::Get(\"", "indOption(\"-", "GetCommandLineOption(\""};
    // A set, so a name read in several places is looked up and reported once.
    std::set<std::string> read;
    const stdfs::path root = GRAVETIDE_SOURCE_DIR;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        const stdfs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            // Tests read options of their own; the sample data has no
            // sources but its scripts.
            if (name.rfind("build", 0) == 0 || name == "tests" || name[0] == '.' ||
                (path.parent_path() == root / "Data" && name != "scripts")) {
                // Keeps the iterator out of this directory but lets it go on with the siblings.
                // Directly under Data only scripts is entered.
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string extension = path.extension().string();
        if (extension != ".cpp" && extension != ".h" && extension != ".lua") continue;
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        const std::string source = text.str();
        for (const std::string& reader : readers) {
            // Takes the text from the end of the reader to the next quote, so Options::Get("seed"
            // gives seed. The pattern for indOption already contains the dash, which keeps the
            // stored names free of it.
            for (size_t at = source.find(reader); at != std::string::npos; at = source.find(reader, at + 1)) {
                const size_t begin = at + reader.size();
                const size_t end = source.find('"', begin);
                if (end != std::string::npos) read.insert(source.substr(begin, end - begin));
            }
        }
    }
    // Without this floor a wrong root directory would yield an empty set, and the loop below would
    // pass without checking anything.
    ASSERT_GT(read.size(), 40u) << "the scan found the sources";
    size_t count = 0;
    const AppOptions::KnownOption* table = AppOptions::GetKnownOptions(count);
    for (const std::string& name : read) {
        bool listed = false;
        // Case is ignored, so a source may spell a name differently from the table.
        for (size_t i = 0; i < count; ++i) listed = listed || Win::EqualsNoCase(table[i].name, name);
        EXPECT_TRUE(listed) << "-" << name << " is read but not in the table of AppOptions.cpp";
    }
}
#endif

} // namespace
