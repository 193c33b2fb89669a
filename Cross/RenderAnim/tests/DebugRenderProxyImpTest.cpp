/*
 * Queues debug primitives and texts in a proxy, renders them and checks what reaches the device
 * and the text renderer. The device is a null device opened through the ordinary driver list; it
 * writes draws and state changes to one log shared by the whole program, while texts go to a
 * recorder owned by the fixture. RenderDraws empties that log before it renders, so a result
 * covers one render. The vx layer is global state too, so each test closes what is open, registers
 * the driver, enumerates, opens the device and begins a scene before it draws.
 */
#include "Cross/RenderAnim/DebugRenderProxyImp.h"

#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One draw call as the device received it. The model-view matrix is copied at the time of the
// call, because the overlay changes it between draws.
struct DebugDraw {
    int32_t type = 0;
    std::vector<vx::ImmediateVertex> vertices;
    float modelView[16] = {};
};

// What the device saw, in order: draws, and the render states debug
// drawing sets and must restore.
struct DebugDeviceLog {
    std::vector<DebugDraw> draws;
    std::vector<std::string> states;
};

// The driver entry points below are plain functions with no place for a log, so the device finds
// it through this function-local static, which lives until the program ends.
DebugDeviceLog& DebugLog()
{
    static DebugDeviceLog s_log;
    return s_log;
}

class DebugRecordingDevice : public vx::NullDevice {
public:
    int32_t DrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices,
                           int32_t count) override
    {
        // Debug drawing uses no shader, for any kind of primitive.
        EXPECT_EQ(shader, nullptr);
        // The vertices are copied, as the pointer is only good for this call and the tests look at
        // them after the render.
        DebugDraw draw{type, std::vector<vx::ImmediateVertex>(vertices, vertices + count)};
        GetMatrix(1, draw.modelView);
        DebugLog().draws.push_back(draw);
        return 1;
    }
    // These three go into a single list, so the order between different states can be checked as
    // well as their values.
    void SetCullMode(int32_t mode) override { DebugLog().states.push_back("cull " + std::to_string(mode)); }
    void SetDepthWrite(bool on) override { DebugLog().states.push_back(on ? "zwrite on" : "zwrite off"); }
    void SetDepthFunc(int32_t f) override { DebugLog().states.push_back("zfunc " + std::to_string(f)); }
};

vx::DriverArray InspectDebugRecording(int32_t* version, int32_t* revision, int32_t*)
{
    // Static because the returned range points at it after the function has ended. The range holds
    // one description, with the second pointer just past it.
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "DebugRecording";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateDebugRecording(int32_t, const char*)
{
    // Ownership passes to the caller; the fixture ends the device's life through vxDestroyDevice.
    return new DebugRecordingDevice();
}

struct TextCall {
    std::string what;
    std::u16string text;
    TextFormat format;
};

// Stands in for the text renderer and notes the calls in order with a copy of their text and
// format. Its measurements are fixed, so the sizes the proxy reports can be worked out by hand.
class RecordingText : public DebugTextRenderer {
public:
    void BeginRender() override { calls.push_back({"begin", {}, {}}); }
    void EndRender() override { calls.push_back({"end", {}, {}}); }
    void RenderText(const char16_t* text, const TextFormat& format) override
    {
        calls.push_back({"render", text, format});
    }
    void MeasureText(float extent[4], const char16_t* text, const TextFormat& format) override
    {
        calls.push_back({"measure", text, format});
        // The extent is left, right, top, bottom: the width is 0.75 - 0.25 = 0.5 whatever the
        // text.
        extent[0] = 0.25f;
        extent[1] = 0.75f;
        extent[2] = 0.0f;
        extent[3] = 0.1f;
    }
    float GetTypefaceHeight(const char* typeface) override
    {
        // Any other typeface has height 0, so a height of 0.05 shows that the proxy asked for this
        // one. The call is not recorded.
        return std::string(typeface) == "GillSans_16" ? 0.05f : 0;
    }
    std::vector<TextCall> calls;
};

const float kDebugIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class DebugRenderProxyImpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device and driver list are global, so anything an earlier test left behind is closed
        // first.
        Close();
        DebugLog() = {};
        // The driver folder holds a file that is not a library, so the enumeration has no driver
        // to load from it and the built-in one must serve. The registration has to come before the
        // enumeration for that driver to be in the list.
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectDebugRecording, &CreateDebugRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "DebugRecording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        // Catches the case where the loop found no driver of that name and so opened nothing.
        ASSERT_NE(vxGetDevice(), nullptr);
        // With both matrices at identity a 3D position is already in the -1 to 1 range of the
        // screen, which the text placement test counts on.
        vxLoadMatrix(0, kDebugIdentity);
        vxLoadMatrix(1, kDebugIdentity);
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override { Close(); }

    // Works from the inside out: the scene, then the device, then the layer's state and the
    // drivers. The first two are checked, so it can run with nothing open, as it does at the start
    // of SetUp.
    static void Close()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    // Renders and returns the draws (the state log stays in DebugLog()).
    std::vector<DebugDraw> RenderDraws()
    {
        // This also drops the states a test set beforehand, so the log holds those of the render
        // alone.
        DebugLog() = {};
        proxy.Render();
        return DebugLog().draws;
    }

    RecordingText text;
    // Declared after the recorder it points to, so it is built later and destroyed earlier.
    DebugRenderProxyImp proxy{&text};

private:
    TempFolder m_drivers{"vxdrivers"};
};

TEST_F(DebugRenderProxyImpTest, DisplayCreatedByAnAddHasTheDefaultFlags)
{
    // The add names a display that does not exist yet and so creates it: shown, emptied once
    // drawn, not tied to the tick and not in front. A query for an unknown or null name answers
    // false and creates nothing.
    proxy.AddPoint3D({1, 2, 3, 0xFFFF0000u}, "Units");
    EXPECT_TRUE(proxy.IsShown("Units"));
    EXPECT_TRUE(proxy.IsTransient("Units"));
    EXPECT_FALSE(proxy.IsClearOnTick("Units"));
    EXPECT_FALSE(proxy.IsAlwaysInFront("Units"));
    EXPECT_FALSE(proxy.IsShown("Missing"));
    EXPECT_FALSE(proxy.IsShown(nullptr));
}

TEST_F(DebugRenderProxyImpTest, NamesAreFoundIgnoringCaseButCreatedExactly)
{
    proxy.SetShown("Paths", false);
    EXPECT_FALSE(proxy.IsShown("paths")) << "the query finds the display named with capitals";
    // Setting a flag needs the exact spelling, so this makes a second display instead of changing
    // "Paths".
    proxy.SetShown("paths", true);
    // The old entry must be gone afterwards: the call replaces the contents of the vector and does
    // not append.
    std::vector<const char*> names{"stale"};
    proxy.GetDisplayNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], "Paths"); // byte order: capitals first
    EXPECT_STREQ(names[1], "paths");
    EXPECT_FALSE(proxy.IsShown("PATHS")) << "the first match in display order answers";

    // A name keeps at most 63 characters, so this one of 70 is cut. The query below passes the
    // full 70 and still finds the display, which means look-ups cut the name in the same way.
    const std::string longName(70, 'n');
    proxy.SetTransient(longName.c_str(), false);
    proxy.SetShown(nullptr, true); // ignored
    proxy.GetDisplayNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(std::string(names[1]), std::string(63, 'n')); // "Paths" < "nnn..." < "paths"
    EXPECT_FALSE(proxy.IsTransient(longName.c_str()));
}

TEST_F(DebugRenderProxyImpTest, ClearDisplayEmptiesEveryDisplayMatchingIgnoringCase)
{
    for (const char* name : {"Grid", "GRID", "Other"}) {
        // Not transient, so the points would survive a render; if one is missing, ClearDisplay
        // removed it.
        proxy.SetTransient(name, false);
        proxy.AddPoint3D({0, 0, 0, 1}, name);
    }
    proxy.ClearDisplay("grid");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 1u) << "only the other display still has its point";
}

TEST_F(DebugRenderProxyImpTest, EachKindIsDrawnInBatchesBelowTheBufferSize)
{
    struct Case {
        const char* what;
        void (*add)(DebugRenderProxyImp&, int);
        int count;
        int32_t type;
        std::vector<size_t> sizes;
    };
    // No batch reaches 4096 vertices, and none splits a primitive. 3000 lines are 6000 vertices:
    // 4094 is the largest even count that fits, leaving 1906. Triangles stop at 1365 x 3 = 4095. A
    // sphere has 48 vertices, so 85 of them make 4080 and the other 15 make 720. The 2D cases sit
    // at the edge: 2047 lines fill one batch, and the last of 1366 triangles needs a second.
    const Case cases[] = {
        {"points 3D",
         [](DebugRenderProxyImp& p, int i) {
             p.AddPoint3D({float(i), 0, 0, 1}, "d");
         },
         5000,
         0,
         {4095, 905}},
        {"lines 3D",
         [](DebugRenderProxyImp& p, int) {
             p.AddLine3D({0, 0, 0, 1, 1, 1, 1}, "d");
         },
         3000,
         1,
         {4094, 1906}},
        {"triangles 3D", [](DebugRenderProxyImp& p, int) { p.AddTriangle3D({}, "d"); }, 2000, 3, {4095, 1905}},
        {"spheres",
         [](DebugRenderProxyImp& p, int) {
             p.AddSphere({0, 0, 0, 1, 1}, "d");
         },
         100,
         3,
         {4080, 720}},
        {"points 2D",
         [](DebugRenderProxyImp& p, int) {
             p.AddPoint2D({0, 0, 1}, "d");
         },
         5000,
         0,
         {4095, 905}},
        {"lines 2D",
         [](DebugRenderProxyImp& p, int) {
             p.AddLine2D({0, 0, 1, 1, 1}, "d");
         },
         2047,
         1,
         {4094}},
        {"triangles 2D", [](DebugRenderProxyImp& p, int) { p.AddTriangle2D({}, "d"); }, 1366, 3, {4095, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The display "d" is shared by the cases. It is transient by default, so the render
        // empties it before the next case adds its own kind.
        for (int i = 0; i < c.count; ++i) c.add(proxy, i);
        const std::vector<DebugDraw> draws = RenderDraws();
        std::vector<size_t> sizes;
        for (const DebugDraw& d : draws) {
            EXPECT_EQ(d.type, c.type);
            sizes.push_back(d.vertices.size());
        }
        EXPECT_EQ(sizes, c.sizes);
    }
    // Points keep their order across the break.
    for (int i = 0; i < 5000; ++i) proxy.AddPoint3D({float(i), 0, 0, 1}, "d");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The first batch took the points 0 to 4094.
    EXPECT_EQ(draws[1].vertices[0].x, 4095.0f);
}

TEST_F(DebugRenderProxyImpTest, VerticesTakeThePrimitivesPositionAndColour)
{
    proxy.AddLine3D({1, 2, 3, 4, 5, 6, 0x80102030u}, "d");
    proxy.AddLine2D({-0.5f, 0.5f, 0.25f, -0.25f, 0xFF00FF00u}, "d");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The second vertex is the line's end point. Apart from position and colour the checked fields
    // stay 0.
    const vx::ImmediateVertex& a = draws[0].vertices[1];
    EXPECT_EQ(a.x, 4.0f);
    EXPECT_EQ(a.y, 5.0f);
    EXPECT_EQ(a.z, 6.0f);
    EXPECT_EQ(a.diffuse, 0x80102030u);
    EXPECT_EQ(a.specular, 0u);
    EXPECT_EQ(a.nx, 0.0f);
    EXPECT_EQ(a.u, 0.0f);
    const vx::ImmediateVertex& b = draws[1].vertices[0];
    EXPECT_EQ(b.x, -0.5f);
    EXPECT_EQ(b.y, 0.5f);
    EXPECT_EQ(b.z, 1.0f) << "2D primitives lie at z 1";
    EXPECT_EQ(b.diffuse, 0xFF00FF00u);
}

TEST_F(DebugRenderProxyImpTest, CubeBecomesTwelveEdgesInTheirOrder)
{
    DebugRender::Cube cube;
    // Each corner carries its own index as x, so a vertex in the draw tells which corner it came
    // from.
    for (int i = 0; i < 8; ++i) cube.corners[i][0] = float(i);
    cube.colour = 7;
    proxy.AddCube(cube, "d");
    DebugRender::Cube flat; // every corner equal: still twelve lines
    proxy.AddCube(flat, "d");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 1u);
    // Two cubes of twelve lines with two vertices each, 48 in one batch; the flat one is not
    // thinned out.
    ASSERT_EQ(draws[0].vertices.size(), 48u);
    // First the ring through corners 0 to 3, then the ring 4 to 7, then the four edges that join
    // corner i to i + 4.
    const int edges[12][2] = {{0, 1}, {0, 3}, {2, 1}, {2, 3}, {4, 5}, {4, 7},
                              {6, 5}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int e = 0; e < 12; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(draws[0].vertices[2 * e].x, float(edges[e][0]));
        EXPECT_EQ(draws[0].vertices[2 * e + 1].x, float(edges[e][1]));
        EXPECT_EQ(draws[0].vertices[2 * e].diffuse, 7u);
    }
}

TEST_F(DebugRenderProxyImpTest, CirclesEllipsesAndRectanglesBecomeLines)
{
    proxy.AddCircle3D({10, 2, 20, 4, 1}, "circle");
    proxy.AddEllipse2D({0.5f, 0.25f, 0.2f, 0.1f, 1}, "ellipse");
    proxy.AddRect2D({0, 1, 2, 3, 1}, "rect");
    const std::vector<DebugDraw> draws = RenderDraws(); // display order: circle, ellipse, rect
    ASSERT_EQ(draws.size(), 3u);

    const std::vector<vx::ImmediateVertex>& circle = draws[0].vertices;
    // Sixteen segments of two vertices each.
    ASSERT_EQ(circle.size(), 32u);
    EXPECT_EQ(circle[0].x, 14.0f);
    EXPECT_EQ(circle[0].z, 20.0f);
    EXPECT_EQ(circle[31].x, 14.0f) << "the last segment closes exactly";
    EXPECT_EQ(circle[31].z, 20.0f);
    for (const vx::ImmediateVertex& v : circle) EXPECT_EQ(v.y, 2.0f);
    // Vertices 6 and 7 are the fourth segment, so vertex 7 ends at 4/16 of the circle: centre (10,
    // 20) plus the radius 4 along z.
    EXPECT_NEAR(circle[7].x, 10.0f, 1e-5f); // a quarter of the way round
    EXPECT_NEAR(circle[7].z, 24.0f, 1e-5f);

    const std::vector<vx::ImmediateVertex>& ellipse = draws[1].vertices;
    ASSERT_EQ(ellipse.size(), 32u);
    // Unlike the circle, which starts along x, the ellipse starts along y: 0.25 + 0.1 = 0.35. A
    // quarter of the way round it has reached x 0.5 + 0.2 = 0.7.
    EXPECT_EQ(ellipse[0].x, 0.5f);
    EXPECT_FLOAT_EQ(ellipse[0].y, 0.35f);
    EXPECT_FLOAT_EQ(ellipse[7].x, 0.7f);
    EXPECT_NEAR(ellipse[7].y, 0.25f, 1e-6f);
    // An odd vertex ends a segment and the next even one starts the following segment; both must
    // be exactly equal or the outline would have gaps.
    for (size_t i = 1; i + 1 < ellipse.size(); i += 2) {
        EXPECT_EQ(ellipse[i].x, ellipse[i + 1].x) << "lines join";
    }

    // The lines in order are the edges at y 1, x 0, x 2 and y 3.
    const float rect[4][4] = {{0, 1, 2, 1}, {0, 1, 0, 3}, {2, 1, 2, 3}, {0, 3, 2, 3}};
    ASSERT_EQ(draws[2].vertices.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[2].vertices[2 * i].x, rect[i][0]);
        EXPECT_EQ(draws[2].vertices[2 * i].y, rect[i][1]);
        EXPECT_EQ(draws[2].vertices[2 * i + 1].x, rect[i][2]);
        EXPECT_EQ(draws[2].vertices[2 * i + 1].y, rect[i][3]);
    }
}

TEST_F(DebugRenderProxyImpTest, SphereIsADiscFacingTheCamera)
{
    // Model-view whose first two columns are the world's z and y axes.
    const float view[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    vxLoadMatrix(1, view);
    proxy.AddSphere({1, 2, 3, 2, 5}, "d");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<vx::ImmediateVertex>& v = draws[0].vertices;
    // Sixteen triangles, each starting at the centre.
    ASSERT_EQ(v.size(), 48u);
    EXPECT_EQ(v[0].x, 1.0f); // centre
    EXPECT_EQ(v[1].z, 5.0f); // centre + radius along the camera's first axis
    // The camera's axes here are the world's z and y, so the disc lies in the plane x = 1 through
    // the sphere's centre.
    for (const vx::ImmediateVertex& p : v) EXPECT_NEAR(p.x, 1.0f, 1e-6f) << "every point in the camera's plane";
    // The last vertex comes back to the first rim point, (1, 2, 3 + 2).
    EXPECT_NEAR(v[47].z, 5.0f, 1e-5f) << "the disc closes";
    EXPECT_NEAR(v[47].y, 2.0f, 1e-5f);
}

TEST_F(DebugRenderProxyImpTest, RenderSetsAndRestoresDeviceStates)
{
    // These values differ from what the render sets, so a missing restore would show in the
    // getters at the end.
    vxSetCullMode(2);
    vxSetDepthWrite(true);
    vxSetDepthFunc(2);
    proxy.AddPoint3D({}, "a");
    proxy.SetAlwaysInFront("b", true);
    proxy.AddPoint3D({}, "b");
    proxy.SetShown("c", false);
    proxy.AddPoint3D({}, "c");
    const std::vector<DebugDraw> draws = RenderDraws();
    EXPECT_EQ(draws.size(), 2u) << "the hidden display is not drawn";
    // Cull mode and depth write change once around the whole render, the depth function per
    // display. The overlay sets 7 and then puts back what it found: 2 for "a", but 7 for "b",
    // whose own setting is undone afterwards. The hidden "c" causes no state change.
    const std::vector<std::string> expected = {
        "cull 0",    "zwrite off", "zfunc 7", "zfunc 2", // a: its overlay
        "zfunc 7",   "zfunc 7",    "zfunc 7",            // b: always in front, then its overlay
        "zfunc 2",                                       // b restored
        "zwrite on", "cull 2"};
    EXPECT_EQ(DebugLog().states, expected);
    EXPECT_EQ(vxGetCullMode(), 2);
    EXPECT_TRUE(vxGetDepthWrite());
    EXPECT_EQ(vxGetDepthFunc(), 2);
}

TEST_F(DebugRenderProxyImpTest, OverlayDrawsWithIdentityMatricesAndPopsThem)
{
    const float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    vxLoadMatrix(1, view);
    proxy.AddPoint3D({}, "d");
    // Same display, but the 2D point goes to the overlay, so the two draws must carry different
    // matrices.
    proxy.AddPoint2D({}, "d");
    const std::vector<DebugDraw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(0, std::memcmp(draws[0].modelView, view, sizeof(view)));
    EXPECT_EQ(0, std::memcmp(draws[1].modelView, kDebugIdentity, sizeof(view)));
    float after[16];
    vxGetMatrix(1, after);
    // The camera's matrix is back after the render, so whatever is drawn next is not affected by
    // the overlay.
    EXPECT_EQ(0, std::memcmp(after, view, sizeof(view)));
}

TEST_F(DebugRenderProxyImpTest, WhatIsQueuedLivesAsTheDisplayFlagsSay)
{
    struct Case {
        const char* what;
        bool shown, transient, clearOnTick;
        size_t drawsFirst, drawsSecond, drawsAfterTick;
    };
    // Clear-on-tick holds back the emptying that transient does after a render, and the tick then
    // does it: drawn, drawn, gone. The tick needs both flags, as the last case keeps its line. A
    // hidden transient display loses its contents without ever drawing them.
    const Case cases[] = {
        {"defaults: drawn once", true, true, false, 1, 0, 0},
        {"not transient: kept", true, false, false, 1, 1, 1},
        {"clear on tick: until the tick", true, true, true, 1, 1, 0},
        {"hidden transient: lost", false, true, false, 0, 0, 0},
        {"clear on tick without transient: kept", true, false, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A proxy of its own per case, so no queued line or flag carries over.
        DebugRenderProxyImp fresh(&text);
        fresh.SetShown("D", c.shown);
        fresh.SetTransient("D", c.transient);
        fresh.SetClearOnTick("D", c.clearOnTick);
        fresh.AddLine3D({}, "D");
        DebugLog() = {};
        fresh.Render();
        EXPECT_EQ(DebugLog().draws.size(), c.drawsFirst);
        // A hidden display draws nothing whether or not it still holds the line, so it is shown
        // before the second render to tell the two apart.
        if (!c.shown) fresh.SetShown("D", true); // was it kept?
        DebugLog() = {};
        fresh.Render();
        EXPECT_EQ(DebugLog().draws.size(), c.drawsSecond);
        fresh.ClearTickDisplays();
        DebugLog() = {};
        fresh.Render();
        EXPECT_EQ(DebugLog().draws.size(), c.drawsAfterTick);
    }
}

TEST_F(DebugRenderProxyImpTest, TextFormatAndSizes)
{
    const TextFormat f = DebugRenderProxyImp::MakeTextFormat(0xFF123456u);
    EXPECT_STREQ(f.fontName, "GillSans_16");
    EXPECT_EQ(f.horizontalAlignment, 0);
    EXPECT_EQ(f.paragraphFormat, 1);
    EXPECT_EQ(f.textColourTop, 0xFF123456u);
    EXPECT_EQ(f.textColourBottom, 0xFF123456u);
    // Not the text format's own defaults (black selected text, a grey caret).
    for (uint32_t c : {f.selectedTextColourTop, f.selectedTextColourBottom, f.selectionColourTop,
                       f.selectionColourBottom, f.caretColourTop, f.caretColourBottom})
        EXPECT_EQ(c, 0xFFFFFFFFu);
    EXPECT_EQ(f.wrapMode, 0);
    EXPECT_EQ(f.wrapWidth, 0.0f);
    EXPECT_EQ(f.dropShadow, 1);
    EXPECT_EQ(f.editing, 0);
    EXPECT_EQ(f.caretIndex, 0u);
    EXPECT_EQ(f.offsetX, 0.0f);
    EXPECT_EQ(f.spaceAbove, 0.0f);

    EXPECT_FLOAT_EQ(proxy.GetTextHeight(), 0.05f);
    // The recorder's extent gives 0.75 - 0.25 = 0.5.
    EXPECT_FLOAT_EQ(proxy.GetTextWidth("wide"), 0.5f);
    ASSERT_EQ(text.calls.size(), 1u);
    EXPECT_EQ(text.calls[0].text, u"wide");
    // The text is measured in a box that reaches to 1 both ways, the full screen.
    EXPECT_EQ(text.calls[0].format.right, 1.0f);
    EXPECT_EQ(text.calls[0].format.bottom, 1.0f);

    // Without a text renderer the sizes are 0 and the queries remain allowed.
    DebugRenderProxyImp noText;
    EXPECT_EQ(noText.GetTextHeight(), 0.0f);
    EXPECT_EQ(noText.GetTextWidth("wide"), 0.0f);
}

TEST_F(DebugRenderProxyImpTest, TextsArePlacedOnTheScreen)
{
    // The window height counts for 2D texts, whose box is given in pixels.
    Plat::Window::SetWindowSize(0, 0, 1024, 800);
    DebugRender::Text3D ahead{0.5f, 0.5f, 2.0f, {}, 0xFF0000FFu};
    std::strcpy(ahead.text, "two\nlines");
    // At depth 0 the text lies in the camera's plane and is not drawn. It is queued first to show
    // that skipping it does not stop the one after it.
    DebugRender::Text3D inPlane{0.5f, 0.5f, 0.0f, {}, 1};
    std::strcpy(inPlane.text, "never");
    DebugRender::Text2D flat{0.1f, 0.2f, {}, 2};
    std::strcpy(flat.text, "flat");
    proxy.AddText3D(inPlane, "d");
    proxy.AddText3D(ahead, "d");
    proxy.AddText2D(flat, "d");
    proxy.Render();

    std::vector<std::string> order;
    for (const TextCall& c : text.calls) order.push_back(c.what);
    // The 3D texts and the 2D texts each get a begin and end of their own, 3D first.
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "render", "end", "begin", "render", "end"}));
    ASSERT_EQ(text.calls.size(), 6u);
    const TextCall& t3 = text.calls[1];
    EXPECT_EQ(t3.text, u"two\nlines");
    EXPECT_EQ(t3.format.textColourTop, 0xFF0000FFu);
    // From the range -1 to 1 to the range 0 to 1: x becomes (0.5 + 1) / 2 = 0.75, and y, which is
    // flipped, (1 - 0.5) / 2 = 0.25. The bottom is 0.25 + 2 x 0.05 = 0.35.
    EXPECT_FLOAT_EQ(t3.format.left, 0.75f);
    EXPECT_FLOAT_EQ(t3.format.right, 1.0f);
    EXPECT_FLOAT_EQ(t3.format.top, 0.25f);
    EXPECT_FLOAT_EQ(t3.format.bottom, 0.35f) << "two lines of the typeface";
    const TextCall& t2 = text.calls[4];
    EXPECT_EQ(t2.text, u"flat");
    // 2D positions are already in the range 0 to 1 and are taken as they are; the bottom is 0.2 +
    // 80 / 800 = 0.3.
    EXPECT_FLOAT_EQ(t2.format.left, 0.1f);
    EXPECT_FLOAT_EQ(t2.format.top, 0.2f);
    EXPECT_FLOAT_EQ(t2.format.bottom, 0.3f) << "80 pixels of 800";
}

} // namespace
