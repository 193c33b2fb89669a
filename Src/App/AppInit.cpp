// The lists of steps, the error box and the memory check.
#include "Src/App/AppInit.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Win/AsciiText.h"
#include "Src/App/AppSubsystems.h"
#include "Src/App/TellanApp.h"

#include <fstream>
#include <sstream>
#include <string>

namespace AppInit {

// The entries take addresses and references into app and data, so both have to outlive the
// returned list. The vector keeps the order of the push_back calls, so moving a line moves the
// step.
std::vector<Step> GlobalSteps(TellanApp& app, ApplicationData& data)
{
    std::vector<Step> steps;
    steps.push_back({"Platform", InitPlatform(data.exitCode)});
    steps.push_back({"Config", InitConfig()});
    steps.push_back({"Window", InitWindow(app)});
    steps.push_back({"Math Box", InitMathbox()});
    steps.push_back({"Inventory", InitInventory()});
    steps.push_back({"Archive Manager", InitArchiveManager()});
    // The two member functions are handed over as pointers with the object to call them on;
    // neither runs while the list is being built.
    steps.push_back({"Pre-Network", std::make_unique<InitList::EntryTemplate>(&app, &TellanApp::PreNetworkInit,
                                                                              &TellanApp::PreNetworkShutdown)});
    steps.push_back({"File Path", InitFilepath()});
    steps.push_back({"File Logger", InitFileLogger(data.fileLogger)});
    steps.push_back({"Engine Archive", InitEngineArchive()});
    steps.push_back({"App Warnings", InitAppWarnings()});
    steps.push_back({"Locale", InitLocale()});
    steps.push_back({"Camera Manager", InitCameraManager()});
    steps.push_back({"Lua", InitLua()});
    steps.push_back({"Lua Tools", InitLuaTools()});
    steps.push_back({"Mod Interface", InitModInterface()});
    steps.push_back({"Unit Customization", InitUnitCustomizationManager()});
    steps.push_back({"Profile Manager", InitProfileManager(data.profileObserver)});
    steps.push_back({"Corvex Network", InitNetwork()});
    return steps;
}

// Needs a filled-in data: the proxies are read from it while the list is built, not when a step
// runs.
std::vector<Step> DeviceSteps(TellanApp& app, ApplicationData& data)
{
    std::vector<Step> steps;
    steps.push_back({"Graphics", InitGfx(app)});
    steps.push_back({"Inv Resources", InitInvResources()});
    steps.push_back({"System Tests", InitSysTests()});
    steps.push_back({"Sounds", InitSounds()});
    steps.push_back({"Fonts", InitFonts()});
    steps.push_back({"Cursor", InitCursor()});
    steps.push_back({"Event File DB", InitEventFileDB()});
    steps.push_back({"Light Manager", InitLightManager()});
    steps.push_back({"FX", InitFX()});
    steps.push_back({"IME", InitIME()});
    steps.push_back({"Pre Statgraph", std::make_unique<InitList::EntryTemplate>(&app, &TellanApp::InitStatGraph,
                                                                                &TellanApp::ShutdownStatGraph)});
    // get() passes raw pointers and data keeps ownership of both proxies. A proxy created after
    // this call would not reach the step, which would still hold the old pointer. The lambda
    // captures app by reference, so input must stop arriving before app is destroyed.
    steps.push_back({"UI", InitUI(data.renderProxy.get(), data.soundProxy.get(),
                                  [&app](const Plat::InputEvent& event) { return app.OnUIInput(event); })});
    steps.push_back({"Console", InitConsole([&app](bool open) { app.OnConsoleToggled(open); })});
    steps.push_back({"Movie Manager", InitMovieManager()});
    return steps;
}

// Takes neither app nor data, as does ProfileSteps, so nothing of the caller's is bound into these
// entries.
std::vector<Step> ModSteps()
{
    std::vector<Step> steps;
    steps.push_back({"Blueprint Manager", InitBlueprintManager()});
    steps.push_back({"World Manager", InitWorldManager()});
    steps.push_back({"Campaign Manager", InitCampaignManager()});
    steps.push_back({"Mod Cursors", InitModCursors()});
    steps.push_back({"Mod Chat Filter", InitModChatFilter()});
    return steps;
}

std::vector<Step> ProfileSteps()
{
    std::vector<Step> steps;
    steps.push_back({"Campaign State", InitCampaignState()});
    steps.push_back({"Graphics Settings", InitSettingsGraphics()});
    return steps;
}

// Writes the message to the debug trace and returns at once, without waiting for an answer.
// Caption and body are looked up separately, so one can be localized while the other keeps its
// fallback.
void ShowErrorBox(uint32_t textId, const char* defaultText)
{
    LocString caption;
    std::string captionText = "HALDEN";
    if (Localizer::GetString(1675, caption)) captionText = Localizer::LocString2String(caption);
    LocString text;
    // A std::string must not be built from a null pointer, so a null default becomes an empty
    // body.
    std::string bodyText = defaultText ? defaultText : "";
    if (Localizer::GetString(textId, text)) bodyText = Localizer::LocString2String(text);
    dbTracef("APP -- %s: %s", captionText.c_str(), bodyText.c_str());
}

// Both sizes are in bytes, and 0 means unknown, which passes. RAM is tested first, so when both
// are short only the RAM message appears.
bool CheckMemory(uint64_t ram, uint64_t pageFile)
{
    dbTracef("GAME -- Available memory: %ldMB RAM, %ldMB Pagefile", static_cast<int32_t>(ram >> 20),
             static_cast<int32_t>(pageFile >> 20));
    constexpr uint64_t kMinRam = 262144000ull;      // 250 MiB
    constexpr uint64_t kMinPageFile = 402653184ull; // 384 MiB
    // The limit itself passes: 262144000 bytes is accepted, 262143999 is refused.
    if (ram != 0 && ram < kMinRam) {
        ShowErrorBox(1678, "Memory error");
        return false;
    }
    if (pageFile != 0 && pageFile < kMinPageFile) {
        ShowErrorBox(1679, "Pagefile error");
        return false;
    }
    return true;
}

// Leaves both results at 0 when the total cannot be read, which CheckMemory accepts as unknown.
void QueryMemory(uint64_t& ram, uint64_t& pageFile)
{
    ram = 0;
    pageFile = 0;
    // The commit limit counts memory and swap together, as the page-file
    // total does where the check comes from.
    std::ifstream meminfo("/proc/meminfo");
    uint64_t memTotalKb = 0;
    uint64_t swapTotalKb = 0;
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t value = 0;
        // A line whose second field is not a number leaves value at 0, and the unit after the
        // number is ignored. The key keeps its colon, hence the colons in the comparisons below.
        fields >> key >> value;
        if (key == "MemTotal:") memTotalKb = value;
        if (key == "SwapTotal:") swapTotalKb = value;
    }
    // Also the way out when the file did not open, since the loop then never ran.
    if (memTotalKb == 0) return;
    ram = memTotalKb * 1024;
    const uint64_t commit = ram + swapTotalKb * 1024;
    constexpr uint64_t kReserve = 52428800ull; // 50 MiB
    // The reserve is taken off only where the result stays above ram. With 8 GiB of RAM and 2 GiB
    // of swap, pageFile is 10 GiB less 50 MiB; with 20 MiB of swap the subtraction would fall
    // below ram, so the next branch reports ram itself.
    if (commit > ram + kReserve) {
        pageFile = commit - kReserve;
    } else if (commit > ram) {
        pageFile = ram;
    } else {
        // Without swap commit equals ram, so this also reports ram.
        pageFile = commit;
    }
}

// Matches whole names without regard to case: "German" gives "de", while "english" and unlisted
// names fall through to "en". The result points to a string literal, so the caller must not free
// it.
const char* LanguageCode(const char* language)
{
    static constexpr struct {
        const char* name;
        const char* code;
    } kCodes[] = {{"chinese", "zh"},  {"czech", "cs"},  {"french", "fr"}, {"german", "de"},  {"italian", "it"},
                  {"japanese", "ja"}, {"korean", "ko"}, {"polish", "pl"}, {"russian", "ru"}, {"spanish", "es"}};
    if (!language) return "en";
    for (const auto& entry : kCodes) {
        if (Win::EqualsNoCase(entry.name, language)) return entry.code;
    }
    return "en";
}

// Copies out up to limit blocks in file order and skips text between them. An empty result can
// mean no certificate, a limit of 0 or a broken block; a broken block also discards those already
// collected.
std::vector<std::string> SplitPemCertificates(std::string_view pem, size_t limit)
{
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::vector<std::string> certificates;
    size_t at = 0;
    // Scanning stops at the limit, so a broken block after the last one taken goes unnoticed.
    while (certificates.size() < limit) {
        const size_t begin = pem.find(kBegin, at);
        if (begin == std::string_view::npos) break;
        const size_t end = pem.find(kEnd, begin + kBegin.size());
        // A block left open is a cut file: trusting part of it would hide
        // that. Another BEGIN starting anywhere before this block's END line
        // is over, even one whose dashes run into the END's, leaves it open.
        const size_t nextBegin = pem.find(kBegin, begin + 1);
        // npos is tested first because adding to it would wrap around. The search for the next
        // BEGIN starts one character in, since it may share this one's closing dashes. END is 25
        // characters long: a BEGIN sharing its five final dashes starts at end + 20 and is
        // refused, one after a newline starts at end + 26 and is accepted.
        if (end == std::string_view::npos || (nextBegin != std::string_view::npos && nextBegin < end + kEnd.size()))
            return {};
        certificates.emplace_back(pem.substr(begin, end + kEnd.size() - begin));
        certificates.back() += '\n';
        // Resuming after the END line keeps the next search from finding the same block again.
        at = end + kEnd.size();
    }
    return certificates;
}

} // namespace AppInit
