// The Flash widget: one frame of the campaign map view's movie (the sample
// data's, filled as the map view fills it on the player's turn: requisition,
// the selected territory's statistics, the buttons' states, the turn's
// messages) drawn by the widget library through the render proxy, paired
// with the same quads and texts handed to the same proxy directly, as a
// list made beforehand from what the widget drew. The widget walks the
// movie's elements, works out what each shows and looks its fonts and
// pictures up; the reference only calls the proxy. The proxy does the least
// work of a batching renderer (see TallyProxy), so the ratio is the movie's
// cost beside the drawing it asks for.
//
//   vs_direct_proxy = reference time / our time (goal: at least 1/1.5,
//   the movie's frame within 1.5 times the bare calls).
#include "PairedBench.h"

#include "Engine/Gfx/Movie.h"
#include "Engine/UI/NullProxies.h"
#include "Engine/UI/UI.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A proxy that does the least a batching renderer does with what it is
// handed (the vertices of each quad, a quad a character of each text, into
// one buffer emptied each frame) and keeps the calls in a form the
// reference replays.
struct TallyProxy final : UI::NullRenderProxy {
    std::vector<TexturedPoint> vertices;
    struct Quad {
        TexturedPoint c[4];
        Inv::Resource* texture;
    };
    struct Text {
        TextStyle style;
        Rect2f rect;
        std::u16string text;
    };
    bool keep = false;
    std::vector<Quad> quads;
    std::vector<Text> texts;
    uint64_t calls = 0;
    Inv::Resource font;

    void DrawQuad(Inv::Resource* texture, const TexturedPoint& c1, const TexturedPoint& c2, const TexturedPoint& c3,
                  const TexturedPoint& c4, const uint32_t*) override
    {
        ++calls;
        vertices.push_back(c1);
        vertices.push_back(c2);
        vertices.push_back(c3);
        vertices.push_back(c4);
        if (keep) quads.push_back({{c1, c2, c3, c4}, texture});
    }
    void DrawText(const TextStyle& style, const Rect2f& rect, const Rect2f&, const char16_t* text, bool, int32_t,
                  int32_t, int32_t) override
    {
        ++calls;
        // Fixed-width glyphs, one line: the layout any text needs at least.
        float x = rect.left;
        for (const char16_t* c = text; *c != 0; ++c, x += 0.008f) {
            const uint32_t colour = style.value1;
            vertices.push_back({x, rect.top, colour, 0.0f, 0.0f});
            vertices.push_back({x + 0.008f, rect.top, colour, 1.0f, 0.0f});
            vertices.push_back({x + 0.008f, rect.top + 0.02f, colour, 1.0f, 1.0f});
            vertices.push_back({x, rect.top + 0.02f, colour, 0.0f, 1.0f});
        }
        if (keep) texts.push_back({style, rect, text});
    }
    Inv::Resource* GetTypeface(const char*) override { return &font; }
    void BeginRender() override { vertices.clear(); }
    void EndRender() override { benchmark::DoNotOptimize(vertices.data()); }
};

std::string MapViewMovie()
{
#if defined(GRAVETIDE_DATA_DIR)
    std::ifstream file(std::filesystem::path(GRAVETIDE_DATA_DIR) /
                           "Engine/Data/art/ui/screens/movies/MetaMapMapView.lua",
                       std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
#else
    return {};
#endif
}

void BM_FlashMapViewFrame(benchmark::State& state)
{
    TallyProxy proxy;
    UI::NullSoundProxy sound;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.Shutdown();
    if (!screens.Initialize(&proxy, &sound, "x", false, "english", false)) {
        state.SkipWithError("the widget library did not start");
        return;
    }
    UI::Screen* screen = screens.CreateScreen("MetaMapMapView", nullptr);
    UI::SwfWidget swf;
    std::string fault;
    std::unique_ptr<Gfx::Movie> movie = Gfx::Movie::FromText(MapViewMovie(), "MetaMapMapView.lua", fault);
    if (!screen || !swf.Bind(screen, "Swf") || !movie) {
        state.SkipWithError(("the map view's movie is not there: " + fault).c_str());
        screens.Shutdown();
        return;
    }
    swf.GetMovie()->SetPlayer(std::move(movie));
    screens.ActivateScreen("MetaMapMapView");
    screens.Flush();
    // The player's turn with the meadow selected, two messages of the
    // rival's last turn.
    swf.Invoke("_root.SetPlanetaryRequisition", "%d", 1250);
    swf.Invoke("_root.SetPlanetaryRequisitionRate", "%d", 75);
    swf.Invoke("_root.SetOverlayAll", "");
    swf.Invoke("_root.SetTerritoryStatsName", "%ls", u"Long Meadow");
    swf.Invoke("_root.SetTerritoryStatsOwner", "%s %ls", "neutral", u"Nobody");
    swf.Invoke("_root.SetTerritoryStatsMilitaryStrength", "%d", 4);
    swf.Invoke("_root.SetTerritoryStatsPlanetaryRequisition", "%d", 15);
    swf.Invoke("_root.SetTerritoryStatsBonusIcon", "%d %s %ls %ls", 0, "stones", u"Stones", u"Standing stones");
    swf.Invoke("_root.ShowStatsTerritory", "%d", 0);
    swf.Invoke("_root.SetButtonAttackFlashing", "");
    swf.Invoke("_root.SetButtonReinforceDisabled", "");
    swf.Invoke("_root.SetButtonEndTurnEnabled", "");
    swf.Invoke("_root.SetAIRace", "%s, %s, %s", "iron_march", "attack", "meadow");
    swf.Invoke("_root.SetAIRace", "%s, %s, %s", "none", "none", "none");
    swf.Invoke("_root.ShowLoseArrow", "%d", 1);

    proxy.keep = true;
    screens.Draw();
    proxy.keep = false;
    const std::vector<TallyProxy::Quad> quads = proxy.quads;
    const std::vector<TallyProxy::Text> texts = proxy.texts;

    benchpair::RunPaired(
        state, "vs_direct_proxy", 0, [&] { screens.Draw(); },
        [&] {
            proxy.BeginRender();
            for (const TallyProxy::Quad& q : quads) proxy.DrawQuad(q.texture, q.c[0], q.c[1], q.c[2], q.c[3], nullptr);
            for (const TallyProxy::Text& t : texts) {
                proxy.DrawText(t.style, t.rect, t.rect, t.text.c_str(), false, 0, 0, 0);
            }
            proxy.EndRender();
        });
    state.counters["quads"] = static_cast<double>(quads.size());
    state.counters["texts"] = static_cast<double>(texts.size());
    swf.Unbind();
    screens.Shutdown();
}
BENCHMARK(BM_FlashMapViewFrame)->UseManualTime();

} // namespace
