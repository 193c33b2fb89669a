#pragma once
// The null device: a complete device inside the program that draws nothing
// but keeps every state callers read back (matrix stacks, texture pixels,
// vertex and index data, shader graphs), so that everything above it runs
// unchanged without a screen. vxOpenDevice makes it for a driver
// description named "Null".
#include "Cross/Vantix/Common/MatrixStack.h"
#include "Cross/Vantix/Common/MemoryVertexSet.h"
#include "Cross/Vantix/Common/PresentPacer.h"
#include "Cross/Vantix/Common/ShaderCompiler.h"
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <memory>
#include <vector>

namespace vx {

// Accepts every node; never asked to compile inside the program.
class NullShaderCompiler : public ShaderCompiler {
public:
    void Reset() override {}
    uint8_t LeafKey(const ShaderNode* node) override;
    bool FitsOnePass(PassRecord&, const ShaderNode*, const std::vector<ShaderNode*>&) override { return true; }
};

// The description GetDriverInfo returns.
const DriverDesc& NullDriverDescription();

class NullDevice : public Device {
public:
    static constexpr int32_t kStackCount = 257;

    NullDevice();
    ~NullDevice() override;

    bool Open() override { return true; }
    void Close() override {}
    const DriverDesc* GetDriverInfo() override;
    // Accepts every mode; its vsync flag and refresh rate pace Present.
    int32_t SetMode(const DisplayMode* mode) override;
    // The mode last set, as a screen reports the mode it runs in (its
    // surface flags tell callers whether there is a stencil buffer); all
    // zero before the first SetMode.
    const DisplayMode* GetMode() override { return &m_mode; }
    void ResetResources() override {}
    Shader* CreateShader() override;
    Texture* CreateTexture() override;
    VertexSet* CreateVertexSet() override;
    PrimSet* CreatePrimSet() override;
    intptr_t Control(int32_t operation, void* data) override;
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    // With vsync on (the mode's MODE_NOVSYNC clear) waits for the next
    // refresh tick of the mode's rate, as a screen's vertical blank would.
    // No pacing before the first SetMode.
    int32_t Present() override;
    void Clear(int32_t, uint32_t, float, int32_t) override {}
    void ReservedA(int32_t) override {}
    void NextFrame() override {}
    bool SetDepthBuffer(int32_t) override { return true; }
    bool SetRenderTarget(Texture*) override { return true; }
    void DrawPrimSet(PrimSet*) override {}
    int32_t DrawPrimitives(Shader*, int32_t, const ImmediateVertex*, int32_t) override { return 0; }
    int32_t BeginBatch() override { return 0; }
    void EndBatch() override {}
    void SetViewport(const float*) override {}
    void SetClipRect(const float*) override {}
    void LoadMatrix(int32_t stack, const float* matrix) override;
    void MultMatrix(int32_t stack, const float* matrix) override;
    void PushMatrix(int32_t stack) override;
    void PopMatrix(int32_t stack) override;
    void GetMatrix(int32_t stack, float* matrix) override;
    void SetCullMode(int32_t) override {}
    void ReservedB(int32_t, int32_t) override {}
    void ReservedC(int32_t, int32_t) override {}
    void SetFillMode(int32_t) override {}
    void SetLight(int32_t, const LightDesc*) override {}
    void SetAmbientColour(const float*) override {}
    void EnableLight(int32_t, bool) override {}
    void SetLightMask(uint32_t) override {}
    void SetDepthWrite(bool) override {}
    void SetDepthFunc(int32_t) override {}
    void SetDepthRange(float, float) override {}
    void SetDepthBias(float) override {}
    void EnableStencil(bool) override {}
    void SetStencilWriteMask(uint32_t) override {}
    void SetStencilFunc(int32_t, int32_t, uint32_t) override {}
    void SetStencilOps(int32_t, int32_t, int32_t) override {}
    void SetFog(const FogDesc*) override {}
    bool EnableFog(bool) override { return false; }
    void SetColourWriteMask(uint32_t) override {}
    void* GetUIRenderer() override { return nullptr; }
    void ReservedD() override {}

    // Node operations of the device's shaders, over the node boxes.
    ShaderNode* CreateNode(int32_t kind);
    void FreeNode(ShaderNode* node);
    void DetachNode(ShaderNode* node);
    void FreeTree(ShaderNode* node);
    ShaderNode* CopyTree(const ShaderNode* node);

    ShaderCompiler& GetCompiler() { return *m_compiler; }
    PresentPacer& GetPacer() { return m_pacer; }
    const MatrixStack* GetStack(int32_t stack) const;

private:
    MatrixStack* Stack(int32_t stack);

    WindowHandle m_window = nullptr;
    DisplayMode m_mode; // the last mode set
    std::vector<MatrixStack> m_stacks;
    std::unique_ptr<NullShaderCompiler> m_compiler;
    PresentPacer m_pacer;
};

class NullShader : public Shader {
public:
    explicit NullShader(NullDevice* owner) : m_owner(owner) {}
    // The shader owns its graph: what is still under the root goes back to
    // the node boxes.
    ~NullShader() override;

    void SetBlendFactors(int32_t source, int32_t destination) override;
    void GetBlendFactors(int32_t* source, int32_t* destination) override;
    void SetRenderState(int32_t) override {}
    int32_t GetRenderState() override { return 1; }
    void SetFlag(bool flag) override { m_flag = flag; }
    bool GetFlag() override { return m_flag; }
    void SetAlphaCompare(int32_t) override {}
    int32_t GetAlphaCompare() override { return kCompareAlways; }
    void SetAlphaReference(uint8_t) override {}
    uint8_t GetAlphaReference() override { return 0; }
    ShaderNode* CreateNode(int32_t kind) override;
    void FreeNode(ShaderNode* node) override;
    void DetachNode(ShaderNode* node) override;
    void SetRoot(ShaderNode* root) override { m_root = root; }
    ShaderNode* GetRoot() override { return m_root; }
    void FreeGraph() override;
    void Invalidate() override {}

private:
    NullDevice* m_owner; // made us; shaders are released before their device
    int32_t m_blendSource = 1;
    int32_t m_blendDestination = 0;
    bool m_flag = false;
    ShaderNode* m_root = nullptr;
};

class NullTexture : public Texture {
public:
    // Formats 0, 1, 2 and 5 to 7; luminance and palette are refused so that
    // callers fall back to another format.
    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override;
    bool CreateCopy(Texture* source, int32_t dynamic) override;
    void Destroy() override;
    // Points into the level's buffer. Rows are rows of texels also for the
    // block formats. False for a level or position outside the texture.
    bool Lock(void** data, int32_t* pitch, int32_t mode, int32_t level, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t flags) override;
    void Unlock(int32_t) override {}
    bool SetPalette(int32_t, const uint8_t*) override { return m_format == TF_PALETTE; }
    bool GetPalette(int32_t, uint8_t*) override { return m_format == TF_PALETTE; }
    int32_t GetFormat() override { return m_format; }
    int32_t GetDynamic() override { return m_dynamic; }
    int32_t GetWidth() override { return m_width; }
    int32_t GetHeight() override { return m_height; }
    bool GetPixelFormat(PixelFormat* format) override;
    bool IsRenderable() override { return m_renderable; }
    int32_t GetLevelCount() override { return m_levelCount; }
    void SetUserValue(int32_t value) override { m_userValue = value; }
    int32_t GetUserValue() override { return m_userValue; }
    void SetLodBias(float bias) override { m_lodBias = bias; }
    float GetLodBias() override { return m_lodBias; }

    size_t GetLevelBytes(int32_t level) const;

private:
    void AllocateLevels();

    int32_t m_format = TF_NONE;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_levelCount = 0;
    int32_t m_dynamic = 3;
    bool m_renderable = false;
    int32_t m_userValue = 0;
    float m_lodBias = 0.0f;
    std::vector<std::vector<uint8_t>> m_levels;
};

class NullVertexSet : public MemoryVertexSet {};

class NullPrimSet : public PrimSet {
public:
    bool Create(VertexSet* vertices, Shader* shader, int32_t flags) override;
    bool CreateCopy(PrimSet* source, int32_t flags) override;
    void Destroy() override {}
    void SetIndexCount(int32_t count) override;
    int32_t GetIndexCount() override { return static_cast<int32_t>(m_indices.size()); }
    void SetPrimitiveType(int32_t type) override { m_type = type; }
    int32_t GetPrimitiveType() override { return m_type; }
    int32_t GetFlags() override { return m_flags; }
    // Copy count indices from first on; a range past the end copies nothing.
    int32_t SetIndices(int32_t first, int32_t count, const uint16_t* indices) override;
    int32_t GetIndices(int32_t first, int32_t count, uint16_t* indices) override;
    void SetIndexRange(int32_t first, int32_t count) override;
    void GetIndexRange(int32_t* first, int32_t* count) override;
    void SetVertexSet(VertexSet* vertices) override { m_vertices = vertices; }
    VertexSet* GetVertexSet() override { return m_vertices; }
    void SetVertexRange(int32_t index) override { m_vertexRange = index; }
    int32_t GetVertexRange() override { return m_vertexRange; }
    void SetShader(Shader* shader) override { m_shader = shader; }
    Shader* GetShader() override { return m_shader; }

private:
    int32_t m_type = 0;
    int32_t m_flags = 0;
    std::vector<uint16_t> m_indices;
    int32_t m_rangeFirst = 0;
    int32_t m_rangeCount = 0;
    VertexSet* m_vertices = nullptr; // not owned
    int32_t m_vertexRange = 0;
    Shader* m_shader = nullptr; // not owned
};

} // namespace vx
