// The console's key bindings: Lua commands run by a key combination while
// the console is closed ("bind", "bind_list"). They live in memory only.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/Format.h"
#include "Src/Lua/DevConsole.h"
#include "Src/Lua/DevConsoleData.h"

namespace {

// Through the print of the state whose script called us, which reaches the
// console's output by its print hook.
void PrintToCaller(DevConsole& console, const std::string& text)
{
    if (lua_State* caller = LuaBinding::GetContext())
        luax_print(caller, text.c_str());
    else
        console.Print(text.c_str(), true);
}

} // namespace

void DevConsole::Bind(const char* keyName, const char* command)
{
    if (!m_data) return;
    const char* name = keyName ? keyName : "";
    const Plat::ComboKey combo = Plat::Input::GetComboKeyFromName(name);
    if (combo.count == 0) {
        PrintToCaller(*this, Win::Format("invalid bind key '%s'", name));
        return;
    }
    const char* text = command ? command : "";
    // Combinations that order alike are one binding: the newest takes its
    // place whole, so its own keys are the ones that run it.
    m_data->bindings.erase(combo);
    m_data->bindings.emplace(combo, text);
    PrintToCaller(*this, Win::Format("'%s' has been bound to '%s'", name, text));
}

void DevConsole::ListBindings()
{
    if (!m_data) return;
    PrintToCaller(*this, "key bindings\n------------\n");
    std::vector<std::string> lines;
    lines.reserve(m_data->bindings.size());
    for (const auto& [combo, command] : m_data->bindings)
        lines.push_back(
            Win::Format("'%s' has been bound to '%s'", Plat::Input::GetComboKeyName(combo).c_str(), command.c_str()));
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return Win::CompareNoCase(a, b) < 0; });
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    PrintToCaller(*this, joined);
}

void DevConsole::RunBoundKey(const Plat::InputEvent& event)
{
    if (!m_data || event.kind != Plat::InputEventKind::Press) return;
    for (const auto& [combo, command] : m_data->bindings) {
        if (!Plat::Input::IsComboKeyPressed(combo, event)) continue;
        // A copy: the command may bind keys anew while it runs.
        const std::string line = command;
        RunCommand(line.c_str());
        return;
    }
}
