/*
 * Draws the widget layer's lines, shapes, text, movies and models through the device, and supplies
 * the named resources they use. Drawing goes between BeginRender and EndRender, which set and
 * restore the view, the text renderer and the depth test. Shapes of every kind end in
 * DrawVertices, which picks one of two shaders made by CreateUIShader. Resources are proxies held
 * in the warehouse under their own types: the drawing calls unwrap them to reach the device
 * texture or render model. Text calls turn a style and rectangles into a TextFormat and pass it to
 * the text renderer, if there is one.
 */
#include "Cross/RenderAnim/RenderProxyImp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ProxyResources.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/GImage.h"
#include "Engine/UI/MovieView.h"
#include "Engine/UI/UIRenderer.h"

namespace {
// Shader node kinds, operations and sources of the device layer.
constexpr int32_t kNodeOperation = 0;
// These numbers go straight into the device layer's calls, so they have to keep its numbering.
constexpr int32_t kNodeColour = 1;
constexpr int32_t kNodeTexture = 2;
constexpr int32_t kOperationAdd = 2;
constexpr int32_t kOperationMult = 3;
constexpr int32_t kColourSourceConstant = 0;
constexpr int32_t kColourSourceDiffuse = 1;
constexpr int32_t kAddressClamp = 0;
constexpr int32_t kFilterLinear = 1;
constexpr int32_t kDepthAlways = 7;
constexpr int32_t kClearColourAndStencil = 5;

// The warning channel of the widget proxies: the letters U and I.
constexpr uint32_t kUIWarnings = 0x5549;

// The shader adds the tint to the textured colour. With red, green and blue at zero the outline
// keeps its own colour, and the full alpha makes it opaque.
constexpr uint32_t kOutlineTint = 0xFF000000u;

// Selected text is white on an opaque teal selection.
constexpr uint32_t kSelectedTextColour = 0xFFFFFFFFu;
constexpr uint32_t kSelectionColour = 0xFF008080u;

// The widget library counts alignments left/top, centre, right/bottom; the
// font database left/top, right/bottom, centre. Anything else keeps what
// the format had.
void MapTextAlignment(int32_t widget, int32_t& field)
{
    // Centre, 1, becomes 2, and right or bottom, 2, becomes 1. Since DrawText reuses one format,
    // an unknown value such as 3 leaves the alignment of the text drawn before.
    switch (widget) {
    case 0: field = 0; break;
    case 1: field = 2; break;
    case 2: field = 1; break;
    default: break;
    }
}

// Negative indices count as 0. A plain cast would turn -1 into 4294967295 and put the selection
// far beyond the text.
uint32_t TextIndex(int32_t index)
{
    return index > 0 ? static_cast<uint32_t>(index) : 0u;
}

vx::ImmediateVertex ProxyVertex(float x, float y, uint32_t colour, float u, float v)
{
    vx::ImmediateVertex vertex;
    vertex.x = x;
    vertex.y = y;
    // All vertices share one depth; BeginRender makes the depth test pass for everything, so the
    // order of drawing decides what lies on top.
    vertex.z = 1.0f;
    vertex.diffuse = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

vx::ImmediateVertex ProxyVertex(const RenderProxy::ColouredPoint& p)
{
    // These points carry no texture coordinates, so a textured line or rectangle samples the one
    // spot at (0, 0) along its whole length.
    return ProxyVertex(p.x, p.y, p.colour, 0.0f, 0.0f);
}

vx::ImmediateVertex ProxyVertex(const RenderProxy::TexturedPoint& p)
{
    return ProxyVertex(p.x, p.y, p.colour, p.u, p.v);
}

// Treats null and "" alike, so that callers can refuse both before asking the warehouse.
bool ProxyNameEmpty(const char* name)
{
    return name == nullptr || *name == '\0';
}

// The kit image of an engine image: its format, and the bytes of the
// image's top level copied into it (the kit's own pitch for 32-bit pixels,
// whole 4 x 4 blocks otherwise).
struct KitForm {
    // Stays at this value for image types without a kit counterpart, and the constructor below
    // then makes no kit image.
    int32_t format = GImage::Format_None;
    size_t blockBytes = 0; // 0: 32-bit pixels
};

// The block sizes are those of the formats: a 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT3 and
// DXT5.
KitForm KitFormOf(int32_t imageType)
{
    switch (imageType) {
    case IMAGETYPE_RGBA32: return {GImage::Format_RGBA, 0};
    case IMAGETYPE_DXT1: return {GImage::Format_DXT1, 8};
    case IMAGETYPE_DXT3: return {GImage::Format_DXT3, 16};
    case IMAGETYPE_DXT5: return {GImage::Format_DXT5, 16};
    default: return {};
    }
}
} // namespace

// Proxy resources

RenderProxyImp::TextureImp::TextureImp(Inv::Resource* textureResource) : m_resource(textureResource)
{
    // The proxy holds its own reference, so the wrapped resource outlives the caller's use of it.
    // The destructor gives it back.
    if (m_resource) m_resource->AddRef();
}

RenderProxyImp::TextureImp::~TextureImp()
{
    if (m_own) m_own->Release();
    if (m_resource) m_resource->Release();
}

vx::Texture* RenderProxyImp::TextureImp::GetDeviceTexture() const
{
    // A device texture the proxy owns wins over the wrapped resource. The resource is asked afresh
    // on each call, so a change of its data shows up in the next draw.
    if (m_own) return m_own;
    if (m_resource && m_resource->GetData()) return m_resource->GetDataAs<Texture>()->GetDeviceTexture();
    return nullptr;
}

RenderProxyImp::ImageImp::ImageImp(std::unique_ptr<Image> image) : m_image(std::move(image)) {}

RenderProxyImp::ImageImp::~ImageImp() = default;

RenderProxyImp::ScaleformImageImp::ScaleformImageImp(std::unique_ptr<Image> image) : m_image(std::move(image))
{
    if (!m_image) return;
    const KitForm form = KitFormOf(m_image->GetType());
    // The engine image is kept even when there is no kit form, so m_kitImage must be checked for
    // null before use.
    if (form.format == GImage::Format_None) return;
    const uint32_t width = m_image->GetWidth();
    const uint32_t height = m_image->GetHeight();
    m_kitImage = GImage::Create(form.format, width, height);
    if (m_kitImage == nullptr) return; // refused by the kit: no kit form
    // A 64 x 32 DXT1 image has 16 x 8 blocks of 8 bytes, 1024 in all. The lower limit of 1 gives a
    // 2 x 2 image one whole block, where the division alone would give none.
    const size_t bytes = form.blockBytes == 0
                             ? size_t(height) * m_kitImage->GetPitch()
                             : size_t(std::max(1u, width / 4)) * std::max(1u, height / 4) * form.blockBytes;
    const uint8_t* source = m_image->GetPixelData();
    if (source == nullptr) return;
    // Never past either buffer, whatever the image recorded.
    const size_t copied = std::min({bytes, m_image->GetPixelDataSize(), m_kitImage->GetDataSize()});
    std::memcpy(m_kitImage->GetData(), source, copied);
}

RenderProxyImp::ScaleformImageImp::~ScaleformImageImp()
{
    if (m_kitImage) m_kitImage->Release();
}

RenderProxyImp::ModelImp::ModelImp(Inv::Resource* modelResource) : m_resource(modelResource)
{
    // Keeps the render model's resource alive for as long as the proxy exists, whoever else lets
    // it go.
    if (m_resource) m_resource->AddRef();
}

RenderProxyImp::ModelImp::~ModelImp()
{
    if (m_resource) m_resource->Release();
}

RenderModel* RenderProxyImp::ModelImp::GetModel() const
{
    return m_resource ? m_resource->GetDataAs<RenderModel>() : nullptr;
}

RenderProxyImp::~RenderProxyImp()
{
    if (m_uiRenderer) m_uiRenderer->Release();
}

// Must be paired with EndRender and not nested: there is one saved depth function, so an inner
// call would save "always" over the scene's own setting and the outer EndRender would restore
// that.
void RenderProxyImp::BeginRender()
{
    m_view.Apply();
    if (m_text) m_text->BeginRender();
    m_savedDepthFunc = vxGetDepthFunc();
    vxSetDepthFunc(kDepthAlways);
}

// Undoes BeginRender in reverse order, so the view is restored after the text renderer has
// finished.
void RenderProxyImp::EndRender()
{
    vxSetDepthFunc(m_savedDepthFunc);
    if (m_text) m_text->EndRender();
    m_view.Restore();
}

// The common end of the shape calls. The texture must be a proxy from LoadTexture or GetTexture,
// because its data is read as a TextureImp and not as an engine Texture.
void RenderProxyImp::DrawVertices(Inv::Resource* texture, int32_t type, const vx::ImmediateVertex* immediate,
                                  uint16_t count, uint32_t tint)
{
    vx::Texture* device = nullptr;
    if (texture != nullptr && texture->GetData() != nullptr) {
        device = texture->GetDataAs<TextureImp>()->GetDeviceTexture();
    }
    // Without the widget shader (front end not created) a textured
    // primitive falls back to its vertex colours rather than crash.
    if (m_uiShader == nullptr) {
        vxDrawPrimitives(nullptr, type, immediate, count);
        return;
    }
    // One shader serves all draws, so texture and tint are written before each; left out, a shape
    // would show the previous one's. An untextured draw clears the texture node.
    m_uiShader->SetTexture(m_textureNode, texture != nullptr ? device : nullptr);
    m_uiShader->SetConstantColour(m_tintNode, tint);
    // The choice goes by whether a texture was asked for, not whether it has a device texture yet.
    // The colour shader has no tint node, so the tint has no effect on untextured shapes.
    vxDrawPrimitives(texture != nullptr ? m_uiShader : m_colourShader, type, immediate, count);
}

void RenderProxyImp::DrawLine(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1)
{
    const vx::ImmediateVertex vertices[] = {ProxyVertex(p0), ProxyVertex(p1)};
    DrawVertices(texture, vx::PRIM_LINELIST, vertices, 2, kOutlineTint);
}

void RenderProxyImp::DrawRectangle(Inv::Resource* texture, const ColouredPoint& p0, const ColouredPoint& p1,
                                   const ColouredPoint& p2, const ColouredPoint& p3)
{
    // The first corner is repeated as a fifth vertex to close the strip; four points would leave
    // the side from p3 to p0 undrawn.
    const vx::ImmediateVertex vertices[] = {ProxyVertex(p0), ProxyVertex(p1), ProxyVertex(p2), ProxyVertex(p3),
                                            ProxyVertex(p0)};
    DrawVertices(texture, vx::PRIM_LINESTRIP, vertices, 5, kOutlineTint);
}

void RenderProxyImp::DrawTriangle(Inv::Resource* texture, const TexturedPoint& p0, const TexturedPoint& p1,
                                  const TexturedPoint& p2, const uint32_t* tint)
{
    const vx::ImmediateVertex vertices[] = {ProxyVertex(p0), ProxyVertex(p1), ProxyVertex(p2)};
    // Without a tint, 0 is used, which adds nothing to colour or alpha.
    DrawVertices(texture, vx::PRIM_TRIANGLELIST, vertices, 3, tint ? *tint : 0u);
}

// A strip makes triangles of three successive vertices. In the order 1, 2, 4, 3 these are (1, 2,
// 4) and (2, 4, 3), which meet along the diagonal; in the order given they would overlap and leave
// part of the quad bare.
void RenderProxyImp::DrawQuad(Inv::Resource* texture, const TexturedPoint& c1, const TexturedPoint& c2,
                              const TexturedPoint& c3, const TexturedPoint& c4, const uint32_t* tint)
{
    // Corners go round the quad; the strip wants them zig-zagged.
    const vx::ImmediateVertex vertices[] = {ProxyVertex(c1), ProxyVertex(c2), ProxyVertex(c4), ProxyVertex(c3)};
    DrawVertices(texture, vx::PRIM_TRIANGLESTRIP, vertices, 4, tint ? *tint : 0u);
}

void RenderProxyImp::DrawModel(Inv::Resource* model)
{
    if (model == nullptr || model->GetData() == nullptr) return;
    const RenderModel* renderModel = model->GetDataAs<ModelImp>()->GetModel();
    // The proxy has no pose of its own, so the model's default one is used and a model without it
    // is not drawn. Position and size come from the matrices the caller made current.
    if (renderModel == nullptr || renderModel->GetDefaultPose() == nullptr) return;
    renderModel->Render(*renderModel->GetDefaultPose(), 1, nullptr, nullptr, 0.0f, 0.0f, false);
}

void RenderProxyImp::DisplayMovie(UI::MovieView& movie, const Rect2f& rect)
{
    if (m_uiRenderer) m_uiRenderer->SetDisplayRect(rect.left, rect.top, rect.right, rect.bottom);
    // The movie's configuration is read, changed in two fields and written back, so its other
    // settings survive. This happens at each display because CreateUIShader and ReleaseUIShader
    // can replace or drop the renderer; without one the capabilities are 0.
    UI::MovieRenderConfig config = movie.GetRenderConfig();
    config.renderer = m_uiRenderer;
    config.rendererCapabilities = m_uiRenderer ? m_uiRenderer->GetCapabilities() : 0u;
    movie.SetRenderConfig(config);
    movie.Display();
}

// The format may be one used before, as in DrawText, so scroll, selection and editing state are
// written back to zero here. Otherwise a highlight would carry over to the next plain text.
void RenderProxyImp::MakeTextFormat(TextFormat& format, const TextStyle& style, const Rect2f& rect)
{
    const auto* typeface =
        style.typeface && style.typeface->GetData() ? style.typeface->GetDataAs<RenderProxy::RPTypeface>() : nullptr;
    // A style without a loaded typeface leaves the format's font as it was.
    if (typeface && typeface->GetName() != format.fontName) format.SetFontName(typeface->GetName());
    format.left = rect.left;
    format.right = rect.right;
    format.top = rect.top;
    format.bottom = rect.bottom;
    format.wrapMode = style.wrap ? 1 : 0;
    format.offsetX = 0.0f;
    format.offsetY = 0.0f;
    MapTextAlignment(style.horizontalAlignment, format.horizontalAlignment);
    // The vertical alignment goes into paragraphFormat, under the same renumbering as the
    // horizontal one.
    MapTextAlignment(style.verticalAlignment, format.paragraphFormat);
    format.spaceAbove = 0.0f;
    format.spaceBelow = 0.0f;
    // value1 and value2 are the top and bottom colours of the text; value3 and value4, further
    // down, are those of the caret.
    format.textColourTop = style.value1;
    format.textColourBottom = style.value2;
    format.selectedTextColourTop = kSelectedTextColour;
    format.selectedTextColourBottom = kSelectedTextColour;
    format.selectionColourTop = kSelectionColour;
    format.selectionColourBottom = kSelectionColour;
    format.caretColourTop = style.value3;
    format.caretColourBottom = style.value4;
    format.dropShadow = style.dropShadow;
    format.editing = 0;
    format.selectionStart = 0;
    format.selectionEnd = 0;
    format.caretIndex = 0;
}

// Scrolling is the distance between the text's rectangle and the visible one: with rect.left at
// 100 and textRect.left at 80, offsetX is -20. It is set after MakeTextFormat, which zeroes both
// offsets.
void RenderProxyImp::MakeScrolledFormat(TextFormat& format, const TextStyle& style, const Rect2f& rect,
                                        const Rect2f& textRect)
{
    MakeTextFormat(format, style, rect);
    format.offsetX = textRect.left - rect.left;
    format.offsetY = textRect.top - rect.top;
}

// May return null, so callers have to check. The flag limits the warning to one, as widgets ask
// for text many times a frame.
ProxyTextRenderer* RenderProxyImp::TextRenderer()
{
    if (m_text == nullptr && !m_reportedNoText) {
        m_reportedNoText = true;
        dbWarningf(kUIWarnings, "RenderProxy -- No text renderer: widget text is not drawn and measures 0");
    }
    return m_text;
}

void RenderProxyImp::DrawText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect, const char16_t* text,
                              bool highlight, int32_t highlightStart, int32_t /*unused*/, int32_t highlightLength)
{
    ProxyTextRenderer* renderer = TextRenderer();
    if (renderer == nullptr || text == nullptr) return;
    TextFormat& format = m_drawTextFormat;
    MakeScrolledFormat(format, style, rect, textRect);
    // Start 3 and length 4 select from 3 to 7, with the caret at 3. A negative length counts as 0
    // and gives an empty selection.
    if (highlight) {
        const uint32_t start = TextIndex(highlightStart);
        format.selectionStart = start;
        format.selectionEnd = start + TextIndex(highlightLength);
        format.caretIndex = start;
        format.editing = 1;
    }
    renderer->RenderText(text, format);
}

RenderProxy::Size2f RenderProxyImp::MeasureTextInWidth(const TextStyle& style, const char16_t* text, float width)
{
    ProxyTextRenderer* renderer = TextRenderer();
    if (renderer == nullptr || text == nullptr) return {};
    // A local format is used, so measuring does not disturb the one DrawText keeps and takes no
    // font or alignment from it.
    TextFormat format;
    MakeTextFormat(format, style, Rect2f{0.0f, width, 0.0f, 1.0f});
    float extent[4] = {};
    renderer->MeasureText(extent, text, format);
    // The extent holds a low and a high value for each direction: {2, 50, 0, 16} measures 48 by
    // 16.
    return {extent[1] - extent[0], extent[3] - extent[2]};
}

RenderProxy::Size2f RenderProxyImp::MeasureText(const TextStyle& style, const char16_t* text)
{
    return MeasureTextInWidth(style, text, 1.0f);
}

float RenderProxyImp::GetCaretScroll(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect,
                                     const char16_t* text, int32_t caretIndex)
{
    TextFormat format;
    MakeScrolledFormat(format, style, rect, textRect);
    ProxyTextRenderer* renderer = TextRenderer();
    // Without a renderer or text the present offset is the answer, so the text stays where it is.
    if (renderer == nullptr || text == nullptr) return format.offsetX;
    format.caretIndex = TextIndex(caretIndex);
    return renderer->GetCaretScroll(text, format);
}

int32_t RenderProxyImp::HitTestText(const TextStyle& style, const Rect2f& rect, const Rect2f& textRect,
                                    const char16_t* text, float x, float y)
{
    ProxyTextRenderer* renderer = TextRenderer();
    // A miss gives 0 as well, so the caller cannot tell it from a hit at the first position.
    if (renderer == nullptr || text == nullptr) return 0;
    TextFormat format;
    MakeScrolledFormat(format, style, rect, textRect);
    uint32_t index = 0;
    if (!renderer->HitTest(text, format, x, y, &index)) return 0;
    // An index above INT32_MAX is capped, since the cast would make it negative.
    return index > uint32_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(index);
}

void RenderProxyImp::PushClipRect(const Rect2f& rect)
{
    m_clipStack.push_back(rect);
}

void RenderProxyImp::PopClipRect()
{
    // A pop without a matching push is ignored; pop_back on an empty container is undefined.
    if (!m_clipStack.empty()) m_clipStack.pop_back();
}

// Builds texture x vertex colour + tint for textured shapes, and a plain vertex-colour shader for
// the rest. A texel of 0x80 under a vertex colour of 0xFF, with a tint of 0x10, comes out near
// 0x90. Former shaders are released first, so it can be called again.
void RenderProxyImp::CreateUIShader()
{
    ReleaseUIShader();
    m_uiShader = vxCreateShader();
    // Everything was nulled by the release above, so the draws take the path without shaders.
    if (m_uiShader == nullptr) {
        return; // no device
    }
    vx::Shader& shader = *m_uiShader;
    shader.Invalidate();
    // This node and the tint node are remembered because DrawVertices changes them on every draw.
    // They belong to the shader and are useless once it is released.
    m_textureNode = shader.CreateNode(kNodeTexture);
    shader.SetTexture(m_textureNode, nullptr);
    // With linear filtering a wrapping address would blend the opposite edge into the border of a
    // picture.
    shader.SetAddressMode(m_textureNode, kAddressClamp);
    shader.SetFilter(m_textureNode, kFilterLinear);
    shader.SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    vx::ShaderNode* diffuse = shader.CreateNode(kNodeColour);
    shader.SetColourSource(diffuse, kColourSourceDiffuse);
    // Its colour is not set here; DrawVertices supplies it before the shader is used.
    m_tintNode = shader.CreateNode(kNodeColour);
    shader.SetColourSource(m_tintNode, kColourSourceConstant);
    vx::ShaderNode* modulate = shader.CreateNode(kNodeOperation);
    shader.SetOperation(modulate, kOperationMult);
    shader.SetChild(modulate, 0, m_textureNode);
    shader.SetChild(modulate, 1, diffuse);
    vx::ShaderNode* root = shader.CreateNode(kNodeOperation);
    shader.SetOperation(root, kOperationAdd);
    shader.SetChild(root, 0, modulate);
    shader.SetChild(root, 1, m_tintNode);
    shader.SetRoot(root);
    shader.Invalidate();

    // Without a shader the device draws vertex colours unblended: a
    // half-transparent fill (a list's selected row, a dialog's shade) would
    // cover what lies under it.
    m_colourShader = vxCreateShader();
    // A failure here is tolerated: DrawVertices then passes a null shader for untextured shapes,
    // and the textured ones keep working.
    if (m_colourShader != nullptr) {
        vx::Shader& colour = *m_colourShader;
        colour.Invalidate();
        colour.SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
        vx::ShaderNode* vertexColour = colour.CreateNode(kNodeColour);
        colour.SetColourSource(vertexColour, kColourSourceDiffuse);
        colour.SetRoot(vertexColour);
        colour.Invalidate();
    }

    vxClear(kClearColourAndStencil, 0xFF000000u, 1.0f, 0);
    // The device keeps its renderer; the reference taken here is ours.
    auto* renderer = static_cast<UI::UIRenderer*>(vxGetUIRenderer());
    // The device may have no renderer; the member is then null, and DisplayMovie hands movies a
    // null renderer.
    if (renderer) renderer->AddRef();
    if (m_uiRenderer) m_uiRenderer->Release();
    m_uiRenderer = renderer;
    m_uiShaderReady = true;
}

// Can be called repeatedly, as each pointer is tested and nulled. Afterwards shapes are drawn
// without a shader and movies get no renderer until CreateUIShader runs again.
void RenderProxyImp::ReleaseUIShader()
{
    if (m_uiRenderer != nullptr) {
        m_uiRenderer->Release();
        m_uiRenderer = nullptr;
    }
    if (m_uiShader != nullptr) {
        m_uiShader->Release();
        m_uiShader = nullptr;
    }
    if (m_colourShader != nullptr) {
        m_colourShader->Release();
        m_colourShader = nullptr;
    }
    m_textureNode = nullptr;
    m_tintNode = nullptr;
    m_uiShaderReady = false;
}

// A name already held is answered from the warehouse without touching the file. Otherwise the file
// is read into a temporary Texture, and just its device texture lives on, inside a proxy.
Inv::Resource* RenderProxyImp::LoadTexture(const char* name)
{
    if (ProxyNameEmpty(name)) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const ProxyTextureTypeInfo& type = ProxyTextureTypeInfo::Instance();
    if (Inv::Resource* held = warehouse.FindNamedResource(name, type)) return held;

    const std::string path = ProxyTextureFileName(name, false);
    std::unique_ptr<Texture> texture =
        IsTextureFormatV3() ? LoadTextureFileV3(path.c_str(), false) : Texture::LoadFromFile(path.c_str(), false);
    if (!texture) {
        // Nothing is registered for a failed name, so asking again tries the file and warns again.
        dbWarningf(kUIWarnings, "Unable to load texture '%s'!", name);
        return nullptr;
    }
    auto proxy = std::make_unique<TextureImp>(texture->GetDeviceTexture());
    proxy->SetName(name);
    // The device texture now belongs to the proxy, whose destructor releases it. It is detached
    // from the temporary so that destroying that one does not take it along.
    texture->SetDeviceTexture(nullptr, false);
    texture.reset();
    return warehouse.AddResource(std::move(proxy), type);
}

Inv::Resource* RenderProxyImp::GetTexture(const char* name)
{
    if (ProxyNameEmpty(name)) return nullptr;
    // The type is the one LoadTexture registers under, so both work on the same set of proxies.
    return Inv::Warehouse::Instance().GetResource(name, ProxyTextureTypeInfo::Instance());
}

Inv::Resource* RenderProxyImp::GetImage(const char* name)
{
    if (ProxyNameEmpty(name)) return nullptr;
    // A name is looked up together with a type, so one name can stand for a texture, an image and
    // a kit image at once.
    return Inv::Warehouse::Instance().GetResource(name, ProxyImageTypeInfo::Instance());
}

Inv::Resource* RenderProxyImp::GetScaleformImage(const char* name)
{
    if (ProxyNameEmpty(name)) return nullptr;
    return Inv::Warehouse::Instance().GetResource(name, ProxyGImageTypeInfo::Instance());
}

// No file is involved: a typeface is just its name, made at the first request and read by
// MakeTextFormat. An empty name is accepted here; null is refused.
Inv::Resource* RenderProxyImp::GetTypeface(const char* name)
{
    if (name == nullptr) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const ProxyTypefaceTypeInfo& type = ProxyTypefaceTypeInfo::Instance();
    if (Inv::Resource* held = warehouse.FindNamedResource(name, type)) return held;
    auto typeface = std::make_unique<TypefaceImp>();
    typeface->SetName(name);
    return warehouse.AddResource(std::move(typeface), type);
}

// Two entries can share the name: the proxy, and under another type the render model it wraps. A
// model that other code has already registered is therefore reused instead of being loaded again.
Inv::Resource* RenderProxyImp::GetModel(const char* name)
{
    if (name == nullptr) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const ProxyModelTypeInfo& type = ProxyModelTypeInfo::Instance();
    if (Inv::Resource* held = warehouse.FindNamedResource(name, type)) return held;

    const RenderModelTypeInfo& modelType = RenderModelTypeInfo::Instance();
    Inv::Resource* model = warehouse.FindNamedResource(name, modelType);
    if (model == nullptr) {
        if (std::unique_ptr<RenderModel> loaded = LoadCurrentRenderModel(name)) {
            // A model that came without a name takes the requested one; without it the lookup by
            // name above could not find it later.
            if (*loaded->GetName() == '\0') loaded->SetName(name);
            model = warehouse.AddResource(std::move(loaded), modelType);
        }
    }
    if (model == nullptr) {
        dbWarningf(kUIWarnings, "Unable to load model '%s'!", name);
        return nullptr;
    }
    // The proxy adds its own reference to the model, and is registered under the requested name
    // even when the model carries a different one.
    auto proxy = std::make_unique<ModelImp>(model);
    proxy->SetName(name);
    return warehouse.AddResource(std::move(proxy), type);
}
