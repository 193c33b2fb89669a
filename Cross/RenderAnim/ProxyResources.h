#pragma once
// The warehouse types of the widget library's proxy resources (the proxy
// classes are RenderProxyImp's and SoundProxyImp's nested classes):
//
//   ProxyTextureTypeInfo   "Proxy: Texture"          loads textures; a name
//                          that fails gets a 1 x 1 magenta proxy
//   ProxySampleTypeInfo    "Proxy: Sound Sample"     added by the sound proxy
//   ProxyImageTypeInfo     "Proxy: Image"            loads images
//   ProxyGImageTypeInfo    "Proxy: Scaleform Image"  loads images with their
//                          Flash-kit form
//   ProxyTypefaceTypeInfo  "Proxy: Typeface"         added by the render proxy
//   ProxyModelTypeInfo     "Proxy: Model"            added by the render proxy
//
// Names are translated with InvUtil::TranslateResourceName(dst, src, true,
// true), except that "Proxy: Texture" uses its switch for both flags. Only
// "Proxy: Texture" reports its flag. Main thread only.
#include <memory>
#include <string>

#include "Engine/Util/Inventory.h"

class Image;

class ProxyTextureTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const ProxyTextureTypeInfo& Instance();

    static constexpr uint32_t kSubstituteColour = 0xFFFF00FFu;

    // Whether texture proxy names are folded to lower case with forward
    // slashes in the warehouse; on at start.
    static void SetTranslateNames(bool on);
    static bool GetTranslateNames();

    const char* GetTypeName() const override;
    void TranslateName(char* dst, const char* src) const override;
    bool GetFlag() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    void Destroy(std::unique_ptr<Inv::NamedResource> object) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    void OnAdded(Inv::NamedResource& object) const override;
    void OnRemoving(Inv::NamedResource& object) const override;
    ~ProxyTextureTypeInfo() override;
};

// The five other types: default translation, no flag, no substitute.
class ProxyPlainTypeInfo : public Inv::ResourceTypeInfo {
public:
    void TranslateName(char* dst, const char* src) const override;
    bool GetFlag() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    void Destroy(std::unique_ptr<Inv::NamedResource> object) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    void OnAdded(Inv::NamedResource& object) const override;
    void OnRemoving(Inv::NamedResource& object) const override;
    ~ProxyPlainTypeInfo() override;
};

class ProxySampleTypeInfo final : public ProxyPlainTypeInfo {
public:
    static const ProxySampleTypeInfo& Instance();
    const char* GetTypeName() const override;
};

// Loads the image file of the name (keeping the file's pixel type; 32-bit
// pixels stored B, G, R, A become R, G, B, A) into a RenderProxyImp::ImageImp.
class ProxyImageTypeInfo : public ProxyPlainTypeInfo {
public:
    static const ProxyImageTypeInfo& Instance();
    const char* GetTypeName() const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;

protected:
    virtual std::unique_ptr<Inv::NamedResource> MakeProxy(std::unique_ptr<Image> image) const;
};

// As "Proxy: Image", into a RenderProxyImp::ScaleformImageImp.
class ProxyGImageTypeInfo final : public ProxyImageTypeInfo {
public:
    static const ProxyGImageTypeInfo& Instance();
    const char* GetTypeName() const override;

protected:
    std::unique_ptr<Inv::NamedResource> MakeProxy(std::unique_ptr<Image> image) const override;
};

class ProxyTypefaceTypeInfo final : public ProxyPlainTypeInfo {
public:
    static const ProxyTypefaceTypeInfo& Instance();
    const char* GetTypeName() const override;
};

class ProxyModelTypeInfo final : public ProxyPlainTypeInfo {
public:
    static const ProxyModelTypeInfo& Instance();
    const char* GetTypeName() const override;
};

// The file name a texture proxy loads. `throughWarehouse` false is the
// render proxy's own load: a name without an alias gets "GENERIC:" while the
// newer texture files are on, else "DATA:". `throughWarehouse` true is the
// warehouse's load, which in addition turns an alias "GENERIC" (any case)
// into "DATA" while the newer files are off, and drops the extension.
std::string ProxyTextureFileName(const char* name, bool throughWarehouse);

// Swaps the first and third byte of every pixel of a 32-bit image's top
// level (B, G, R, A <-> R, G, B, A); other image types are left alone.
void SwapProxyImageRedBlue(Image& image);
