/*
 * Describes to the warehouse how each kind of proxy resource is named, loaded, substituted and
 * destroyed, through one shared type object per kind. A texture request has its name turned into a
 * file name, the texture is loaded, and its device texture is handed to a new proxy before the
 * loaded wrapper goes. Image requests load a file, reorder 32-bit pixels and pass the image to a
 * virtual factory step, which is where the two image kinds differ. The remaining kinds inherit
 * defaults that load nothing and offer no substitute.
 */
#include "Cross/RenderAnim/ProxyResources.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Engine/File/FilePath.h"

namespace {

// Folds texture proxy names like every other resource name. The setter
// stores the value it is given: a switch that "sets" its opposite would turn
// name folding off when asked to turn it on, splitting "Art\Foo" from
// "art/foo" in the warehouse.
bool s_translateTextureNames = true;

std::string ProxyAliasOf(const std::string& path)
{
    // "GENERIC:ui/a" gives "GENERIC"; a path without a colon gives an empty string, which matches
    // no alias.
    const size_t colon = path.find(':');
    return colon == std::string::npos ? std::string() : path.substr(0, colon);
}

// Drops the last extension of the file part (a dot after the last
// separator, not at the start of the file name).
void ProxyRemoveExtension(std::string& path)
{
    const size_t separator = path.find_last_of("/\\:");
    const size_t fileStart = separator == std::string::npos ? 0 : separator + 1;
    // The dot is sought in the whole path, so it may lie in a directory: in "a.b/c" the dot is at
    // 1 and the file starts at 4, and nothing is cut. "ui/icon.tga" becomes "ui/icon".
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > fileStart) path.erase(dot);
}

// A proxy owning the device texture of a loaded texture; the texture itself
// is dropped without releasing what the proxy now owns.
std::unique_ptr<RenderProxyImp::TextureImp> ProxyFromTexture(std::unique_ptr<Texture> texture, const char* name)
{
    // A failed load passes through as null, so callers need no check of their own.
    if (!texture) return nullptr;
    auto proxy = std::make_unique<RenderProxyImp::TextureImp>(texture->GetDeviceTexture());
    texture->SetDeviceTexture(nullptr, false);
    texture.reset();
    proxy->SetName(name);
    return proxy;
}

} // namespace

std::string ProxyTextureFileName(const char* name, bool throughWarehouse)
{
    std::string path = name ? name : "";
    const bool newer = IsTextureFormatV3();
    // With the newer files off, a warehouse load turns both "ui/a.tga" and "generic:ui/a.tga" into
    // "DATA:ui/a". A null name counts as empty and still gets the prefix.
    if (!fs::HasAlias(path.c_str())) {
        path.insert(0, newer ? "GENERIC:" : "DATA:");
    } else if (throughWarehouse && !newer && strcasecmp(ProxyAliasOf(path).c_str(), "GENERIC") == 0) {
        // The comparison ignores case but fixes the length, so replacing that many characters
        // leaves the colon and the rest of the path untouched.
        path.replace(0, std::strlen("GENERIC"), "DATA");
    }
    if (throughWarehouse) ProxyRemoveExtension(path);
    return path;
}

void SwapProxyImageRedBlue(Image& image)
{
    if (image.GetType() != IMAGETYPE_RGBA32) return;
    uint8_t* pixels = image.GetPixelData();
    const size_t size = image.GetPixelDataSize();
    if (pixels == nullptr) return;
    // Works in place, so a second call restores the old order. The bound skips an incomplete last
    // pixel: with 10 bytes, only offsets 0 and 4 are handled.
    for (size_t i = 0; i + 3 < size; i += 4) std::swap(pixels[i], pixels[i + 2]);
}

// "Proxy: Texture"

const ProxyTextureTypeInfo& ProxyTextureTypeInfo::Instance()
{
    static const ProxyTextureTypeInfo s_instance;
    return s_instance;
}

ProxyTextureTypeInfo::~ProxyTextureTypeInfo() = default;

void ProxyTextureTypeInfo::SetTranslateNames(bool on)
{
    // Affects only later translations; names already translated are not revisited, so set it
    // before textures are requested.
    s_translateTextureNames = on;
}

bool ProxyTextureTypeInfo::GetTranslateNames()
{
    return s_translateTextureNames;
}

const char* ProxyTextureTypeInfo::GetTypeName() const
{
    return "Proxy: Texture";
}

void ProxyTextureTypeInfo::TranslateName(char* dst, const char* src) const
{
    InvUtil::TranslateResourceName(dst, src, s_translateTextureNames, s_translateTextureNames);
}

bool ProxyTextureTypeInfo::GetFlag() const
{
    return true;
}

std::unique_ptr<Inv::NamedResource> ProxyTextureTypeInfo::CreateSubstitute(const char* name) const
{
    return ProxyFromTexture(CreateSolidTexture(kSubstituteColour), name);
}

void ProxyTextureTypeInfo::Destroy(std::unique_ptr<Inv::NamedResource> object) const
{
    object.reset();
}

std::unique_ptr<Inv::NamedResource> ProxyTextureTypeInfo::LoadByName(const char* name) const
{
    const std::string path = ProxyTextureFileName(name, true);
    // The proxy carries the requested name, not the file name built from it.
    return ProxyFromTexture(Texture::LoadFromFile(path.c_str(), false), name);
}

void ProxyTextureTypeInfo::OnAdded(Inv::NamedResource&) const {}

void ProxyTextureTypeInfo::OnRemoving(Inv::NamedResource&) const {}

// The five plain types

ProxyPlainTypeInfo::~ProxyPlainTypeInfo() = default;

void ProxyPlainTypeInfo::TranslateName(char* dst, const char* src) const
{
    // Folding is fixed on here; the texture switch has no influence on these types.
    InvUtil::TranslateResourceName(dst, src, true, true);
}

bool ProxyPlainTypeInfo::GetFlag() const
{
    return false;
}

std::unique_ptr<Inv::NamedResource> ProxyPlainTypeInfo::CreateSubstitute(const char*) const
{
    return nullptr;
}

void ProxyPlainTypeInfo::Destroy(std::unique_ptr<Inv::NamedResource> object) const
{
    object.reset();
}

std::unique_ptr<Inv::NamedResource> ProxyPlainTypeInfo::LoadByName(const char*) const
{
    // Null unless a derived type overrides this, as the image types do.
    return nullptr;
}

void ProxyPlainTypeInfo::OnAdded(Inv::NamedResource&) const {}

void ProxyPlainTypeInfo::OnRemoving(Inv::NamedResource&) const {}

const ProxySampleTypeInfo& ProxySampleTypeInfo::Instance()
{
    static const ProxySampleTypeInfo s_instance;
    return s_instance;
}

const char* ProxySampleTypeInfo::GetTypeName() const
{
    return "Proxy: Sound Sample";
}

const ProxyImageTypeInfo& ProxyImageTypeInfo::Instance()
{
    static const ProxyImageTypeInfo s_instance;
    return s_instance;
}

const char* ProxyImageTypeInfo::GetTypeName() const
{
    return "Proxy: Image";
}

std::unique_ptr<Inv::NamedResource> ProxyImageTypeInfo::LoadByName(const char* name) const
{
    std::unique_ptr<Image> image = LoadImageFile(name, IMAGETYPE_ANY, 0);
    if (!image) return nullptr;
    // The swap has to come before MakeProxy, which takes ownership of the image.
    SwapProxyImageRedBlue(*image);
    // Virtual call: the Scaleform type inherits this whole load and changes only the proxy class
    // that wraps the image.
    std::unique_ptr<Inv::NamedResource> proxy = MakeProxy(std::move(image));
    proxy->SetName(name);
    return proxy;
}

std::unique_ptr<Inv::NamedResource> ProxyImageTypeInfo::MakeProxy(std::unique_ptr<Image> image) const
{
    return std::make_unique<RenderProxyImp::ImageImp>(std::move(image));
}

const ProxyGImageTypeInfo& ProxyGImageTypeInfo::Instance()
{
    // A separate object from the base class's instance, whose static Instance this one hides.
    static const ProxyGImageTypeInfo s_instance;
    return s_instance;
}

const char* ProxyGImageTypeInfo::GetTypeName() const
{
    return "Proxy: Scaleform Image";
}

std::unique_ptr<Inv::NamedResource> ProxyGImageTypeInfo::MakeProxy(std::unique_ptr<Image> image) const
{
    return std::make_unique<RenderProxyImp::ScaleformImageImp>(std::move(image));
}

const ProxyTypefaceTypeInfo& ProxyTypefaceTypeInfo::Instance()
{
    static const ProxyTypefaceTypeInfo s_instance;
    return s_instance;
}

const char* ProxyTypefaceTypeInfo::GetTypeName() const
{
    return "Proxy: Typeface";
}

const ProxyModelTypeInfo& ProxyModelTypeInfo::Instance()
{
    static const ProxyModelTypeInfo s_instance;
    return s_instance;
}

const char* ProxyModelTypeInfo::GetTypeName() const
{
    return "Proxy: Model";
}
