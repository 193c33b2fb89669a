#pragma once
// A render proxy that records what the widget library draws through it, and
// a sound proxy that plays nothing, for the widget library's tests.
#include "Engine/UI/NullProxies.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace uitest {

struct RecordingRenderProxy final : UI::NullRenderProxy {
    struct Quad {
        std::string texture; // the name it was made under
        Rect2f rect;         // from the first and third corners
        uint32_t colour = 0;
    };
    struct Text {
        std::u16string text;
        Rect2f rect;
        uint32_t colour = 0;
        std::string typeface;           // "" for none
        int32_t alignH = 0, alignV = 0; // the style's alignments
        bool wrap = false;
    };

    // In order: "begin", "end", "quad:<texture>", "text:<text as ASCII>",
    // and whatever a test's own render handlers add.
    std::vector<std::string> calls;
    std::vector<Quad> quads;
    std::vector<Text> texts;
    std::vector<std::string> loads; // LoadTexture calls, in order
    std::set<std::string> loadable; // names LoadTexture can make

    // A texture (or typeface) the proxy holds from the start.
    Inv::Resource* Add(const std::string& name)
    {
        auto& slot = m_resources[name];
        if (!slot) slot = std::make_unique<Inv::Resource>();
        return slot.get();
    }
    std::string NameOf(const Inv::Resource* resource) const
    {
        for (const auto& [name, held] : m_resources) {
            if (held.get() == resource) return name;
        }
        return resource ? "?" : "";
    }

    void BeginRender() override { calls.push_back("begin"); }
    void EndRender() override { calls.push_back("end"); }
    void DrawLine(Inv::Resource*, const ColouredPoint&, const ColouredPoint&) override { calls.push_back("line"); }
    void DrawRectangle(Inv::Resource*, const ColouredPoint&, const ColouredPoint&, const ColouredPoint&,
                       const ColouredPoint&) override
    {
        calls.push_back("rectangle");
    }
    void DrawTriangle(Inv::Resource*, const TexturedPoint&, const TexturedPoint&, const TexturedPoint&,
                      const uint32_t*) override
    {
        calls.push_back("triangle");
    }
    void DrawQuad(Inv::Resource* texture, const TexturedPoint& c1, const TexturedPoint&, const TexturedPoint& c3,
                  const TexturedPoint&, const uint32_t*) override
    {
        quads.push_back({NameOf(texture), {c1.x, c3.x, c1.y, c3.y}, c1.colour});
        calls.push_back("quad:" + quads.back().texture);
    }
    void DrawText(const TextStyle& style, const Rect2f& rect, const Rect2f&, const char16_t* text, bool, int32_t,
                  int32_t, int32_t) override
    {
        texts.push_back({text ? text : u"", rect, style.value1, NameOf(style.typeface), style.horizontalAlignment,
                         style.verticalAlignment, style.wrap});
        std::string ascii;
        for (char16_t c : texts.back().text) ascii.push_back(c < 128 ? static_cast<char>(c) : '?');
        calls.push_back("text:" + ascii);
    }
    Inv::Resource* LoadTexture(const char* name) override
    {
        loads.push_back(name);
        return loadable.count(name) ? Add(name) : nullptr;
    }
    Inv::Resource* GetTexture(const char* name) override { return Find(name); }
    Inv::Resource* GetTypeface(const char* name) override { return Find(name); }

private:
    Inv::Resource* Find(const char* name) const
    {
        auto it = m_resources.find(name ? name : "");
        return it == m_resources.end() ? nullptr : it->second.get();
    }
    std::map<std::string, std::unique_ptr<Inv::Resource>> m_resources;
};

using NullSoundProxy = UI::NullSoundProxy;

} // namespace uitest
