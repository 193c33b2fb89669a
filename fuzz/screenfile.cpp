// Screen files (Engine/UI/ScreenFile.h): builds the bytes' widgets into a
// screen of its own, adds a row of each custom list's templates and draws
// the screen. Wrong entries are left out; nothing may throw, hang or read
// outside what the file made.
#include "Engine/Debug/Debug.h"
#include "Engine/UI/NullProxies.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/UI.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    UI::Screen screen("fuzz");
    UI::BuildScreenFromText(screen, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.lua");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const UI::Widget* widget : screen.GetWidgetsInOrder()) {
        for (const UI::RowTemplate& row : widget->rowTemplates) rows.emplace_back(widget->GetName(), row.name);
    }
    for (const auto& [list, row] : rows) {
        UI::CustomListBox proxy(&screen, list.c_str());
        proxy.AddItem(row.c_str(), true);
    }
    UI::NullRenderProxy render;
    screen.Draw(render);
    return 0;
}
