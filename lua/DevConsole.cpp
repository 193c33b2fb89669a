/*
 * Runs one global console that listens to the global script state and keeps a bounded list of
 * output lines. The constructor sets four hooks that capture this, so Unhook has to run before the
 * object is freed; Shutdown and the destructor both see to it. Key events go through OnInput to
 * SetActive, which tells the callback, while RunCommand hands text to the script state and
 * whatever that prints returns through the hooks to Print.
 */
#include "lua/DevConsole.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"

namespace {
std::unique_ptr<DevConsole> g_console;
} // namespace

DevConsole::DevConsole(CreateKey, ConsoleCallback callback, const char* keyName, const char* fontName)
    : m_callback(std::move(callback)), m_toggleKey(Plat::Input::GetComboKeyFromName(keyName ? keyName : "")),
      m_fontName(fontName ? fontName : "")
{
    // Hooks are set only here, so a console built before the script state is initialised stays
    // without them.
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& state = GlobalLua::GetState();
    state.SetOnPrint([this](const char* text) { Print(text, 1); });
    state.SetOnAlert([this](const char* text) { Print(text, 1); });
    state.SetOnRegister([this](const char* name) { AddName(name); });
    state.SetOnClear([this](const char* name) { RemoveName(name); });
    m_hooked = true;
}

bool DevConsole::Create(ConsoleCallback callback, const char* keyName, const char* fontName)
{
    if (g_console) g_console->Shutdown(); // its hooks go before the new console's are set
    // The new console is constructed before the assignment deletes the old one. An old console
    // still hooked would clear the new one's hooks in its destructor.
    g_console = std::make_unique<DevConsole>(CreateKey(), std::move(callback), keyName, fontName);
    return true;
}

DevConsole* DevConsole::Instance()
{
    return g_console.get();
}

DevConsole::~DevConsole()
{
    Unhook();
}

void DevConsole::Unhook()
{
    // The script state may have been shut down before the console; then only the flag is reset.
    if (m_hooked && GlobalLua::IsInitialized()) {
        LuaConfig& state = GlobalLua::GetState();
        state.SetOnPrint(nullptr);
        state.SetOnAlert(nullptr);
        state.SetOnRegister(nullptr);
        state.SetOnClear(nullptr);
    }
    m_hooked = false;
}

void DevConsole::Destroy()
{
    if (g_console) g_console->Shutdown();
    g_console.reset();
}

void DevConsole::AddName(const char* name)
{
    if (name != nullptr && *name != '\0') m_names.insert(name);
}

void DevConsole::RemoveName(const char* name)
{
    if (name != nullptr) m_names.erase(name);
}

void DevConsole::SetActive(bool active)
{
    if (active == m_active) {
        return;
    }
    // Set before the callback runs, so the callback already reads the new state from IsActive.
    m_active = active;
    if (m_callback) {
        m_callback(active);
    }
}

int32_t DevConsole::OnInput(const Plat::InputEvent& event)
{
    const bool isKey = event.kind == Plat::InputEventKind::Press || event.kind == Plat::InputEventKind::Release ||
                       event.kind == Plat::InputEventKind::KeyOther;
    // A console without a toggle key has count 0 and skips the comparison.
    if (event.kind == Plat::InputEventKind::Press && m_toggleKey.count > 0 &&
        Plat::Input::IsComboKeyPressed(m_toggleKey, event)) {
        SetActive(!m_active);
        return 1;
    }
    // While open the console owns the keyboard.
    return (m_active && isKey) ? 1 : 0;
}

void DevConsole::Print(const char* text, int32_t flag)
{
    (void)flag;
    m_output.emplace_back(text ? text : "");
    // With 512 lines held, the next one pushes out the oldest.
    while (m_output.size() > kMaxOutputLines) {
        m_output.pop_front();
    }
}

bool DevConsole::RunCommand(const char* command)
{
    if (command == nullptr || !GlobalLua::IsInitialized()) {
        return false;
    }
    LuaConfig& state = GlobalLua::GetState();
    if (!state.RunString(command, false)) {
        Print(state.GetLastError().c_str(), 0);
        return false;
    }
    return true;
}

void DevConsole::RunTimedCommands()
{
    // Nothing queues timed commands, so there are none to run.
}

void DevConsole::Render(float dt)
{
    (void)dt;
}

void DevConsole::Shutdown()
{
    // Comes before the callback is dropped, so an open console still reports that it closes.
    SetActive(false);
    Unhook();
    m_output.clear();
    m_names.clear();
    m_callback = nullptr;
}
