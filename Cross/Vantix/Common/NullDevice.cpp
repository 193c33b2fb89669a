/*
 * Implements a rendering device that draws nothing but keeps the state a caller can read back:
 * display mode, matrix stacks, shader graphs, texture levels and indices. The device creates the
 * resources, and shaders send their node calls back through it to NodeBox. Texture and index data
 * live in ordinary memory, so what is written through a lock or a setter can be read again.
 * Present only waits on the pacer, which SetMode sets up from the chosen mode.
 */
#include "Cross/Vantix/Common/NullDevice.h"

#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/NullDisplayModes.h"
#include "Cross/Vantix/Common/TextureFormats.h"
#include "Cross/Vantix/Common/vxWindow.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace vx {
namespace {

// The null device keeps neither grey texels nor a palette: "luminance" and
// "palette" are refused, so that the texture resources fall back to "rgb".
bool NullTextureTakes(int32_t format)
{
    return TextureFormatBitsPerPixel(format) != 0 && format != TF_LUMINANCE && format != TF_PALETTE;
}

// Resources report allocation failure as null, as a driver would.
template <class T, class... Args>
T* MakeResource(Args&&... args)
{
    // Catches failure of the object itself and of anything its constructor allocates; other
    // exceptions pass through.
    try {
        // Ownership passes to the caller, who disposes of it with Release.
        return std::make_unique<T>(std::forward<Args>(args)...).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

uint8_t NullShaderCompiler::LeafKey(const ShaderNode* node)
{
    // The key is the kind alone, so leaves of one kind share a key whatever their texture, colour
    // or light settings.
    return static_cast<uint8_t>(node->kind);
}

const DriverDesc& NullDriverDescription()
{
    // Built on the first call and kept until the program ends, so the pointer GetDriverInfo
    // returns stays valid.
    static const DriverDesc s_desc = [] {
        DriverDesc d;
        static constexpr uint8_t kId[16] = {0x51, 0x73, 0xD7, 0xB4, 0x9C, 0x00, 0xB1, 0x43,
                                            0x8E, 0x12, 0xFA, 0x33, 0x35, 0xB0, 0xEC, 0xE4};
        std::memcpy(d.id, kId, sizeof kId);
        d.name = "vantix NULL driver";
        d.description = "Dummy Device structure";
        d.libraryPath = "null";
        // The application chooses its mode from the open device's
        // description: without modes a run on the null device could not
        // start.
        d.modes = NullDisplayModes();
        // What the null driver library lists: the open device answers
        // capability questions (shadow volumes, texture sizes) the same way.
        d.capabilityFlags = kNullDriverCapabilities;
        return d;
    }();
    return s_desc;
}

// --- NullDevice --------------------------------------------------------------------

NullDevice::NullDevice() : m_stacks(kStackCount), m_compiler(std::make_unique<NullShaderCompiler>()) {}

NullDevice::~NullDevice() = default;

const DriverDesc* NullDevice::GetDriverInfo()
{
    return &NullDriverDescription();
}

int32_t NullDevice::SetMode(const DisplayMode* mode)
{
    // A null mode leaves the current mode and the pacing unchanged, and the result is the same as
    // for a mode that was taken.
    if (!mode) return 2;
    m_mode = *mode;
    // The flag is negative, so the pacer's first argument is true unless MODE_NOVSYNC is set.
    m_pacer.SetMode((mode->modeFlags & MODE_NOVSYNC) == 0, mode->refreshRate);
    return 2;
}

int32_t NullDevice::Present()
{
    m_pacer.Wait();
    return 0;
}

Shader* NullDevice::CreateShader()
{
    // The shader keeps this device as its owner and forwards node calls to it, so the device must
    // outlive the use of those calls.
    return MakeResource<NullShader>(this);
}

Texture* NullDevice::CreateTexture()
{
    return MakeResource<NullTexture>();
}

VertexSet* NullDevice::CreateVertexSet()
{
    return MakeResource<NullVertexSet>();
}

PrimSet* NullDevice::CreatePrimSet()
{
    return MakeResource<NullPrimSet>();
}

intptr_t NullDevice::Control(int32_t operation, void* data)
{
    WindowServices* services = vxGetWindowServices();
    if (operation == CONTROL_HOOK_WINDOW) {
        // The handle is remembered for the paint branch below, so the hook has to come before
        // paint messages can be answered. Without window services it becomes null and paint
        // messages are left alone.
        m_window = services ? services->GetWindowHandle() : nullptr;
    } else if (operation == CONTROL_WINDOW_MESSAGE && data) {
        // Answer the paint message, or the window asks to be painted forever.
        const auto* message = static_cast<const WindowMessage*>(data);
        if (message->message == WM_PAINT_MESSAGE && message->first == 0 && services && m_window)
            services->ValidateWindow(m_window);
    }
    // Nothing is consumed: the window keeps its own handling.
    return 0;
}

// Shared by the matrix calls below: a bad number is traced, and the null result turns the call
// into a no-op.
MatrixStack* NullDevice::Stack(int32_t stack)
{
    if (stack < 0 || stack >= kStackCount) {
        dbTracef("VANTIX - Matrix stack %d does not exist", stack);
        return nullptr;
    }
    return &m_stacks[stack];
}

// Unlike Stack, this look-up reports a bad number only through its null result, with no trace.
const MatrixStack* NullDevice::GetStack(int32_t stack) const
{
    return stack >= 0 && stack < kStackCount ? &m_stacks[stack] : nullptr;
}

void NullDevice::LoadMatrix(int32_t stack, const float* matrix)
{
    if (MatrixStack* s = Stack(stack)) s->Load(matrix);
}

void NullDevice::MultMatrix(int32_t stack, const float* matrix)
{
    if (MatrixStack* s = Stack(stack)) s->Mult(matrix);
}

void NullDevice::PushMatrix(int32_t stack)
{
    if (MatrixStack* s = Stack(stack)) s->Push();
}

void NullDevice::PopMatrix(int32_t stack)
{
    if (MatrixStack* s = Stack(stack)) s->Pop();
}

void NullDevice::GetMatrix(int32_t stack, float* matrix)
{
    // With a bad stack number the caller's matrix is not written, so it keeps whatever it held
    // before.
    if (MatrixStack* s = Stack(stack)) s->Get(matrix);
}

ShaderNode* NullDevice::CreateNode(int32_t kind)
{
    return NodeBox::CreateNode(kind);
}

void NullDevice::FreeNode(ShaderNode* node)
{
    NodeBox::FreeNode(node);
}

void NullDevice::DetachNode(ShaderNode* node)
{
    // With a null parent, Attach only takes the node off its present parent, and the index is not
    // used. The node keeps its own children.
    NodeBox::Attach(nullptr, node, 0);
}

void NullDevice::FreeTree(ShaderNode* node)
{
    NodeBox::FreeTree(node);
}

ShaderNode* NullDevice::CopyTree(const ShaderNode* node)
{
    return NodeBox::CopyTree(node);
}

// --- NullShader --------------------------------------------------------------------

NullShader::~NullShader()
{
    // Goes straight to NodeBox instead of through m_owner, so destroying a shader makes no call on
    // the device.
    NodeBox::FreeTree(m_root);
}

void NullShader::SetBlendFactors(int32_t source, int32_t destination)
{
    m_blendSource = source;
    m_blendDestination = destination;
}

void NullShader::GetBlendFactors(int32_t* source, int32_t* destination)
{
    *source = m_blendSource;
    *destination = m_blendDestination;
}

ShaderNode* NullShader::CreateNode(int32_t kind)
{
    return m_owner->CreateNode(kind);
}

void NullShader::FreeNode(ShaderNode* node)
{
    // Forgetting the root here keeps FreeGraph and the destructor from freeing the same slot
    // again. Its children stay alive as loose nodes, which the caller then has to free.
    if (node == m_root) m_root = nullptr;
    m_owner->FreeNode(node);
}

void NullShader::DetachNode(ShaderNode* node)
{
    m_owner->DetachNode(node);
}

void NullShader::FreeGraph()
{
    m_owner->FreeTree(m_root);
    // The destructor frees whatever the root still points at, so the pointer must not outlast the
    // tree.
    m_root = nullptr;
}

// --- NullTexture -------------------------------------------------------------------

bool NullTexture::Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable)
{
    // The arguments are checked before Destroy, so a refused call leaves the existing texture
    // intact.
    if (!NullTextureTakes(format) || width <= 0 || height <= 0) return false;
    Destroy();
    m_format = format;
    m_width = width;
    m_height = height;
    m_dynamic = dynamic;
    m_renderable = renderable;
    // The level count must be set before AllocateLevels, because GetLevelBytes answers 0 for any
    // level at or above it.
    m_levelCount = TextureLevelCount(width, height, mipmaps);
    AllocateLevels();
    return true;
}

bool NullTexture::CreateCopy(Texture* source, int32_t dynamic)
{
    auto* from = dynamic_cast<NullTexture*>(source);
    // Copying from itself is refused because Destroy would clear the source first; a source
    // without a format has nothing to copy.
    if (!from || from == this || from->m_format == TF_NONE) return false;
    Destroy();
    m_format = from->m_format;
    m_width = from->m_width;
    m_height = from->m_height;
    m_levelCount = from->m_levelCount;
    m_dynamic = dynamic;
    // The level contents are copied, so later writes to one texture do not show in the other.
    m_levels = from->m_levels;
    return true;
}

void NullTexture::Destroy()
{
    m_levels.clear();
    m_format = TF_NONE;
    m_width = 0;
    m_height = 0;
    m_levelCount = 0;
}

void NullTexture::AllocateLevels()
{
    m_levels.clear();
    m_levels.reserve(m_levelCount);
    for (int32_t level = 0; level < m_levelCount; ++level) m_levels.emplace_back(GetLevelBytes(level), 0);
}

// Each level halves both sides but never goes below 1: level 5 of a 64 x 16 texture is 2 x 1.
size_t NullTexture::GetLevelBytes(int32_t level) const
{
    if (level < 0 || level >= m_levelCount) return 0;
    const int32_t w = std::max(1, m_width >> level);
    const int32_t h = std::max(1, m_height >> level);
    return TextureLevelBytes(m_format, w, h, TextureFormatBitsPerPixel(m_format));
}

bool NullTexture::Lock(void** data, int32_t* pitch, int32_t, int32_t level, int32_t x, int32_t y, int32_t, int32_t,
                       int32_t)
{
    if (level < 0 || level >= m_levelCount) return false;
    const int32_t bpp = TextureFormatBitsPerPixel(m_format);
    const int32_t levelWidth = std::max(1, m_width >> level);
    const int32_t levelHeight = std::max(1, m_height >> level);
    // Only the starting point is checked. The size of the region is not used, so the caller must
    // stay within the level itself.
    if (x < 0 || y < 0 || x >= levelWidth || y >= levelHeight) return false;

    const bool blocks = IsBlockTextureFormat(m_format);
    // A block row is at least one block wide, so a level 2 texels wide is treated as 4. At 4 bits
    // per pixel, a 64-wide level has a pitch of 32 bytes for each pixel row, and four such rows
    // make the 128 bytes of one row of 16 blocks. There x 8, y 4 gives 2 blocks of 8 bytes plus 4
    // rows of 32, an offset of 144. For a block format y should be a multiple of 4 to land on the
    // start of a block row.
    const int32_t rowUnits = blocks ? 4 * std::max(1, levelWidth / 4) : levelWidth;
    const int32_t rowPitch = bpp * rowUnits / 8;
    // A block format moves in whole 4x4 blocks: x counts blocks of
    // 16 texels' bytes, and y pixel rows of the row pitch.
    const size_t xBytes = blocks ? static_cast<size_t>(x / 4) * (bpp * 16 / 8) : static_cast<size_t>(bpp) * x / 8;
    uint8_t* base = m_levels[level].data();
    if (data) *data = base + xBytes + static_cast<size_t>(rowPitch) * y;
    if (pitch) *pitch = rowPitch;
    return true;
}

bool NullTexture::GetPixelFormat(PixelFormat* format)
{
    // Filled locally first, so the caller's record is left untouched when the format has no
    // description to give.
    PixelFormat pf;
    if (Is32BitTextureFormat(m_format)) {
        pf = Argb32PixelFormat();
    } else if (IsBlockTextureFormat(m_format)) {
        // Only the bits per pixel mean anything for a block format.
        pf.bitsPerPixel = TextureFormatBitsPerPixel(m_format);
    } else {
        return false;
    }
    *format = pf;
    return true;
}

// --- NullPrimSet -------------------------------------------------------------------

bool NullPrimSet::Create(VertexSet* vertices, Shader* shader, int32_t flags)
{
    m_vertices = vertices;
    m_shader = shader;
    m_flags = flags;
    // Range 0 is the one a vertex set's Create makes cover all its vertices.
    m_vertexRange = 0;
    return true;
}

bool NullPrimSet::CreateCopy(PrimSet* source, int32_t)
{
    if (!source) return false;
    m_vertices = source->GetVertexSet();
    m_vertexRange = source->GetVertexRange();
    m_shader = source->GetShader();
    return true;
}

void NullPrimSet::SetIndexCount(int32_t count)
{
    // Indices below the new count survive and added ones are 0: going from 6 to 9 keeps six and
    // appends three zeros. A negative count empties the buffer.
    m_indices.resize(static_cast<size_t>(std::max(0, count)), 0);
    // The range goes back to the whole buffer, so a narrower one must be set after the count.
    m_rangeFirst = 0;
    m_rangeCount = std::max(0, count);
}

int32_t NullPrimSet::SetIndices(int32_t first, int32_t count, const uint16_t* indices)
{
    // The sum is taken as size_t so that large values cannot overflow int32_t. A refused call
    // copies nothing and returns the same 0 as a successful one.
    if (first < 0 || count < 0 || static_cast<size_t>(first) + count > m_indices.size() || !indices) return 0;
    std::copy(indices, indices + count, m_indices.begin() + first);
    return 0;
}

int32_t NullPrimSet::GetIndices(int32_t first, int32_t count, uint16_t* indices)
{
    if (first < 0 || count < 0 || static_cast<size_t>(first) + count > m_indices.size() || !indices) return 0;
    std::copy(m_indices.begin() + first, m_indices.begin() + first + count, indices);
    return 0;
}

void NullPrimSet::SetIndexRange(int32_t first, int32_t count)
{
    // Stored as given, with no check against the number of indices.
    m_rangeFirst = first;
    m_rangeCount = count;
}

void NullPrimSet::GetIndexRange(int32_t* first, int32_t* count)
{
    *first = m_rangeFirst;
    *count = m_rangeCount;
}

} // namespace vx
