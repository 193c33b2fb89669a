#pragma once
// What the effect styles share: the random draw, effect textures with their
// fallback, effect meshes, the one effect shader, and the collision surface
// falling particles meet.
//
// Resources are the warehouse's (Inv::Warehouse), held through add-referenced
// FXResource handles, and everything is loaded inside the warehouse frame
// "FX". Names without an alias are taken from the effect folder
// (FXManager::GetFXFolder); a missing texture is replaced by the fallback
// "Data:Art/FX/BadTextureFx" with a warning. When even the fallback is
// missing a solid magenta texture stands in, with an error line: the game
// goes on, and the start-up check (FXCheckFallbackTexture, called by the
// "FX" start-up step) has told about it long before. Main thread only.
#include "Cross/FX/FXManager.h"
#include "math/Vector3f.h"

class Texture;
namespace Inv {
class Resource;
}
namespace vx {
class Shader;
}

constexpr const char* kFXFallbackTexture = "Data:Art/FX/BadTextureFx";

// One add-referenced warehouse resource; released when replaced or
// destroyed.
class FXResource {
public:
    FXResource() = default;
    ~FXResource() { Clear(); }
    FXResource(const FXResource&) = delete;
    FXResource& operator=(const FXResource&) = delete;

    // Holds resource (add-referenced), releasing the previous one.
    void Set(Inv::Resource* resource);
    void Clear() { Set(nullptr); }
    Inv::Resource* Get() const { return m_resource; }
    explicit operator bool() const { return m_resource != nullptr; }
    // The held texture; null when empty.
    Texture* GetTexture() const;

private:
    Inv::Resource* m_resource = nullptr;
};

// A value in [0, 1] from the manager's generator; 0 without a manager.
float FXRandomUnit();
float FXRandomUnit(FXManager& manager);

// The name as an effect resource path: as it is when it carries an alias,
// else the effect folder followed by it. False when it would not fit a path
// buffer.
bool FXResourcePath(std::string& out, const char* name);

// The effect texture of the name into handle (see the header comment);
// answers the handle.
FXResource& FXLoadTexture(const char* name, FXResource& handle);
// Whether the fallback texture is there; a clear error line when not.
bool FXCheckFallbackTexture();

// Blending: 0 none (one, zero), 1 alpha (source alpha, one minus source
// alpha), 2 additive (one, one), 3 multiply (destination colour, zero).
enum FXBlend : int { FXBlend_None = 0, FXBlend_Alpha = 1, FXBlend_Additive = 2, FXBlend_Multiply = 3 };
// Loads the texture into texture and builds the effect shader for it (the
// texture modulated by the vertex colour, clamped or repeating) into
// shader; no shader without a texture or a device. Always false (callers do
// not use the answer).
bool FXMakeTextureShader(const char* name, int blending, bool clamp, FXResource& texture, vx::Shader*& shader);

// Render models: found among those loaded, else loaded by path.
bool FXFindModel(FXResource& handle, const char* name);
FXResource& FXGetModel(const char* name, FXResource& handle);
bool FXLoadModel(const char* name, FXResource& handle);

// ---- collision surfaces ----------------------------------------------------

class FXCollisionSurf {
public:
    virtual ~FXCollisionSurf() = default;
    virtual bool IsInFront(const Math::Vector3f& point) const = 0;
    // The first hit of the segment start..end; false when it does not meet
    // the surface.
    virtual bool IntersectSegment(const Math::Vector3f& start, const Math::Vector3f& end, Math::Vector3f& hit,
                                  Math::Vector3f& normal) const = 0;
};

// The plane n . p + d = 0; the horizontal plane y = 0 when constructed.
class FXCollisionSurfPlanar final : public FXCollisionSurf {
public:
    void SetPlane(float nx, float ny, float nz, float d);
    bool IsInFront(const Math::Vector3f& point) const override;
    // False for a segment parallel to the plane (|n . dir| < 1e-6) or one
    // whose crossing lies outside it.
    bool IntersectSegment(const Math::Vector3f& start, const Math::Vector3f& end, Math::Vector3f& hit,
                          Math::Vector3f& normal) const override;

private:
    Math::Vector3f m_normal{0.0f, 1.0f, 0.0f};
    float m_d = 0.0f;
};

// The surface every Newton-family particle dynamics collides with: the
// plane y = 0 (nothing moves it), for the program's life.
const FXCollisionSurf& FXDefaultCollisionSurface();
