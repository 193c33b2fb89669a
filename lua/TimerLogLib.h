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

    // One pass over the timed commands (once a frame).
    void RunPass();

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};
