#pragma once
// The two interfaces through which the widget library reaches the program:
// it draws only through a RenderProxy and plays interface sounds only
// through a SoundProxy. The program implements both (RenderProxyImp,
// SoundProxyImp), creates them once and hands them to
// UI::ScreenManager::Initialize; the library never owns them.
//
// Operations are declared in the order of the library's interface, so that
// an implementation lines up slot for slot.
//
// Resources the library asks for (textures, images, kit images, typefaces,
// models, sound samples) are proxy objects kept in the program's resource
// warehouse: the library gets them as warehouse handles (Inv::Resource),
// names and shares them like any other resource and never deletes them.
#include <cstdint>

#include "Engine/UI/Rect.h"
#include "Engine/Util/Inventory.h"

class GImage;
namespace UI {
class MovieView;
}

class RenderProxy {
public:
    // The proxy resources: the program's classes derive from these.
    class RPTexture : public Inv::NamedResource {
    public:
        ~RPTexture() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
    };
    class RPImage : public Inv::NamedResource {
    public:
        ~RPImage() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
    };
    class RPImageScaleform : public Inv::NamedResource {
    public:
        ~RPImageScaleform() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
        // The Flash kit's image, borrowed; null when there is none.
        virtual GImage* GetScaleformImage() const = 0;
    };
    class RPTypeface : public Inv::NamedResource {
    public:
        ~RPTypeface() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
    };
    class RPModel : public Inv::NamedResource {
    public:
        ~RPModel() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
    };

    // Records the library passes in. Colours are ARGB. Rectangles are the
    // widgets' own (left, right, top, bottom).
    using Rect2f = UI::Rect2f;
    struct ColouredPoint {
        float x = 0.0f, y = 0.0f;
        uint32_t colour = 0;
    };
    struct TexturedPoint {
        float x = 0.0f, y = 0.0f;
        uint32_t colour = 0;
        float u = 0.0f, v = 0.0f;
    };
    // How a text is drawn. Alignments are 0, 1 or 2 (horizontal: left,
    // centre, right; vertical: top, centre, bottom); the four values are
    // the text and caret colours, top and bottom each.
    struct TextStyle {
        Inv::Resource* typeface = nullptr; // a typeface proxy handle, or null
        bool wrap = false;
        int32_t horizontalAlignment = 0;
        int32_t verticalAlignment = 0;
        uint32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
        uint8_t dropShadow = 0;
    };
    struct Size2f {
        float width = 0.0f, height = 0.0f;
    };

    virtual ~RenderProxy() = default;
    // Opens one pass of interface drawing (state of the renderer saved).
    virtual void BeginRender() = 0;
    // Closes the pass opened by BeginRender (state restored).
    virtual void EndRender() = 0;

    // Primitives in screen coordinates. `texture` is a texture proxy handle
    // or null (vertex colours alone); a null tint adds nothing.
    virtual void DrawLine(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1) = 0;
    // The outline p0, p1, p2, p3 and back to p0.
    virtual void DrawRectangle(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1,
                               const ColouredPoint& p2, const ColouredPoint& p3) = 0;
    virtual void DrawTriangle(Inv::Resource* texture, const TexturedPoint& p0, const TexturedPoint& p1,
                              const TexturedPoint& p2, const uint32_t* tint) = 0;
    // The corners c1 to c4 go round the quad.
    virtual void DrawQuad(Inv::Resource* texture, const TexturedPoint& c1, const TexturedPoint& c2,
                          const TexturedPoint& c3, const TexturedPoint& c4, const uint32_t* tint) = 0;
    // Draws `text` laid out in `rect`, scrolled so that it starts at
    // `textRect`'s top left corner. With `highlight` the characters from
    // `highlightStart` on, `highlightLength` of them, are shown selected and
    // the caret stands before the first; `unused` is not read.
    virtual void DrawText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect, const char16_t* text,
                          bool highlight, int32_t highlightStart, int32_t unused, int32_t highlightLength) = 0;
    // Draws a model proxy's model in its default pose.
    virtual void DrawModel(Inv::Resource* model) = 0;
    // Shows the movie's current frame in `rect`.
    virtual void DisplayMovie(UI::MovieView& movie, const Rect2f& rect) = 0;

    // Resource operations: each returns a warehouse handle (borrowed; AddRef
    // it to keep it) or null when there is nothing of that name.
    virtual Inv::Resource* LoadTexture(const char* name) = 0;
    virtual Inv::Resource* GetTexture(const char* name) = 0;
    virtual Inv::Resource* GetImage(const char* name) = 0;
    virtual Inv::Resource* GetScaleformImage(const char* name) = 0;
    virtual Inv::Resource* GetTypeface(const char* name) = 0;
    virtual Inv::Resource* GetModel(const char* name) = 0;

    // A stack of clip rectangles the library keeps here; popping an empty
    // stack does nothing.
    virtual void PushClipRect(const Rect2f& rect) = 0;
    virtual void PopClipRect() = 0;

    // The size of `text` laid out in a box `width` wide (MeasureText: a
    // box 1 wide), in normalised screen units.
    virtual Size2f MeasureTextInWidth(const TextStyle& style, const char16_t* text, float width) = 0;
    virtual Size2f MeasureText(const TextStyle& style, const char16_t* text) = 0;
    // The horizontal scroll of `textRect` within `rect` (as DrawText takes
    // them) that keeps the caret before character `caretIndex` inside the
    // rectangle: the current one when it is inside already.
    virtual float GetCaretScroll(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect,
                                 const char16_t* text, int32_t caretIndex) = 0;
    // The index of the character under the point (x, y), laid out as
    // DrawText does; 0 when there is none.
    virtual int32_t HitTestText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect,
                                const char16_t* text, float x, float y) = 0;
};

class SoundProxy {
public:
    // A sound sample handed out by GetSample, named by the sound it plays.
    class SPSample : public Inv::NamedResource {
    public:
        ~SPSample() override = default;
        void SetName(const char* name) override { Inv::NamedResource::SetName(name); }
    };

    virtual ~SoundProxy() = default;
    // Plays the sample once, without position; fire and forget.
    virtual void PlaySample(Inv::Resource* sample) = 0;
    // True when a sound of that name exists and is not positional.
    virtual bool IsSample2D(const char* soundName) = 0;
    // The sample's warehouse handle, or null when there is no such sound.
    virtual Inv::Resource* GetSample(const char* soundName) = 0;
};
