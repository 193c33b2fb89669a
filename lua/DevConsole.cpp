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
{}

bool DevConsole::Create(ConsoleCallback callback, const char* keyName, const char* fontName)
{
    g_console = std::make_unique<DevConsole>(CreateKey(), std::move(callback), keyName, fontName);
    return true;
}

DevConsole* DevConsole::Instance()
{
    return g_console.get();
}

void DevConsole::Destroy()
{
    g_console.reset();
}

void DevConsole::SetActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (m_callback) {
        m_callback(active);
    }
}

int32_t DevConsole::OnInput(const Plat::InputEvent& event)
{
    const bool isKey = event.kind == Plat::InputEventKind::Press || event.kind == Plat::InputEventKind::Release ||
                       event.kind == Plat::InputEventKind::KeyOther;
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
    SetActive(false);
    m_output.clear();
    m_callback = nullptr;
}
