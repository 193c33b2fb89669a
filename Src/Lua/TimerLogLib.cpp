#include "Src/Lua/TimerLogLib.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Util/LogFile.h"
#include "math/NumberParse.h"
#include "math/StringHash.h"

// A named namespace, not an anonymous one: the library's sources compile in
// unity batches, where file-local names of two sources meet.
namespace timerlog {

// A timed command's line holds at most this many characters.
constexpr size_t kMaxLineLength = 256;

struct TimedCommand {
    std::string text;
    uint32_t delay = 0;   // milliseconds
    uint32_t lastRun = 0; // platform milliseconds when added or last run
    bool repeat = false;
    bool done = false; // finished or deleted: removed at the end of the next pass
};

// A log stays open as long as its record. The whole given name is kept:
// a name cut short would never match the name it was cut from, and every
// write with a long name would open its log again.
struct NamedLog {
    std::string name;
    std::shared_ptr<LogFile> file;
};

// A log name names a file directly in the log folder: no folder, alias,
// drive or parent step can take it elsewhere.
bool IsPlainLogName(std::string_view name)
{
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// Seconds as a script gives them (a float) to the milliseconds of a timed
// command; false for not-a-number. A delay the millisecond clock cannot
// measure (its difference wraps at 2^32) is held to the longest it can, so
// a very long delay never comes round early.
bool DelayMilliseconds(float seconds, uint32_t& out)
{
    if (std::isnan(seconds)) return false;
    const float milliseconds = seconds * 1000.0f;
    out = ClampNumberToInt<uint32_t>(milliseconds, 0, UINT32_MAX, 0);
    return true;
}

} // namespace timerlog

struct TimerLogLib::Data {
    LuaConfig* global = nullptr;
    std::vector<timerlog::TimedCommand> commands; // in the order added
    std::vector<timerlog::NamedLog> logs;         // in the order created
    std::vector<LuaBinding::Obj> bindings;

    void RunPass()
    {
        const uint32_t now = Plat::Time::GetTimeMilliseconds();
        // Lines may add and delete commands while they run: walk by position
        // over the commands there were at the start, and copy each line
        // before running it, as the list may move.
        const size_t count = commands.size();
        for (size_t i = 0; i < count; ++i) {
            timerlog::TimedCommand& command = commands[i];
            if (command.done || Plat::Time::GetTimeDifference(command.lastRun, now) < command.delay) continue;
            if (command.repeat) {
                command.lastRun = now;
            } else {
                command.done = true;
            }
            const std::string line = command.text;
            global->RunString(line.c_str(), true);
        }
        std::erase_if(commands, [](const timerlog::TimedCommand& command) { return command.done; });
    }
};

void TimerLogLib::AddTimer(const char* line, float seconds, bool repeat)
{
    const size_t length = std::strlen(line);
    if (length == 0 || length > timerlog::kMaxLineLength || seconds < 0.0f) return;
    timerlog::TimedCommand command;
    if (!timerlog::DelayMilliseconds(seconds, command.delay)) return;
    command.text.assign(line, length);
    command.lastRun = Plat::Time::GetTimeMilliseconds();
    command.repeat = repeat;
    m_data->commands.push_back(std::move(command));
}

void TimerLogLib::DeleteTimer(const char* line)
{
    if (*line == '\0') return;
    for (timerlog::TimedCommand& command : m_data->commands) {
        if (std::strncmp(command.text.c_str(), line, timerlog::kMaxLineLength) == 0) {
            command.done = true;
            return;
        }
    }
}

void TimerLogLib::LogPrintTo(const char* name, const char* text)
{
    if (!timerlog::IsPlainLogName(name)) {
        dbTracef("LOG -- Refused log name '%s': a named log is a file of the log folder", name);
        return;
    }
    for (timerlog::NamedLog& log : m_data->logs) {
        if (StrEqualsNoCase(log.name.c_str(), name)) {
            log.file->puts(text);
            return;
        }
    }
    timerlog::NamedLog log{name, std::make_shared<LogFile>()};
    if (!log.file->CreateWithName(name, true, false)) return; // the text is lost
    log.file->puts(text);
    m_data->logs.push_back(std::move(log));
}

TimerLogLib::TimerLogLib(LuaConfig& global) : m_data(std::make_unique<Data>())
{
    m_data->global = &global;
    std::vector<LuaBinding::Obj>& bindings = m_data->bindings;
    bindings.push_back(LuaBinding::MakeObj<void(const char*, const char*)>(
        global, "logprintto", [this](const char* name, const char* text) { LogPrintTo(name, text); }));
    bindings.push_back(LuaBinding::MakeObj<void(const char*, float)>(
        global, "timer_add", [this](const char* line, float seconds) { AddRepeating(line, seconds); }));
    bindings.push_back(LuaBinding::MakeObj<void(const char*)>(global, "timer_addframe",
                                                              [this](const char* line) { AddEveryFrame(line); }));
    bindings.push_back(
        LuaBinding::MakeObj<void(const char*)>(global, "timer_del", [this](const char* line) { DeleteTimer(line); }));
    bindings.push_back(LuaBinding::MakeObj<void(const char*, float)>(
        global, "timer_addonce", [this](const char* line, float seconds) { AddOnce(line, seconds); }));
}

TimerLogLib::~TimerLogLib()
{
    // The functions go first, so nothing can reach the lists while they go.
    m_data->bindings.clear();
    m_data->commands.clear();
    m_data->logs.clear();
}

void TimerLogLib::RunPass()
{
    m_data->RunPass();
}
