#include "Src/App/AppOptions.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"

#include <cstdlib>
#include <iterator>

namespace AppOptions {
namespace {

using V = ValueKind;

// Who reads each option is in the comment of its group. A new
// Plat::Options::Exist or Get of a literal name belongs here as well (a test
// scans the sources for them).
const KnownOption kKnownOptions[] = {
    // The application shell.
    {"dev", V::kNone},
    {"Init", V::kText},
    {"logto", V::kText},
    {"logfiles", V::kText},
    {"extradata", V::kText},
    {"debugwindow", V::kNone},
    {"filelog", V::kNone},
    {"usingTestServer", V::kNone},
    {"disableCPUextensions", V::kNone},
    {"forceactive", V::kNone},
    {"window", V::kNone},     // windowed; also opens the window on the display (Plat::Window)
    {"fullscreen", V::kNone}, // full screen; likewise on the display
    {"force16bit", V::kNone},
    {"novsync", V::kNone},
    {"norender", V::kNone},
    {"nohwcursor", V::kNone},
    {"noplatcursor", V::kNone},
    {"nosound", V::kNone},
    {"nofx", V::kNone},
    {"logfx", V::kNone},
    {"input", V::kText}, // the input file replayed as the player's input
    // Configuration and the mod.
    {"nogtool", V::kNone},
    {"modname", V::kText},
    {"debug", V::kNone},
    // The front ends.
    {"nomovies", V::kNone},
    {"remove10th", V::kNone}, // the load screen's later background at any date
    {"matchpassword", V::kSecret},
    {"onlinePasswordFile", V::kText}, // the scripted front end's OnlineLogin
    // The game object, read when a game loads and plays.
    {"smap", V::kNone},
    {"noblobs", V::kNone},
    {"svol", V::kNone},
    {"noprecachemodels", V::kNone},
    {"noteamcolour", V::kNone},
    {"nomodeltextures", V::kNone},
    {"noprecacheevents", V::kNone},
    {"noai", V::kNone},
    {"useairemotetool", V::kNone},
    {"nowinlose", V::kNone},
    {"noterraindetail", V::kNone},
    {"noblurfow", V::kNone},
    {"rulesdebug", V::kNone},
    {"NoCRC", V::kNone},
    {"loadstep", V::kNone},
    {"sync_high", V::kNone},
    {"sync_low", V::kNone},
    {"exec", V::kText},
    {"gameendexec", V::kText},
    {"nowait", V::kNone},
    {"no_net_logging", V::kNone},
    // The visuals.
    {"forcehighpoly", V::kNone},
    {"forcelowpoly", V::kNone},
    // The online client's own parser (the process's arguments) and the
    // scripted front end's joins.
    {"port", V::kPort},
    {"transportlog", V::kText},
    {"nosessionthread", V::kNone},
    // The login service: the online service's address and lobby domain.
    {"onlineService", V::kText},
    {"onlineServiceDomain", V::kText},
    {"onlineItemKeyFile", V::kText},     // the PEM public key that signs offline items
    {"onlineCertificateFile", V::kText}, // the PEM certificates the online client trusts
    {"patchKeyFile", V::kText},          // the PEM public key that signs offered updates
    // The match service's relay server and match (it checks the number).
    {"relay", V::kText},
    {"relaymatch", V::kText},
    // The bundled scripts (GetCommandLineOption in Data/scripts/).
    {"map", V::kText},
    {"seed", V::kWholeNumber, 0, 2147483647, "20261217"},
    {"player", V::kText},
    {"mission", V::kWholeNumber, 1, 2147483647, "1"},
    {"joinaddress", V::kText},
    {"onlineAccount", V::kText},
    {"onlineMetadata", V::kText},
    {"onlineOther", V::kText},
    {"onlinePollSeconds", V::kWholeNumber, 0, 3600, "120"},
    {"onlineItemsRole", V::kText},
    {"onlineExpectItems", V::kWholeNumber, -1, 1000, "0"},
    {"onlineNewPasswordFile", V::kText},
    {"onlineProfileName", V::kText},
    {"onlineMatch", V::kWholeNumber, 0, 999999999999999999, "1"},
    {"onlineOutcome", V::kText},
    {"onlineReadStats", V::kWholeNumber, 0, 1, "0"},
};

bool IsWholeNumber(const std::string& text, int64_t low, int64_t high)
{
    if (text.empty() || text.size() > 18) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

} // namespace

const KnownOption* GetKnownOptions(size_t& count)
{
    count = std::size(kKnownOptions);
    return kKnownOptions;
}

std::vector<std::string> CheckCommandLineOptions()
{
    for (const KnownOption& option : kKnownOptions) Plat::Options::Declare(option.name);
    std::vector<std::string> lines;
    const std::vector<std::string> unknown = Plat::Options::GetUnknown();
    // A password that starts with '-' is parsed as an option of its own,
    // and the secret option is left without a value: no name is written then.
    bool secretMissing = false;
    for (const KnownOption& option : kKnownOptions) {
        const char* value = option.kind == V::kSecret ? Plat::Options::Get(option.name) : nullptr;
        secretMissing = secretMissing || (value != nullptr && value[0] == '\0');
    }
    if (!unknown.empty() && secretMissing) {
        lines.push_back("APP -- " + std::to_string(unknown.size()) +
                        " unknown command-line options, ignored (not named: one may be a password)");
    } else if (!unknown.empty()) {
        std::string line = "APP -- Unknown command-line options, ignored:";
        for (size_t i = 0; i < unknown.size(); ++i) line += (i == 0 ? " -" : ", -") + unknown[i];
        lines.push_back(line);
    }
    for (const KnownOption& option : kKnownOptions) {
        const char* value = Plat::Options::Get(option.name);
        if (value == nullptr) continue;
        const std::string text = value;
        if (option.kind == V::kNone && !text.empty()) {
            lines.push_back(std::string("APP -- Command-line option -") + option.name + " takes no value; '" + text +
                            "' is ignored");
        } else if (option.kind == V::kWholeNumber && !IsWholeNumber(text, option.low, option.high)) {
            lines.push_back(std::string("APP -- Command-line option -") + option.name + ": '" + text +
                            "' is not a whole number from " + std::to_string(option.low) + " to " +
                            std::to_string(option.high) + "; the default (" + option.fallback + ") is used");
        } else if (option.kind == V::kPort && !IsWholeNumber(text, 0, 65535)) {
            // The online client takes what atoi makes of it, cut to 16 bits
            // (0: a port the system picks): say which port that is.
            const auto port = static_cast<uint16_t>(std::atoi(text.c_str()));
            lines.push_back(
                std::string("APP -- Command-line option -") + option.name + ": '" + text +
                "' is not a port from 0 to 65535; " +
                (port == 0 ? std::string("the system picks the port") : "port " + std::to_string(port) + " is used"));
        }
    }
    return lines;
}

void WarnAboutCommandLineOptions()
{
    for (const std::string& line : CheckCommandLineOptions()) dbWarningf(DB_CODE("APP"), "%s", line.c_str());
}

} // namespace AppOptions
