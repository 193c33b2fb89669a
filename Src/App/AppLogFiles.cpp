/*
 * Sorts the debug library's warnings and trace lines and the Flash-UI kit's messages into text
 * files, and echoes two warning codes to the console. One global set owns the files. The
 * registered handlers are plain functions without state, so the file handlers look the set up on
 * each call and pass their lines to Write, which opens files on demand. Create stores the set
 * before hooking the handlers, and Destroy unhooks them before deleting it.
 */
#include "Src/App/AppLogFiles.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/GfxDebug.h"
#include "Engine/Util/LogFile.h"
#include "Engine/Win/Format.h"
#include "Src/App/AppInit.h"
#include "Src/App/TellanApp.h"
#include "Src/Lua/DevConsole.h"

#include <array>
#include <utility>

// Indexed by the Log enum, so the rows must stay in enum order: Log_Scaleform is 14 and finds the
// fifteenth row.
const LogSet::LogDesc LogSet::kLogs[LogSet::Log_Count] = {
    {"DesignMessages", "-- Log file for all warning messages related to the Attribute Editor files --\n"},
    {"ArtMessages", "-- Log file for all warning messages related to the Art files --\n"},
    {"UIMessages", "-- Log file for all warning messages related to the UI --\n"},
    {"MotionAnimHookupMessages", "-- Log file for all warning messages related to Motion animation hookups --\n"},
    {"AnimStateMessages", "-- Log file for all warning messages related to Animator states --\n"},
    {"PrecacheMessages", "-- Log file for all warning messages related to pre-caching files --\n"},
    {"SoundMessages", "-- Log file for all warning messages related to the Sound files --\n"},
    {"ZarvLog", "-- Log file for all error messages related to the Zarv --\n"},
    {"AILog", "-- Log file for all error messages related to the AI --\n"},
    {"FX Usage Log", "-- Log file for all precached FX files --\n"},
    {"Render Model Usage Log", "-- Log file for all precached render model files --\n"},
    {"Shared Shader Usage Log", "-- Log file for all precached shared shader files --\n"},
    {"Warnings", "-- Log file for all dbTracef messages --\n"},
    {"TaskbarMessages", "-- Log file for all warning messages related to the In-Game Taskbar --\n"},
    {"ScaleformMessages", "-- Log file for all warning messages related to Scaleform --\n"},
};

// Several codes may share a log, as ART, ANIM and FONT do. A new row needs kCodeCount raised with
// it; a row short would be zero-filled and route code 0 to Log_Design.
const LogSet::CodeRoute LogSet::kCodeRoutes[LogSet::kCodeCount] = {
    {DB_CODE("GDAT"), Log_Design},
    {DB_CODE("SMOD"), Log_Design},
    {DB_CODE("ART"), Log_Art},
    {DB_CODE("UIBE"), Log_UI},
    {DB_CODE("UILE"), Log_UI},
    {DB_CODE("ANIM"), Log_Art},
    {DB_CODE("INV"), Log_Art},
    {DB_CODE("FONT"), Log_Art},
    {DB_CODE("UI"), Log_Art},
    {DB_CODE("ANST"), Log_AnimState},
    {DB_CODE("MTAN"), Log_MotionAnimHookup},
    {DB_CODE("PREC"), Log_Precache},
    {DB_CODE("ZARV"), Log_Zarv},
    {DB_CODE("AI"), Log_AI},
    {DB_CODE("SND"), Log_Sound},
    {DB_CODE("FXUS"), Log_FxUsage},
    {DB_CODE("RMUS"), Log_RenderModelUsage},
    {DB_CODE("SDUS"), Log_SharedShaderUsage},
    {DB_CODE("TBAR"), Log_Taskbar},
    {DB_CODE("STAT"), Log_Warnings},
};

namespace {

std::unique_ptr<LogSet> g_logSet;

// The longest Flash-UI kit message line, prefix and line feed included.
constexpr size_t kScaleformLineMax = 2047;

// The debug library's handlers are plain functions, so each log gets one of
// its own that finds the set.
template <LogSet::Log L>
void WriteToLog(const char* const* lines, size_t count)
{
    // A line that arrives while no set exists is dropped.
    if (LogSet* set = LogSet::Instance()) set->Write(L, lines, count);
}

// Expands the indices 0 to 14 into one WriteToLog instance each, so that the array can be indexed
// by Log just like kLogs.
template <size_t... I>
constexpr std::array<dbMessageHandler, LogSet::Log_Count> MakeLogHandlers(std::index_sequence<I...>)
{
    return {&WriteToLog<static_cast<LogSet::Log>(I)>...};
}

constexpr std::array<dbMessageHandler, LogSet::Log_Count> kLogHandlers =
    MakeLogHandlers(std::make_index_sequence<LogSet::Log_Count>());

constexpr uint32_t kZarv = DB_CODE("ZARV");
constexpr uint32_t kAI = DB_CODE("AI");

// A handler is not told which code it was called for, so each echoed code needs a function of its
// own.
void EchoZarv(const char* const* lines, size_t count)
{
    LogSet::EchoToConsole(lines, count, kZarv);
}

void EchoAI(const char* const* lines, size_t count)
{
    LogSet::EchoToConsole(lines, count, kAI);
}

// An unlisted type gets an empty prefix; its message is still logged.
const char* ScaleformPrefix(int type)
{
    switch (type) {
    case Gfx::MessageType::Warning: return "GFC Warning: ";
    case Gfx::MessageType::Error: return "GFC Error: ";
    case Gfx::MessageType::Assert: return "GFC Assert: ";
    default: return "";
    }
}

} // namespace

LogSet::LogSet(bool devMode) : m_devMode(devMode)
{
    // The file objects exist from the start, still unopened, so Write can use them without a null
    // check.
    for (auto& file : m_files) file = std::make_unique<LogFile>();
}

// Defaulted here because the header only declares LogFile, and deleting the files needs the
// complete type.
LogSet::~LogSet() = default;

bool LogSet::Create()
{
    // Without an application object the set is made for normal mode.
    const TellanApp* app = TellanApp::Instance();
    return Create(app && app->IsDevMode());
}

bool LogSet::Create(bool devMode)
{
    // The old set's handlers must come off before the new set hooks the same functions.
    Destroy();
    g_logSet.reset(new LogSet(devMode));
    g_logSet->Hook();
    return true;
}

void LogSet::Destroy()
{
    if (!g_logSet) return;
    g_logSet->Unhook();
    g_logSet.reset();
}

LogSet* LogSet::Instance()
{
    return g_logSet.get();
}

LogSet::Log LogSet::LogForCode(uint32_t code)
{
    for (const CodeRoute& route : kCodeRoutes)
        if (route.code == code) return route.log;
    // Not a valid index into kLogs; Write ignores it.
    return Log_Count;
}

void LogSet::Hook()
{
    if (m_devMode) {
        for (const CodeRoute& route : kCodeRoutes) dbWarningHandlerAdd(route.code, kLogHandlers[route.log]);
        // Log_Warnings thus gets all trace lines besides the warnings of code STAT.
        dbTraceHandlerAdd(kLogHandlers[Log_Warnings]);
        Gfx::SetDebugMessageHandler(&LogSet::OnScaleformMessage);
    }
    dbWarningHandlerAdd(kZarv, &EchoZarv);
    dbWarningHandlerAdd(kAI, &EchoAI);
}

void LogSet::Unhook()
{
    dbWarningHandlerRmv(kZarv, &EchoZarv);
    dbWarningHandlerRmv(kAI, &EchoAI);
    // Tests the mode stored at construction, not the application's present one, so this removes
    // just what Hook added.
    if (m_devMode) {
        for (const CodeRoute& route : kCodeRoutes) dbWarningHandlerRmv(route.code, kLogHandlers[route.log]);
        dbTraceHandlerRmv(kLogHandlers[Log_Warnings]);
        // Only our own handler is taken away; one installed after us stays.
        if (Gfx::GetDebugMessageHandler() == &LogSet::OnScaleformMessage) Gfx::SetDebugMessageHandler(nullptr);
    }
}

void LogSet::Write(Log log, const char* const* lines, size_t count)
{
    if (log < 0 || log >= Log_Count || !lines) return;
    std::lock_guard guard(m_lock);
    // The recursive lock lets the same thread in again, and this flag then drops its line. Other
    // threads wait at the lock and find the flag cleared.
    if (m_writing) return; // a line traced while this write runs
    m_writing = true;
    LogFile& file = *m_files[log];
    // After a failed open the file is still closed, so the next line for this log tries again.
    if (!file.IsOpen()) {
        const std::string name = std::string(kLogs[log].name) + ".txt";
        if (file.CreateWithName(name.c_str(), true, false)) file.puts(kLogs[log].header);
    }
    if (file.IsOpen()) {
        for (size_t i = 0; i < count; ++i)
            if (lines[i]) file.puts(lines[i]);
    }
    m_writing = false;
}

void LogSet::EchoToConsole(const char* const* lines, size_t count, uint32_t code)
{
    DevConsole* console = DevConsole::Instance();
    if (!console || !lines) return;
    const std::string letters = dbDecode4Letters(code);
    for (size_t i = 0; i < count; ++i) {
        if (!lines[i]) continue;
        // The line is passed as an argument, not as the format, so percent signs in it stay as
        // they are.
        const std::string text = Win::Format("%s -- %s", letters.c_str(), lines[i]);
        console->Print(text.c_str(), 0);
    }
}

void LogSet::OnScaleformMessage(int type, const char* format, va_list args)
{
    LogSet* set = Instance();
    if (!set || !format) return;
    std::string message = Win::VFormat(format, args);
    const std::string prefix = ScaleformPrefix(type);
    // The finished line keeps its line feed: an over-long message is cut.
    const size_t room = kScaleformLineMax - prefix.size() - 1;
    // With the 11 characters of "GFC Error: " the room is 2047 - 11 - 1 = 2035, so prefix, cut
    // message and line feed make exactly 2047. The longest prefix has 13 characters, so the
    // subtraction can't wrap.
    if (message.size() > room) message.resize(room);
    const std::string line = prefix + message + "\n";
    const char* lines[1] = {line.c_str()};
    set->Write(Log_Scaleform, lines, 1);
}

namespace AppInit {

EntryPtr InitAppWarnings()
{
    // The lambda picks the Create without a parameter, which asks for the mode when the step
    // loads, not when this entry is made.
    return std::make_unique<InitList::EntryTemplate>([] { return LogSet::Create(); }, [] { LogSet::Destroy(); });
}

} // namespace AppInit
