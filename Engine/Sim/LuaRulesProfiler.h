#pragma once
// The switch of the simulation library's rules profiler, which scripts turn
// on and off. The stand-in keeps only the switch: nothing is measured yet.
//
// Main thread only.
class LuaRulesProfiler {
public:
    static void Activate(bool on) { s_running = on; }
    static bool IsRunning() { return s_running; }

private:
    static inline bool s_running = false;
};
