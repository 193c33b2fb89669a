#pragma once
// The device interfaces. A device and every resource it makes live behind
// these abstract classes; real devices come from driver libraries, the
// program carries the null device (NullDevice.h).
//
// The order of the virtual operations is the contract with the driver
// libraries, which call and implement them through the tables: keep every
// interface in exactly this order, reserved entries included.
//
// Every object is disposed of with Release, never with a plain delete from
// outside the library that made it.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>

namespace vx {

class Shader;
class Texture;
class VertexSet;
class PrimSet;

class Object {
public:
    virtual ~Object();

    // Copies the name into the default memory pool (no copy for an empty
    // text) and keeps its lookup2 hash. A null text is taken as empty.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    int32_t GetNameHash() const { return m_nameHash; }

protected:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    char* m_name = nullptr; // owned, from the default pool
    int32_t m_nameHash = 0;
};

class Core : public Object {
public:
    // Deletes the object through its virtual destructor.
    virtual void Release();
};

class Device : public Core {
public:
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual const DriverDesc* GetDriverInfo() = 0;
    virtual int32_t SetMode(const DisplayMode* mode) = 0; // 0 failed, 1 fatal, 2 set
    virtual const DisplayMode* GetMode() = 0;
    virtual void ResetResources() = 0;
    virtual Shader* CreateShader() = 0;
    virtual Texture* CreateTexture() = 0;
    virtual VertexSet* CreateVertexSet() = 0;
    virtual PrimSet* CreatePrimSet() = 0;
    virtual intptr_t Control(int32_t operation, void* data) = 0; // 0 when not handled
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual int32_t Present() = 0;
    virtual void Clear(int32_t flags, uint32_t colour, float depth, int32_t stencil) = 0;
    virtual void ReservedA(int32_t) = 0;
    virtual void NextFrame() = 0;
    virtual bool SetDepthBuffer(int32_t selector) = 0; // 1 default, 2 off-screen
    virtual bool SetRenderTarget(Texture* target) = 0; // null: the back buffer
    virtual void DrawPrimSet(PrimSet* primSet) = 0;
    virtual int32_t DrawPrimitives(Shader* shader, int32_t type, const ImmediateVertex* vertices, int32_t count) = 0;
    virtual int32_t BeginBatch() = 0;
    virtual void EndBatch() = 0;
    virtual void SetViewport(const float* rect) = 0; // left, right, top, bottom
    virtual void SetClipRect(const float* rect) = 0;
    virtual void LoadMatrix(int32_t stack, const float* matrix) = 0;
    // Top := argument x top (row vectors: the argument applies first).
    virtual void MultMatrix(int32_t stack, const float* matrix) = 0;
    virtual void PushMatrix(int32_t stack) = 0;
    virtual void PopMatrix(int32_t stack) = 0;
    virtual void GetMatrix(int32_t stack, float* matrix) = 0;
    virtual void SetCullMode(int32_t mode) = 0;
    virtual void ReservedB(int32_t, int32_t) = 0;
    virtual void ReservedC(int32_t, int32_t) = 0;
    virtual void SetFillMode(int32_t mode) = 0;
    virtual void SetLight(int32_t index, const LightDesc* light) = 0;
    virtual void SetAmbientColour(const float* rgba) = 0;
    virtual void EnableLight(int32_t index, bool enable) = 0;
    virtual void SetLightMask(uint32_t mask) = 0;
    virtual void SetDepthWrite(bool enable) = 0;
    virtual void SetDepthFunc(int32_t comparison) = 0;
    virtual void SetDepthRange(float nearValue, float farValue) = 0;
    virtual void SetDepthBias(float bias) = 0;
    virtual void EnableStencil(bool enable) = 0;
    virtual void SetStencilWriteMask(uint32_t mask) = 0;
    virtual void SetStencilFunc(int32_t comparison, int32_t reference, uint32_t mask) = 0;
    virtual void SetStencilOps(int32_t fail, int32_t depthFail, int32_t pass) = 0;
    virtual void SetFog(const FogDesc* fog) = 0;
    virtual bool EnableFog(bool enable) = 0;
    virtual void SetColourWriteMask(uint32_t mask) = 0;
    // The widget library's vector-graphics renderer, or null; the caller
    // takes a reference and releases it.
    virtual void* GetUIRenderer() = 0;
    virtual void ReservedD() = 0;
};

// The blend factors of Shader::SetBlendFactors (source, destination):
// (Blend_SrcAlpha, Blend_InvSrcAlpha) blends by the source's alpha,
// (Blend_One, Blend_Zero) draws opaque.
enum BlendFactor : int32_t {
    Blend_Zero = 0,
    Blend_One = 1,
    Blend_DestColour = 4,
    Blend_SrcAlpha = 6,
    Blend_InvSrcAlpha = 7,
};

// A shader: shader-wide settings, then its node graph. The node accessors
// act on the node passed in, whatever shader is called; the base gives them
// their one meaning, which devices normally keep.
class Shader : public Core {
public:
    virtual void SetBlendFactors(int32_t source, int32_t destination) = 0;
    virtual void GetBlendFactors(int32_t* source, int32_t* destination) = 0;
    virtual void SetRenderState(int32_t state) = 0;
    virtual int32_t GetRenderState() = 0;
    virtual void SetFlag(bool flag) = 0;
    virtual bool GetFlag() = 0;
    virtual void SetAlphaCompare(int32_t comparison) = 0;
    virtual int32_t GetAlphaCompare() = 0;
    virtual void SetAlphaReference(uint8_t reference) = 0;
    virtual uint8_t GetAlphaReference() = 0;
    // Kind outside 0 to 3 is a fatal report.
    virtual ShaderNode* CreateNode(int32_t kind) = 0;
    // Unlinks the node from parent and children (which stay alive) and
    // returns it to the node boxes.
    virtual void FreeNode(ShaderNode* node) = 0;
    virtual void DetachNode(ShaderNode* node) = 0;
    virtual int32_t GetNodeKind(ShaderNode* node);
    virtual void SetRoot(ShaderNode* root) = 0;
    virtual ShaderNode* GetRoot() = 0;
    virtual void FreeGraph() = 0;
    virtual int32_t GetOperation(ShaderNode* node);
    virtual void SetOperation(ShaderNode* node, int32_t operation);
    virtual ShaderNode* GetChild(ShaderNode* node, int32_t index);
    virtual void SetChild(ShaderNode* node, int32_t index, ShaderNode* child);
    virtual int32_t GetColourSource(ShaderNode* node);
    virtual void SetColourSource(ShaderNode* node, int32_t source);
    virtual void GetConstantColour(uint32_t* colour, ShaderNode* node);
    virtual void SetConstantColour(ShaderNode* node, uint32_t colour);
    virtual Texture* GetTexture(ShaderNode* node);
    virtual void SetTexture(ShaderNode* node, Texture* texture);
    virtual int32_t GetFilter(ShaderNode* node);
    virtual void SetFilter(ShaderNode* node, int32_t filter);
    virtual int32_t GetAddressMode(ShaderNode* node);
    virtual void SetAddressMode(ShaderNode* node, int32_t mode);
    virtual int32_t GetTexCoordSource(ShaderNode* node);
    virtual void SetTexCoordSource(ShaderNode* node, int32_t source);
    // The stored 4x3 matrix widened to 4x4 (last column 0, 0, 0, 1).
    virtual void GetTextureMatrix(ShaderNode* node, float* matrix16);
    // Keeps the first three columns and classifies the matrix into the low
    // 4 bits of the node's flags; returns the flags.
    virtual int32_t SetTextureMatrix(ShaderNode* node, const float* matrix16);
    virtual void GetMaterial(ShaderNode* node, Material* material);
    virtual void SetMaterial(ShaderNode* node, const Material* material);
    virtual void GetLightMask(uint32_t* mask, ShaderNode* node);
    virtual void SetLightMask(ShaderNode* node, uint32_t mask);
    // Called before and after the graph is edited.
    virtual void Invalidate() = 0;
};

// The class of a row-vector 4x4 matrix as a texture matrix: 0 identity,
// 1 only the first column differs, 2 the second, 3 anything beyond.
int ClassifyTextureMatrix(const float* matrix16);

class Texture : public Core {
public:
    // Level count: halvings until both sides reach 0 with mipmaps, else 1.
    virtual bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic,
                        bool renderable) = 0;
    virtual bool CreateCopy(Texture* source, int32_t dynamic) = 0;
    virtual void Destroy() = 0;
    // Width or height -1: the whole level. mode 1 write, 0 read.
    virtual bool Lock(void** data, int32_t* pitch, int32_t mode, int32_t level, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t flags) = 0;
    virtual void Unlock(int32_t level) = 0;
    // Entries are 4 bytes: blue, green, red, alpha. Only "palette" textures.
    virtual bool SetPalette(int32_t count, const uint8_t* entries) = 0;
    virtual bool GetPalette(int32_t count, uint8_t* entries) = 0;
    virtual int32_t GetFormat() = 0;
    virtual int32_t GetDynamic() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual bool GetPixelFormat(PixelFormat* format) = 0;
    virtual bool IsRenderable() = 0;
    virtual int32_t GetLevelCount() = 0;
    virtual void SetUserValue(int32_t value) = 0;
    virtual int32_t GetUserValue() = 0;
    virtual void SetLodBias(float bias) = 0;
    virtual float GetLodBias() = 0;

    // Copies packed rows into a rectangle of a level (-1 sizes: the level's
    // size). Block formats need x, y on 4-texel boundaries and sizes that
    // are multiples of 4 or at most 2.
    bool CopyFromMemory(const void* source, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height);
    // Copies width x height texels of a level, from (0, 0), into packed rows.
    bool CopyToMemory(void* destination, int32_t width, int32_t height, int32_t level);
};

// Level count of a texture: 1 without mipmaps, else the number of halvings
// until both sides reach 0 (256 x 64 gives 9).
int32_t TextureLevelCount(int32_t width, int32_t height, bool mipmaps);
// Bytes of one level of w x h texels (block formats count 4x4 blocks).
size_t TextureLevelBytes(int32_t format, int32_t w, int32_t h, int32_t bitsPerPixel);

// Vertex components: bit i of the format word for component i.
constexpr int32_t kVertexComponentCount = 9;
// Size in bytes of component i (0 to 8).
int32_t VertexComponentSize(int32_t component);
// Sum of the present components, plus 4 bytes when component 1 is present.
int32_t VertexSize(uint32_t format);
// Byte offset of component i inside a vertex of the format.
int32_t VertexComponentOffset(uint32_t format, int32_t component);

class VertexSet : public Core {
public:
    // False when count exceeds 65535. Range 0 becomes (0, count).
    virtual bool Create(const uint32_t* format, int32_t count, int32_t usage) = 0;
    virtual bool CreateCopy(VertexSet* source, int32_t usage) = 0;
    virtual void Destroy() = 0;
    // Address of the component in vertex `first`; null and size 0 when
    // the component is absent or the range runs past the end. count 0xFFFF
    // means the vertex count. A component above 8 throws std::out_of_range.
    virtual void* Lock(int32_t component, int32_t* vertexSize, int32_t first, int32_t count) = 0;
    virtual void Unlock(int32_t component) = 0;
    virtual bool Resize(int32_t count) = 0;
    virtual int32_t GetCount() = 0;
    virtual bool HasComponent(int32_t component) = 0;
    virtual const uint32_t* GetFormat() = 0;
    virtual int32_t GetUsage() = 0;
    virtual int32_t AddRange(uint16_t first, uint16_t count) = 0;
    virtual int32_t ClearRange(int32_t index) = 0;
    virtual int32_t SetRange(int32_t index, uint16_t first, uint16_t count) = 0;
    virtual void GetRange(int32_t index, uint16_t* first, uint16_t* count) = 0;

    // Copies one attribute between a packed array and the set's interleaved
    // stream, starting at element `first`; count 0xFFFF means every vertex
    // (only with first 0). False, without locking, when the attribute is
    // absent, the count is 0 or the range runs past the end. An attribute
    // above 8 throws std::out_of_range.
    static bool SetAttributeData(VertexSet* set, int32_t attribute, const void* source, uint16_t first, uint16_t count);
    static bool GetAttributeData(VertexSet* set, int32_t attribute, void* destination, uint16_t first, uint16_t count);
};

class PrimSet : public Core {
public:
    virtual bool Create(VertexSet* vertices, Shader* shader, int32_t flags) = 0;
    virtual bool CreateCopy(PrimSet* source, int32_t flags) = 0;
    virtual void Destroy() = 0;
    // Resizes the 16-bit index array (new entries 0); range (0, count).
    virtual void SetIndexCount(int32_t count) = 0;
    virtual int32_t GetIndexCount() = 0;
    virtual void SetPrimitiveType(int32_t type) = 0;
    virtual int32_t GetPrimitiveType() = 0;
    virtual int32_t GetFlags() = 0;
    virtual int32_t SetIndices(int32_t first, int32_t count, const uint16_t* indices) = 0;
    virtual int32_t GetIndices(int32_t first, int32_t count, uint16_t* indices) = 0;
    virtual void SetIndexRange(int32_t first, int32_t count) = 0;
    virtual void GetIndexRange(int32_t* first, int32_t* count) = 0;
    virtual void SetVertexSet(VertexSet* vertices) = 0;
    virtual VertexSet* GetVertexSet() = 0;
    virtual void SetVertexRange(int32_t index) = 0;
    virtual int32_t GetVertexRange() = 0;
    virtual void SetShader(Shader* shader) = 0;
    virtual Shader* GetShader() = 0;
};

} // namespace vx
