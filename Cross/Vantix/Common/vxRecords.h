#pragma once
// Plain records that cross the device interfaces: lights, fog, display
// modes, driver descriptions, the immediate-mode vertex, the pixel-format
// record, the shader node and the window message. None of them ever reaches
// a file or the wire, so their in-memory layout is free to follow the
// platform (a driver description is larger on 64-bit than on 32-bit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class Texture;

// Driver interface version and revision the program accepts.
constexpr int32_t kDriverVersion = 4;
constexpr int32_t kDriverRevision = 32;

// Render-state comparisons used by name in the program.
constexpr int32_t kCompareLessEqual = 2;
constexpr int32_t kCompareAlways = 7;

// Primitive types of DrawPrimitives and prim sets.
enum PrimitiveType : int32_t {
    PRIM_POINTLIST = 0,
    PRIM_LINELIST = 1,
    PRIM_LINESTRIP = 2,
    PRIM_TRIANGLELIST = 3,
    PRIM_TRIANGLESTRIP = 4,
    PRIM_TRIANGLEFAN = 5,
};

// Clear flags.
constexpr int32_t CLEAR_COLOUR = 1;
constexpr int32_t CLEAR_DEPTH = 2;
constexpr int32_t CLEAR_STENCIL = 4;

// Matrix stacks of the device.
constexpr int32_t MATRIX_PROJECTION = 0;
constexpr int32_t MATRIX_MODELVIEW = 1;

// Texture formats (vx::Texture::GetFormat, the first argument of Create).
enum TextureFormat : int32_t {
    TF_RGB = 0,
    TF_RGBA = 1,
    TF_RGBAMASK = 2,
    TF_LUMINANCE = 3,
    TF_PALETTE = 4,
    TF_DXT1 = 5,
    TF_DXT3 = 6,
    TF_DXT5 = 7,
    TF_NONE = 8, // no image: before Create and after Destroy
};

struct LightDesc {
    enum Type : int32_t { Directional = 0, Point = 1, Spot = 2, Default = 3 };

    int32_t type = Default;
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 1.0f};
    float range = 100000.0f;
    float falloff = 1.0f;
    float attenuation0 = 1.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float innerCone = 1.570795f; // a little below pi/2
    float outerCone = 1.570795f;
};
static_assert(sizeof(LightDesc) == 88, "lights are copied as 88-byte records");

struct FogDesc {
    int32_t mode = 0;
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
    uint32_t colour = 0; // ARGB
};

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t bitsPerPixel = 0; // 16, 32, or 0 for a windowed mode
    int32_t refreshRate = 0;  // 0 = the device's default
    int32_t surfaceFlags = 0; // bits 0 to 3
    int32_t modeFlags = 0;    // MODE_* below
};

constexpr int32_t MODE_WINDOWED = 0x1;
constexpr int32_t MODE_32BIT = 0x4;
constexpr int32_t MODE_ANTIALIAS = 0x8;
constexpr int32_t MODE_NOVSYNC = 0x10;

// Capability bit of a driver: the device takes small textures only (at
// most 256 texels a side; textures are reduced to fit).
constexpr int32_t CAPS_SMALLTEXTURES = 0x8;
// Capability bit of a driver: the device can antialias.
constexpr int32_t CAPS_ANTIALIAS = 0x10;
// Capability bit of a driver: the device can mask colour writes (stencil
// shadow volumes draw into the stencil buffer only).
constexpr int32_t CAPS_COLOURWRITEMASK = 0x200;
// Surface flag of a display mode: the frame buffer has a stencil buffer.
constexpr int32_t SURFACE_STENCIL = 0x8;

// One device of one driver.
struct DriverDesc {
    uint8_t id[16] = {};
    std::string name; // "Null" (exact case) selects the null device
    std::string description;
    std::string libraryPath; // empty for a driver built into the program
    int32_t adapter = 0;
    int32_t capabilityFlags = 0;
    std::vector<DisplayMode> modes;
    uint8_t driverData[64] = {};
};

// The texel layout a texture describes (vx::Texture::GetPixelFormat).
struct PixelFormat {
    int32_t bitsPerPixel = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    uint8_t redShift = 0;
    uint8_t greenShift = 0;
    uint8_t blueShift = 0;
    uint8_t alphaShift = 0;
    uint8_t redLoss = 0;
    uint8_t greenLoss = 0;
    uint8_t blueLoss = 0;
    uint8_t alphaLoss = 0;
};
static_assert(sizeof(PixelFormat) == 28);

// The vertex of immediate drawing. Screen-space drawing puts z = 1.
struct ImmediateVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    uint32_t diffuse = 0;  // ARGB
    uint32_t specular = 0; // ARGB
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(ImmediateVertex) == 40);

// ---------------------------------------------------------------------------
// Shader nodes. A shader is a tree of them; an operation node has up to two
// children. Nodes come from the node boxes (NodeBox.h).

enum NodeKind : int16_t { NODE_OPERATION = 0, NODE_COLOUR = 1, NODE_TEXTURE = 2, NODE_LIGHT = 3 };

enum NodeOperation : int32_t {
    OP_SELECTA = 0, // the left input only
    OP_SELECTB = 1, // the right input only
    OP_ADD = 2,
    OP_MULT = 3,
    OP_INVERT = 4,         // left only
    OP_ALPHAREPLICATE = 5, // left only
    OP_BLEND = 6,
    OP_ALPHACOMBINE = 7,
    OP_DOT3 = 8,
    OP_LOOKUP = 9,
    OP_LOOKUPDUDV = 10,
    OP_NONE = 11,
};

enum ColourSource : int32_t { COLOUR_CONSTANT = 0, COLOUR_DIFFUSE = 1, COLOUR_SPECULAR = 2 };

// Texture-coordinate sources above 3 are generated coordinates.
enum TexCoordSource : int8_t {
    TEXCOORD_UV0 = 0,
    TEXCOORD_UV1 = 1,
    TEXCOORD_UV2 = 2,
    TEXCOORD_UV3 = 3,
    TEXCOORD_VERTEX = 4,
    TEXCOORD_NORMAL = 5,
    TEXCOORD_REFLECTEDNORMAL = 6,
};

enum AddressMode : int8_t { ADDRESS_CLAMP = 0, ADDRESS_TILE = 1, ADDRESS_MIRROR = 2 };

enum Filter : int8_t {
    FILTER_POINT = 0,
    FILTER_LINEAR = 1,
    FILTER_POINTMIPMAPPOINT = 2,
    FILTER_POINTMIPMAPLINEAR = 3,
    FILTER_LINEARMIPMAPPOINT = 4,
    FILTER_LINEARMIPMAPLINEAR = 5,
    FILTER_ANISOTROPIC = 6,
};

constexpr uint16_t kNodeIndexUnset = 0xBADD;
constexpr uint32_t kConstantColourDefault = 0xFFFF00FF;

// A light node's material; the device gives the four colours their meaning.
struct Material {
    float colour[4][4] = {};
    float power = 0.0f;
};
static_assert(sizeof(Material) == 68);

// The fields of every kind are kept side by side (not overlaid), so a node
// read with the wrong kind gives a defined value. A value-initialised node
// is all zero; NodeBox::CreateNode gives the kind's defaults.
struct ShaderNode {
    int16_t kind = 0;
    uint16_t index = 0; // kNodeIndexUnset when made; the compiler numbers nodes
    ShaderNode* parent = nullptr;

    // kind 0, operation
    int32_t operation = 0;
    ShaderNode* left = nullptr;
    ShaderNode* right = nullptr;

    // kind 1, colour
    int32_t colourSource = 0;
    uint32_t constantColour = 0; // ARGB

    // kind 2, texture
    Texture* texture = nullptr; // not owned
    int8_t texCoordSource = 0;
    int8_t addressMode = 0;
    int8_t filter = 0;
    uint8_t texMatrixFlags = 0; // low 4 bits: the matrix class, 0 identity
    float texMatrix[4][3] = {};

    // kind 3, light
    Material material;
    uint32_t lightMask = 0; // bit i enables device light i

    ShaderNode* Child(int i) const { return i == 0 ? left : right; }
    ShaderNode*& ChildRef(int i) { return i == 0 ? left : right; }
    int TexMatrixClass() const { return texMatrixFlags & 0x0F; }
};

// ---------------------------------------------------------------------------
// Lighting save record (vxSaveLighting / vxRestoreLighting): only the lights
// whose bit is set in the mask are meaningful.
struct LightingState {
    uint32_t lightMask = 0;
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    LightDesc lights[8];
};

using WindowHandle = void*;

// The record of control operation 0x10000002: one window message for the
// device. The device writes result when it handles the message.
struct WindowMessage {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint32_t first = 0;
    int32_t second = 0;
    int32_t result = 0;
};

// A grabbed frame: width x height pixels of 4 bytes (blue, green, red,
// alpha), rows from the bottom of the picture (as the image files store
// them: the screenshots and composite tiles are saved as grabbed), each
// width * 4 bytes.
struct FrameGrab {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

// Window messages the device layer looks at.
constexpr uint32_t WM_MOVE_MESSAGE = 3;
constexpr uint32_t WM_PAINT_MESSAGE = 15;

// Control operations given meaning by the device layer itself.
constexpr int32_t CONTROL_HOOK_WINDOW = 0x10000001;
constexpr int32_t CONTROL_WINDOW_MESSAGE = 0x10000002;
constexpr int32_t CONTROL_SET_LIBRARY = 0x10000003;
constexpr int32_t CONTROL_GET_LIBRARY = 0x10000004;
// Pass-through operations the program sends.
// The frame grab: Control(CONTROL_GRAB_FRAME, null) returns the address of a
// FrameGrab of the last presented frame, owned by the device and valid until
// CONTROL_RELEASE_GRAB (or the next grab), or 0 when there is no picture.
constexpr int32_t CONTROL_GRAB_FRAME = 2;
constexpr int32_t CONTROL_RELEASE_GRAB = 3;
constexpr int32_t CONTROL_FRAME_STATS = 17;
constexpr int32_t CONTROL_CRASH = 32;

} // namespace vx
