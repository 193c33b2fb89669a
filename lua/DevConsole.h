#pragma once
// The developer console: a line of input, an output of lines, commands run
// in the global script state, and a toggle key. The application creates it
// in the step "Console" and draws it while it is open.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Engine/Plat/Input.h"

class DevConsole {
public:
    // Called with true when the console opens, false when it closes.
    using ConsoleCallback = std::function<void(bool open)>;

    static constexpr size_t kMaxOutputLines = 512;

    // Creates the global console with its toggle key (a key name such as
    // "grave") and font name; returns true. An unknown key name leaves the
    // console without a toggle key. A console that exists is replaced.
    static bool Create(ConsoleCallback callback, const char* keyName, const char* fontName);
    // The global console, or null.
    static DevConsole* Instance();
    // Deletes the global console (after Shutdown) and clears the instance.
    static void Destroy();

    bool IsActive() const { return m_active; }
    // Opens or closes the console (the callback hears of a change).
    void SetActive(bool active);
    // The toggle key opens and closes the console; while it is open it
    // takes every key event. Returns 0 when it did not consume the event.
    int32_t OnInput(const Plat::InputEvent& event);
    // Appends a line of output (flag set: also to the console log file).
    void Print(const char* text, int32_t flag);
    // Runs a command in the global script state; false when it fails (the
    // error goes to the output).
    bool RunCommand(const char* command);
    // Runs the due timed commands; called every frame.
    void RunTimedCommands();
    // Draws the console (nothing to draw without a font renderer).
    void Render(float dt);
    // Unhooks the console and frees its data; the instance stays until
    // Destroy.
    void Shutdown();

    // The global functions the console completes: bound functions tell the
    // console of their names through the global state's register and clear
    // hooks, which the console sets (with print and alert, both into the
    // output) while it exists.
    void AddName(const char* name);
    void RemoveName(const char* name);
    const std::set<std::string>& GetNames() const { return m_names; }

    const std::deque<std::string>& GetOutput() const { return m_output; }
    const std::string& GetFontName() const { return m_fontName; }
    const Plat::ComboKey& GetToggleKey() const { return m_toggleKey; }

    // Only Create makes consoles.
    class CreateKey {
        friend class DevConsole;
        CreateKey() = default;
    };
    DevConsole(CreateKey, ConsoleCallback callback, const char* keyName, const char* fontName);
    ~DevConsole();
    DevConsole(const DevConsole&) = delete;
    DevConsole& operator=(const DevConsole&) = delete;

private:
    void Unhook();
    ConsoleCallback m_callback;
    Plat::ComboKey m_toggleKey;
    std::string m_fontName;
    std::deque<std::string> m_output;
    std::set<std::string> m_names;
    bool m_active = false;
    bool m_hooked = false; // the global state's hooks are ours
};
