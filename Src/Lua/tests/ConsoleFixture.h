#pragma once
// Test support for the developer console: a global script state with the
// console made over it, input events as the platform sends them, and a
// drawing target that records what the console draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/GlobalLua.h"
#include "Src/Lua/DevConsole.h"

namespace consoletest {

inline Plat::InputEvent Event(int32_t kind, int32_t key = 0, uint32_t modifiers = 0)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = key;
    e.state = kind == Plat::InputEventKind::Press ? 1 : 0;
    e.modifiers = modifiers;
    return e;
}

inline Plat::InputEvent Press(int32_t key, uint32_t modifiers = 0)
{
    return Event(Plat::InputEventKind::Press, key, modifiers);
}

// Records the console's drawing; its typeface is `lineHeight` high.
class RecordingTarget final : public DevConsole::DrawTarget {
public:
    struct Text {
        MathPrim::Rect2f rect;
        std::u16string text;
        std::string font;
        uint32_t colour;
    };
    float lineHeight = 0.0f;
    int passes = 0;
    bool inPass = false;
    std::vector<Text> texts;
    std::vector<std::vector<vx::ImmediateVertex>> triangles;

    void BeginText() override
    {
        EXPECT_FALSE(inPass);
        inPass = true;
        ++passes;
    }
    void EndText() override
    {
        EXPECT_TRUE(inPass);
        inPass = false;
    }
    float GetTypefaceHeight(const char*) override { return lineHeight; }
    void DrawText(const MathPrim::Rect2f& rect, std::u16string_view text, const char* font, uint32_t colour) override
    {
        EXPECT_TRUE(inPass);
        texts.push_back({rect, std::u16string(text), font, colour});
    }
    void DrawTriangles(const vx::ImmediateVertex* vertices, uint16_t count) override
    {
        EXPECT_TRUE(inPass);
        triangles.emplace_back(vertices, vertices + count);
    }
    void Clear()
    {
        passes = 0;
        texts.clear();
        triangles.clear();
    }
};

// A global script state and a console over it with the toggle key "grave"
// and a typeface of `lineHeight` (0: unknown to the fonts).
class ConsoleTest : public ::testing::Test {
protected:
    void MakeConsole(float lineHeight = 0.0f)
    {
        target.lineHeight = lineHeight;
        DevConsole::SetDrawTarget(&target);
        ASSERT_TRUE(DevConsole::Create([this](bool open) { toggles.push_back(open); }, "grave", "Console"));
        console = DevConsole::Instance();
    }
    void SetUp() override
    {
        GlobalLua::Initialize();
        MakeConsole();
    }
    void TearDown() override
    {
        DevConsole::Destroy();
        DevConsole::SetDrawTarget(nullptr);
        Plat::Input::DisableTextCapture();
        GlobalLua::Shutdown();
    }
    int32_t Open() { return console->OnInput(Press(console->GetToggleKey().keys[0])); }
    // The capture's line becomes `text`, as typing it would.
    void Type(const std::u16string& text)
    {
        Plat::Input::EnableTextCapture(text.c_str(), -1, DevConsole::kInputLength, nullptr, "", 0, 0);
        console->OnInput(Event(Plat::InputEventKind::TextChanged));
    }
    void Enter() { console->OnInput(Event(Plat::InputEventKind::TextAccepted)); }
    void Submit(const std::u16string& text)
    {
        Type(text);
        Enter();
    }
    void Tab() { console->OnInput(Event(Plat::InputEventKind::TextComplete)); }
    std::u16string CapturedText() const
    {
        char16_t buffer[300] = {};
        int32_t cursor = 0;
        if (!Plat::Input::GetTextInfo(buffer, 300, cursor)) return u"<no capture>";
        return buffer;
    }

    RecordingTarget target;
    DevConsole* console = nullptr;
    std::vector<bool> toggles;
};

} // namespace consoletest
