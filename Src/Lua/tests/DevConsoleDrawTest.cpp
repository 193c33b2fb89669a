// The console's drawing: the sliding pane, the prompt and the output in
// pieces of 96 characters, line by line from the bottom.
#include "Src/Lua/DevConsole.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdint>
#include <string>
#include <vector>

#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Win/Text.h"
#include "Src/Lua/tests/ConsoleFixture.h"

namespace {

using consoletest::ConsoleTest;
using consoletest::Press;

class ConsoleDrawTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        m_width = Plat::Window::GetWidth();
        m_height = Plat::Window::GetHeight();
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
    }
    void TearDown() override
    {
        Plat::Window::SetWindowSize(0, 0, m_width, m_height);
        ConsoleTest::TearDown();
    }
    // A frame: what it drew.
    void Frame(float dt)
    {
        target.Clear();
        console->Render(dt);
    }
    // Narrow, so that a failure prints them.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& t : target.texts) texts.push_back(Win::Utf16ToUtf8(t.text));
        return texts;
    }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

TEST_F(ConsoleDrawTest, ThePaneSlidesDownAndBackInACentredColumn)
{
    Frame(0.1f);
    EXPECT_EQ(target.passes, 0); // not shown before it opens
    Open();
    struct Step {
        bool toggle; // the toggle key before the frame
        float dt;
        float height;
        bool shown;
    };
    const Step steps[] = {
        {false, 0.1f, 0.1f, true}, {false, 0.3f, 0.4f, true},  {false, 0.3f, 0.5f, true},
        {true, 0.2f, 0.3f, true},  {true, 0.05f, 0.35f, true}, // opened again while sliding up: it turns back
        {true, 0.2f, 0.15f, true}, {false, 0.5f, 0.0f, false}, {false, 0.1f, 0.0f, false},
    };
    for (const Step& step : steps) {
        if (step.toggle) Open();
        Frame(step.dt);
        EXPECT_NEAR(console->GetDropHeight(), step.height, 1e-6f);
        EXPECT_EQ(console->IsActive(), step.shown);
        EXPECT_EQ(target.passes, step.shown ? 1 : 0);
        if (!step.shown) continue;
        ASSERT_EQ(target.triangles.size(), 1u);
        const std::vector<vx::ImmediateVertex>& v = target.triangles[0];
        ASSERT_EQ(v.size(), 6u);
        const float h = step.height;
        const float corners[6][2] = {{0, h}, {1, 0}, {1, h}, {1, 0}, {0, h}, {0, 0}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(v[i].x, corners[i][0], 1e-6f) << i;
            EXPECT_NEAR(v[i].y, corners[i][1], 1e-6f) << i;
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].diffuse, 0xE1000000u);
            EXPECT_EQ(v[i].specular, 0u);
            EXPECT_EQ(v[i].u + v[i].v + v[i].nx + v[i].ny + v[i].nz, 0.0f);
        }
    }

    struct Window {
        int32_t width, height;
        float margin;
    };
    const Window windows[] = {{1920, 1080, 0.125f}, {1024, 768, 0.0f}, {1280, 1024, 0.0f}, {2560, 1080, 0.21875f}};
    Open();
    target.lineHeight = 0.05f;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.width);
        Plat::Window::SetWindowSize(0, 0, w.width, w.height);
        Frame(0.1f);
        ASSERT_EQ(target.triangles.size(), 1u);
        EXPECT_NEAR(target.triangles[0][0].x, w.margin, 1e-6f);
        EXPECT_NEAR(target.triangles[0][1].x, 1.0f - w.margin, 1e-6f);
        ASSERT_FALSE(target.texts.empty());
        for (const auto& t : target.texts) {
            EXPECT_NEAR(t.rect.x0, w.margin, 1e-6f);
            EXPECT_NEAR(t.rect.x1, 1.0f - w.margin, 1e-6f);
        }
    }
}

TEST_F(ConsoleDrawTest, ThePromptGoesUpInPiecesOf96WithItsCursorMarkBlinking)
{
    target.lineHeight = 0.03f; // 16 lines: the column starts 0.02 down
    Open();
    Frame(0.5f); // fully open; the mark shows on this first frame
    const std::u16string a(94, u'a');
    struct Case {
        std::u16string typed;
        std::vector<std::u16string> pieces; // from the bottom
    };
    const Case cases[] = {
        {u"", {u"] "}},
        {u"abc", {u"]abc "}},
        {a, {u"", u"]" + a + u" "}},
        {std::u16string(200, u'b'),
         {std::u16string(9, u'b') + u" ", std::u16string(96, u'b'), u"]" + std::u16string(95, u'b')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces.size());
        Type(c.typed);
        Frame(0.6f); // past the blink time: the mark is on
        ASSERT_GE(target.texts.size(), c.pieces.size());
        // The cursor is at the end: the mark takes the trailing blank.
        std::vector<std::u16string> marked = c.pieces;
        (marked[0].empty() ? marked[1] : marked[0]).back() = u'_';
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const auto& t = target.texts[k];
            EXPECT_EQ(Texts()[k], Win::Utf16ToUtf8(marked[k])) << k;
            const float top = (0.5f - 0.02f) - static_cast<float>(k + 1) * 0.03f;
            EXPECT_NEAR(t.rect.y0, top, 1e-5f) << k;
            EXPECT_NEAR(t.rect.y1, top + 0.03f, 1e-5f) << k;
            EXPECT_EQ(t.font, "Console");
            EXPECT_EQ(t.colour, 0xFFFFFFFFu);
        }
        Frame(0.1f); // within the half second: no mark
        EXPECT_EQ(Texts()[0], Win::Utf16ToUtf8(c.pieces[0]));
    }

    // Half open, a piece that would be wholly above the screen is not drawn.
    Open();
    Frame(0.4f);
    Open();
    Frame(0.0f);
    ASSERT_NEAR(console->GetDropHeight(), 0.1f, 1e-6f);
    EXPECT_EQ(target.texts.size(), 3u); // tops 0.05, 0.02 and -0.01; -0.04 is not above -0.03
}

TEST_F(ConsoleDrawTest, OutputLinesGoAboveThePromptFromTheScrollOffsetToTheTopEdge)
{
    target.lineHeight = 0.0625f; // 8 lines, the prompt and 7 of output
    Frame(0.0f);
    DevConsole::Destroy();
    MakeConsole(0.0625f);
    ASSERT_EQ(console->GetPageSize(), 6);
    Frame(0.1f);
    EXPECT_TRUE(target.texts.empty()); // no lines, nothing shown
    Open();
    Frame(0.5f);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"]_"}));
    // "L<n>" through snprintf: g++ 12 at -O3 misreads the string
    // concatenation's copy as unbounded.
    const auto line = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "L%d", i);
        return std::string(text);
    };
    for (int i = 0; i < 20; ++i) console->Print(line(i).c_str(), false);
    const auto lines = [&line](int newest, int count) {
        std::vector<std::string> texts{"] "};
        for (int i = newest; i > newest - count; --i) texts.push_back(line(i));
        return texts;
    };
    Frame(0.1f);
    EXPECT_EQ(Texts(), lines(19, 7));
    EXPECT_NEAR(target.texts.back().rect.y0, 0.0f, 1e-6f); // the top line starts at the edge
    console->OnInput(Press(Plat::InputKey::PageUp));
    Frame(0.1f);
    EXPECT_EQ(Texts(), lines(13, 7));
    console->Print("new", false); // counted from the newest: the view moves up one
    Frame(0.1f);
    EXPECT_EQ(Texts(), lines(14, 7));
    for (int i = 0; i < 2; ++i) console->OnInput(Press(Plat::InputKey::PageUp));
    ASSERT_EQ(console->GetScrollOffset(), 18u);
    Frame(0.1f);
    EXPECT_EQ(Texts(), lines(2, 3)); // down to the oldest line
    // Half open: fewer lines.
    Open();
    Frame(0.25f);
    EXPECT_EQ(target.texts.size(), 4u);
}

TEST_F(ConsoleDrawTest, TheCursorMarkShowsOnTheFirstFrameOfEveryOpening)
{
    target.lineHeight = 0.05f;
    Open();
    for (int i = 0; i < 100; ++i) Frame(0.1f); // ten seconds open
    Open();
    Frame(1.0f);
    ASSERT_FALSE(console->IsActive());
    Open();
    Frame(0.1f);
    ASSERT_FALSE(target.texts.empty());
    EXPECT_EQ(Texts()[0], "]_");
}

} // namespace
