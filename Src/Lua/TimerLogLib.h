#pragma once
// Timed commands and named logs of the global script state: Lua lines run
// at an interval, once after a delay or on every frame, and log files a
// script writes to by name. The developer console makes the one instance
// when it is created and destroys it first when it shuts down; the
// application frame runs one pass a frame (DevConsole::RunTimedCommands).
//
// Lua functions it registers in the state it is given:
//   logprintto(name, text)      writes a line to the named log
//   timer_add(line, seconds)    runs line every `seconds`
//   timer_addframe(line)        runs line every frame
//   timer_addonce(line, seconds) runs line once after `seconds`
//   timer_del(line)             stops the first timed command of that text
//
// Main thread only.
#include <memory>

class LuaConfig;

class TimerLogLib {
public:
    // Registers the five functions in `global`, which must outlive this.
    explicit TimerLogLib(LuaConfig& global);
    // Unregisters the functions, then frees the timed commands and closes
    // the named logs.
    ~TimerLogLib();
    TimerLogLib(const TimerLogLib&) = delete;
    TimerLogLib& operator=(const TimerLogLib&) = delete;

    // A timed command: `line` run every `seconds` (repeat) or once after
    // them. Nothing is added for an empty line, one of more than 256
    // characters, or a negative or not-a-number delay. It first runs one
    // delay after it was added (a delay of 0: on the next pass).
    void AddTimer(const char* line, float seconds, bool repeat);
    // "timer_add": every `seconds`.
    void AddRepeating(const char* line, float seconds) { AddTimer(line, seconds, true); }
    // "timer_addframe": on every pass.
    void AddEveryFrame(const char* line) { AddTimer(line, 0.0f, true); }
    // "timer_addonce": once, `seconds` after now.
    void AddOnce(const char* line, float seconds) { AddTimer(line, seconds, false); }
    // "timer_del": marks the first timed command of that text (over its
    // first 256 characters) done, whether or not it was already; it is
    // removed at the end of the next pass.
    void DeleteTimer(const char* line);
    // "logprintto": writes the text to the log of that name (names that
    // differ only in case are one log), opening it on first use; a name
    // that is not a plain file name of the log folder is refused.
    void LogPrintTo(const char* name, const char* text);

    // One pass over the timed commands (once a frame).
    void RunPass();

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};
