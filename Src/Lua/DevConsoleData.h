#pragma once
// The developer console's state record, shared by its sources (input and
// output, key bindings, drawing). Not for other folders.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Util/LogFile.h"
#include "Src/Lua/ConsoleOutput.h"
#include "Src/Lua/DevConsole.h"
#include "Src/Lua/TimerLogLib.h"

// The line being typed. The platform's text capture edits it; the console
// copies what the capture reports. Setting the text cuts it to the maximum
// and keeps cursor and anchor inside.
struct ConsoleLineEdit {
    std::u16string text;
    size_t maxLength = DevConsole::kInputLength;
    int32_t cursor = 0;
    int32_t anchor = 0;
    bool selecting = false;

    void SetText(std::u16string_view value)
    {
        text.assign(value.substr(0, maxLength));
        const auto length = static_cast<int32_t>(text.size());
        if (cursor > length) cursor = length;
        if (anchor > length) anchor = length;
    }
};

// Members are destroyed bottom up: the timed commands first, the output
// last.
struct DevConsoleData {
    bool open = false;
    bool visible = false; // the pane is drawn; cleared once it has slid shut
    ConsoleOutput output;
    uint32_t scrollOffset = 0;       // lines back from the newest
    std::deque<std::string> history; // newest first
    int32_t historyPosition = -1;    // -1: not browsing
    DevConsole::NameSet names;
    bool completing = false;
    uint32_t prefixLength = 0; // typed characters the completion cycle matches
    float clock = 0.0f;        // seconds since the console last opened
    float dropHeight = 0.0f;   // 0 to 0.5 of the screen height
    float blinkTime = 0.0f;    // the clock after which the cursor mark shows next
    LogFile log;               // "log:console.txt" (DevConsole::kLogName), when it opens
    std::map<Plat::ComboKey, std::string, DevConsole::ComboKeyLess> bindings;
    ConsoleLineEdit input;
    std::string fontName;
    int32_t pageSize = 1;
    DevConsole::ConsoleCallback callback;
    Plat::ComboKey toggleKey;
    std::vector<LuaBinding::Obj> functions; // "bind", "bind_list", "cls"
    std::unique_ptr<TimerLogLib> timers;
    bool hooked = false; // the global state's hooks are ours
};
