#include "Cross/FX/FXUtil.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"

#include <cstring>

namespace {

constexpr uint32_t kMissingColour = 0xFFFF00FFu;

// Pushes the warehouse frame "FX" for the life of the scope.
class FXFrame {
public:
    FXFrame() { Inv::Warehouse::Instance().PushFrame("FX"); }
    ~FXFrame() { Inv::Warehouse::Instance().PopFrame(); }
    FXFrame(const FXFrame&) = delete;
    FXFrame& operator=(const FXFrame&) = delete;
};

// The path without the extension of its last component.
std::string WithoutExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "DATA:ART/v1.2/smoke" comes back whole,
    // while "DATA:ART/smoke.tga" loses ".tga".
    const size_t separator = path.find_last_of("/\\:");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return path;
    return path.substr(0, dot);
}

std::unique_ptr<Texture> LoadAtFullDetail(const char* name)
{
    // The detail level is global to all textures, so it is put back after the load, whether or not
    // a texture came of it.
    const int32_t detail = Texture::GetDetailLevel();
    if (detail != 3) Texture::SetDetailLevel(3);
    std::unique_ptr<Texture> texture = Texture::LoadFromFile(name, false);
    if (detail != 3) Texture::SetDetailLevel(detail);
    return texture;
}

} // namespace

// ---- handles -----------------------------------------------------------------

void FXResource::Set(Inv::Resource* resource)
{
    // The new reference is taken before the old one is dropped; setting the resource already held
    // could otherwise release its last reference and leave a dead pointer.
    if (resource) resource->AddRef();
    if (m_resource) m_resource->Release();
    m_resource = resource;
}

Texture* FXResource::GetTexture() const
{
    return m_resource ? m_resource->GetDataAs<Texture>() : nullptr;
}

// ---- random ----------------------------------------------------------------------

float FXRandomUnit(FXManager& manager)
{
    return manager.GetRandom().GetUnitInclusiveFloat();
}

float FXRandomUnit()
{
    FXManager* manager = FXManager::Instance();
    return manager ? FXRandomUnit(*manager) : 0.0f;
}

// ---- textures ----------------------------------------------------------------------

bool FXResourcePath(std::string& out, const char* name)
{
    out.clear();
    if (!name) return false;
    std::string path;
    // A name with an alias is already a full path and gets no folder in front.
    if (!fs::HasAlias(name)) {
        const FXManager* manager = FXManager::Instance();
        path = manager ? manager->GetFXFolder() : "DATA:ART/FX/";
    }
    path += name;
    // A path of exactly kMaxPath characters is refused too. As out was cleared on entry, a refusal
    // leaves it empty.
    if (path.size() >= FilePath::kMaxPath) return false;
    out = std::move(path);
    return true;
}

FXResource& FXLoadTexture(const char* name, FXResource& handle)
{
    // Emptied first, so that a load that fails altogether leaves no earlier texture in the handle.
    handle.Clear();
    std::string path;
    // A null name fails here as well and goes on with the fallback.
    if (!FXResourcePath(path, name)) {
        dbWarningfAux(FXManager::kWarningCode, "FX -- Texture name too long: '%.64s...'", name ? name : "");
        path = kFXFallbackTexture;
    }
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // Pushed before the lookup and popped by its destructor, so every return below leaves the
    // frame stack as it was.
    FXFrame frame;
    if (Inv::Resource* found = warehouse.FindNamedResource(path.c_str(), TextureTypeInfo::Instance())) {
        handle.Set(found);
        return handle;
    }
    // The load and the resource's name both use the stem, so "smoke.tga" and "smoke.dds" in one
    // folder come to the same resource.
    const std::string stem = WithoutExtension(path);
    std::unique_ptr<Texture> texture = LoadAtFullDetail(stem.c_str());
    if (!texture) {
        dbWarningfAux(FXManager::kWarningCode, "FX -- Texture '%s' is missing, using default!", path.c_str());
        texture = LoadAtFullDetail(kFXFallbackTexture);
        if (!texture) {
            // Reported at start-up already (FXCheckFallbackTexture); the
            // effect draws in the warehouse's missing-texture colour.
            dbWarningfAux(FXManager::kWarningCode, "FX -- Missing bad fx texture '%s'", kFXFallbackTexture);
            texture = CreateSolidTexture(kMissingColour);
        }
        if (!texture) return handle; // no device: nothing to draw with
    }
    texture->SetName(stem.c_str());
    // A name the warehouse holds already (the stem of another spelling)
    // is taken from there rather than loaded twice.
    if (Inv::Resource* held = warehouse.FindNamedResource(stem.c_str(), TextureTypeInfo::Instance())) {
        handle.Set(held);
        return handle;
    }
    // The warehouse takes over the texture; the handle adds its own reference to what it returns.
    handle.Set(warehouse.AddResource(std::move(texture), TextureTypeInfo::Instance()));
    return handle;
}

bool FXCheckFallbackTexture()
{
    for (const char* ext : {".dds", ".jpg", ".tga", ".bmp", ".bw"}) { // what the image readers try
        const std::string path = std::string(kFXFallbackTexture) + ext;
        if (FilePath::GetFileType(path.c_str()) == FilePath::Type_File) return true;
    }
    dbWarningfAux(FXManager::kWarningCode,
                  "FX -- Missing bad fx texture '%s': missing effect textures will show in magenta",
                  kFXFallbackTexture);
    return false;
}

bool FXMakeTextureShader(const char* name, int blending, bool clamp, FXResource& texture, vx::Shader*& shader)
{
    // Cleared first, so the early returns leave null. Callers judge success by this pointer, not
    // by the answer.
    shader = nullptr;
    FXLoadTexture(name, texture);
    Texture* loaded = texture.GetTexture();
    if (!loaded) return false;
    shader = vxCreateShader();
    if (!shader) return false;
    // The shader is a small tree: the root multiplies the texture (child 0) by the interpolated
    // vertex colour (child 1), so a style tints and fades by its vertex colours alone.
    vx::ShaderNode* textureNode = shader->CreateNode(vx::NODE_TEXTURE);
    shader->SetTexture(textureNode, loaded->GetDeviceTexture());
    shader->SetAddressMode(textureNode, clamp ? vx::ADDRESS_CLAMP : vx::ADDRESS_TILE);
    shader->SetTexCoordSource(textureNode, vx::TEXCOORD_UV0);
    shader->SetFilter(textureNode, vx::FILTER_LINEAR);
    vx::ShaderNode* colourNode = shader->CreateNode(vx::NODE_COLOUR);
    shader->SetColourSource(colourNode, vx::COLOUR_DIFFUSE);
    vx::ShaderNode* operation = shader->CreateNode(vx::NODE_OPERATION);
    shader->SetOperation(operation, vx::OP_MULT);
    shader->SetChild(operation, 0, textureNode);
    shader->SetChild(operation, 1, colourNode);
    shader->SetRoot(operation);
    // With alpha blending a source alpha of 0.25 gives a quarter source and three quarters
    // background. The additive factors ignore alpha, so such an effect fades only by darkening its
    // colour. Numbers outside the enum overwrite the background, like FXBlend_None.
    switch (blending) {
    case FXBlend_Alpha: shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha); break;
    case FXBlend_Additive: shader->SetBlendFactors(vx::Blend_One, vx::Blend_One); break;
    case FXBlend_Multiply: shader->SetBlendFactors(vx::Blend_DestColour, vx::Blend_Zero); break;
    default: shader->SetBlendFactors(vx::Blend_One, vx::Blend_Zero); break;
    }
    return false;
}

// ---- models --------------------------------------------------------------------------

bool FXFindModel(FXResource& handle, const char* name)
{
    // Failure leaves the handle as it was, unlike FXGetModel, which clears it for a bad name.
    if (!name) return false;
    Inv::Resource* found = Inv::Warehouse::Instance().FindNamedResource(name, RenderModelTypeInfo::Instance());
    if (!found) return false;
    handle.Set(found);
    return true;
}

FXResource& FXGetModel(const char* name, FXResource& handle)
{
    std::string path;
    if (!FXResourcePath(path, name)) {
        handle.Clear();
        return handle;
    }
    handle.Set(Inv::Warehouse::Instance().GetResource(path.c_str(), RenderModelTypeInfo::Instance()));
    return handle;
}

bool FXLoadModel(const char* name, FXResource& handle)
{
    FXFrame frame;
    // Effect models are always in the current form, whatever the program
    // loads otherwise.
    const bool blueprintLoading = GetModelBlueprintLoading();
    // The switch is global; it must be set before the lookup and load below and restored after
    // them, with no return in between.
    SetModelBlueprintLoading(false);
    if (!FXFindModel(handle, name)) FXGetModel(name, handle);
    SetModelBlueprintLoading(blueprintLoading);
    // True whatever was found: the handle tells whether there is a model.
    return true;
}

// ---- collision surfaces ------------------------------------------------------------------

void FXCollisionSurfPlanar::SetPlane(float nx, float ny, float nz, float d)
{
    m_normal = {nx, ny, nz};
    m_d = d;
}

bool FXCollisionSurfPlanar::IsInFront(const Math::Vector3f& point) const
{
    // Points on the plane count as in front. Only the sign matters here, so the normal need not
    // have unit length.
    return m_normal.Dot(point) + m_d >= 0.0f;
}

bool FXCollisionSurfPlanar::IntersectSegment(const Math::Vector3f& start, const Math::Vector3f& end,
                                             Math::Vector3f& hit, Math::Vector3f& normal) const
{
    const Math::Vector3f dir = end - start;
    const float den = m_normal.Dot(dir);
    if (den > -1e-6f && den < 1e-6f) return false;
    // Solves n . (start + t * dir) + d = 0 for t. For the plane y = 0 and a segment from y = 3 to
    // y = -1, den is -4 and t is 0.75.
    const float t = -(m_normal.Dot(start) + m_d) / den;
    // Written as a negated range test so that a NaN t also counts as a miss.
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    hit = start + dir * t;
    // The plane's own normal is given, from whichever side the segment came.
    normal = m_normal;
    return true;
}

const FXCollisionSurf& FXDefaultCollisionSurface()
{
    static const FXCollisionSurfPlanar surface;
    return surface;
}
