#pragma once
// The widget library's render proxy: the widget library draws through it.
// Created by the application object; the application calls CreateUIShader
// when it creates the front end and ReleaseUIShader when it destroys it.
//
// The widget shader computes texture times vertex colour, plus a tint.
//
// Text goes through the font side's ProxyTextRenderer (the font library
// sits above this one); until one is registered text draws nothing,
// measures zero and says so once in the log. Movies draw through the kit
// renderer the device hands out, taken with the widget shader.
//
// The proxy resources it hands out live in the warehouse under the types of
// ProxyResources.h; the nested classes below are those proxies.
#include <cstdint>
#include <memory>
#include <vector>

#include "Cross/RenderAnim/RenderProxyText.h"
#include "Cross/Vantix/Common/View.h"
#include "Engine/UI/RenderProxy.h"

class GImage;
class Image;
class RenderModel;
namespace UI {
class UIRenderer;
}
namespace vx {
class Shader;
class Texture;
struct ImmediateVertex;
struct ShaderNode;
} // namespace vx

class RenderProxyImp final : public RenderProxy {
public:
    // A texture: either a device texture it owns (released with the proxy)
    // or a "Texture" resource it holds a reference on.
    class TextureImp final : public RenderProxy::RPTexture {
    public:
        explicit TextureImp(vx::Texture* ownedDeviceTexture) : m_own(ownedDeviceTexture) {}
        explicit TextureImp(Inv::Resource* textureResource);
        ~TextureImp() override;
        TextureImp(const TextureImp&) = delete;
        TextureImp& operator=(const TextureImp&) = delete;

        vx::Texture* GetOwnTexture() const { return m_own; }
        Inv::Resource* GetTextureResource() const { return m_resource; }
        // The own device texture, else the resource's; null when neither.
        vx::Texture* GetDeviceTexture() const;

    private:
        vx::Texture* m_own = nullptr;
        Inv::Resource* m_resource = nullptr;
    };

    // An engine image, owned.
    class ImageImp final : public RenderProxy::RPImage {
    public:
        explicit ImageImp(std::unique_ptr<Image> image);
        ~ImageImp() override;
        Image* GetImage() const { return m_image.get(); }

    private:
        std::unique_ptr<Image> m_image;
    };

    // An engine image, owned, and the Flash kit's image made from it (null
    // when the image's type has no kit form or the kit refused it).
    class ScaleformImageImp final : public RenderProxy::RPImageScaleform {
    public:
        explicit ScaleformImageImp(std::unique_ptr<Image> image);
        ~ScaleformImageImp() override;
        ScaleformImageImp(const ScaleformImageImp&) = delete;
        ScaleformImageImp& operator=(const ScaleformImageImp&) = delete;
        GImage* GetScaleformImage() const override { return m_kitImage; }
        Image* GetImage() const { return m_image.get(); }

    private:
        std::unique_ptr<Image> m_image;
        GImage* m_kitImage = nullptr; // one reference, ours
    };

    // A typeface: its name is the typeface name text is drawn with.
    class TypefaceImp final : public RenderProxy::RPTypeface {};

    // A "Render Model" resource, held by reference.
    class ModelImp final : public RenderProxy::RPModel {
    public:
        explicit ModelImp(Inv::Resource* modelResource);
        ~ModelImp() override;
        ModelImp(const ModelImp&) = delete;
        ModelImp& operator=(const ModelImp&) = delete;
        Inv::Resource* GetModelResource() const { return m_resource; }
        RenderModel* GetModel() const;

    private:
        Inv::Resource* m_resource = nullptr;
    };

    RenderProxyImp() = default;
    ~RenderProxyImp() override;
    RenderProxyImp(const RenderProxyImp&) = delete;
    RenderProxyImp& operator=(const RenderProxyImp&) = delete;

    // Applies the proxy's view, saves the depth test and lets every widget
    // pass it.
    void BeginRender() override;
    // Restores the depth test saved by BeginRender and the view.
    void EndRender() override;

    // With a texture the widget shader draws texture times vertex colour
    // plus the tint (0xFF000000 for lines and rectangles); without one the
    // device draws the vertex colours alone. A quad's corners c1, c2, c3, c4
    // are drawn as the strip c1, c2, c4, c3.
    void DrawLine(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1) override;
    void DrawRectangle(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1,
                       const ColouredPoint& p2, const ColouredPoint& p3) override;
    void DrawTriangle(Inv::Resource* texture, const TexturedPoint& p0, const TexturedPoint& p1, const TexturedPoint& p2,
                      const uint32_t* tint) override;
    void DrawQuad(Inv::Resource* texture, const TexturedPoint& c1, const TexturedPoint& c2, const TexturedPoint& c3,
                  const TexturedPoint& c4, const uint32_t* tint) override;
    // Every call rebuilds the fields of the one text format it keeps, so a
    // highlight lasts for that call only. Negative indices count as 0.
    void DrawText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect, const char16_t* text,
                  bool highlight, int32_t highlightStart, int32_t unused, int32_t highlightLength) override;
    // The model in its own default pose, geometry 1; nothing without a model
    // or a default pose.
    void DrawModel(Inv::Resource* model) override;
    // The rectangle goes to the kit renderer as left, top, right, bottom,
    // the renderer and its capabilities into the movie's configuration
    // (null and 0 before the front end is created), and the movie displays.
    void DisplayMovie(UI::MovieView& movie, const Rect2f& rect) override;

    // Resources, by name through the warehouse; an empty name gives null.
    // A texture loaded here, from the given name, is kept under that name;
    // one that cannot be loaded gives null and a warning.
    Inv::Resource* LoadTexture(const char* name) override;
    // The "Proxy: Texture" resource: loaded on demand, the magenta
    // substitute when loading fails.
    Inv::Resource* GetTexture(const char* name) override;
    Inv::Resource* GetImage(const char* name) override;
    Inv::Resource* GetScaleformImage(const char* name) override;
    // Made on first use, whether or not such a font exists.
    Inv::Resource* GetTypeface(const char* name) override;
    // The model proxy over the "Render Model" of that name, loaded when the
    // warehouse has none; null and a warning when it cannot be loaded.
    Inv::Resource* GetModel(const char* name) override;

    // Kept for the library; drawing applies no clipping.
    void PushClipRect(const Rect2f& rect) override;
    void PopClipRect() override;
    const std::vector<Rect2f>& GetClipStack() const { return m_clipStack; }

    // Without a text renderer: zero sizes; the current scroll; index 0.
    Size2f MeasureTextInWidth(const TextStyle& style, const char16_t* text, float width) override;
    Size2f MeasureText(const TextStyle& style, const char16_t* text) override;
    float GetCaretScroll(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect, const char16_t* text,
                         int32_t caretIndex) override;
    int32_t HitTestText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect, const char16_t* text,
                        float x, float y) override;

    // The font side's text renderer, borrowed; null unregisters it.
    void SetTextRenderer(ProxyTextRenderer* text) { m_text = text; }
    ProxyTextRenderer* GetTextRenderer() const { return m_text; }

    // Fills the fields of `format` that a text style and rectangle decide:
    // the typeface's name (cut to 32 characters; kept without a typeface),
    // the rectangle, wrapping, alignments (the widget library's 1 and 2
    // swapped; other values keep the field), the style's colours for text
    // and caret, white selected text on a teal selection, the drop shadow;
    // no offsets, margins, highlight or caret.
    static void MakeTextFormat(TextFormat& format, const TextStyle& style, const Rect2f& rect);

    // Builds the widget shader (and the colour shader beside it) on the
    // active device and clears the target; without a device nothing is
    // built and the proxy stays not ready.
    void CreateUIShader();
    // Releases the widget shader and the colour shader.
    void ReleaseUIShader();
    bool IsUIShaderReady() const { return m_uiShaderReady; }
    vx::Shader* GetUIShader() const { return m_uiShader; }
    // What untextured primitives draw with: their vertex colours, blended
    // by their alpha as the widget shader blends (a half-transparent fill
    // stays half transparent).
    vx::Shader* GetColourShader() const { return m_colourShader; }
    // The kit renderer taken with the widget shader; null before.
    UI::UIRenderer* GetUIRenderer() const { return m_uiRenderer; }

private:
    void DrawVertices(Inv::Resource* texture, int32_t type, const vx::ImmediateVertex* vertices, uint16_t count,
                      uint32_t tint);
    // The text renderer, or null after saying once that there is none.
    ProxyTextRenderer* TextRenderer();
    // The format DrawText, GetCaretScroll and HitTestText lay out with.
    static void MakeScrolledFormat(TextFormat& format, const TextStyle& style, const Rect2f& rect,
                                   const Rect2f& textRect);

    vx::View m_view;
    std::vector<Rect2f> m_clipStack;
    int32_t m_savedDepthFunc = 0;
    vx::Shader* m_uiShader = nullptr; // the device's; released by ReleaseUIShader
    vx::ShaderNode* m_textureNode = nullptr;
    vx::ShaderNode* m_tintNode = nullptr;
    vx::Shader* m_colourShader = nullptr; // the device's; released by ReleaseUIShader
    bool m_uiShaderReady = false;
    UI::UIRenderer* m_uiRenderer = nullptr; // one reference, ours
    ProxyTextRenderer* m_text = nullptr;
    bool m_reportedNoText = false;
    TextFormat m_drawTextFormat; // reused by every DrawText
};
