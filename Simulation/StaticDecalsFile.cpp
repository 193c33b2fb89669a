// The decal chunk of StaticDecals (layout in StaticDecals.h).
#include "Simulation/StaticDecals.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <set>

namespace {

constexpr uint32_t kDeclVersion = 2000;
constexpr uint32_t kSmapVersion = 2000;
constexpr uint32_t kEntyVersion = 2001;
constexpr size_t kStoredNameBuffer = 1024;
constexpr uint64_t kSmapEntryMinBytes = 8; // an empty text's length word and the id
// Six values of four bytes each: decal id, texture id, x, z, scale and angle.
constexpr uint64_t kEntyEntryBytes = 24;
// Entries older than kEntyVersion hold a scale eight times as large: a stored 4.0 becomes 0.5 on
// load.
constexpr float kOldScaleFactor = 0.125f;
constexpr uint32_t kDecalFileCode = DB_CODE("ART");

} // namespace

// Writes a DECL folder holding SMAP and then ENTY. Load depends on that order, since it must know
// which textures were refused before it meets a decal that uses one. Each chunk opened here needs
// its own PopChunk; the last one closes the folder.
void StaticDecals::Save(Chunky& chunky) const
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(Chunky::MakeID("DECL"), kDeclVersion);

    chunky.WriteDataChunk(Chunky::MakeID("SMAP"), kSmapVersion);
    int32_t used = 0;
    // The reserved texture (the terrain's own) and its decals are the
    // terrain's, not the scenario's: a reader would refuse them.
    auto stored = [this](int32_t id, const DecalTexture& texture) {
        return texture.GetUseCount() > 0 && id != m_reservedTextureId;
    };
    // The count precedes the entries in the stream, so it takes a pass of its own. Both passes
    // must use the same test, or Load would read too many or too few entries.
    for (const auto& [id, texture] : m_textures)
        if (stored(id, *texture)) ++used;
    out.Write(used);
    for (const auto& [id, texture] : m_textures) {
        if (!stored(id, *texture)) continue;
        out.WriteString(texture->GetName());
        out.Write(id);
    }
    chunky.PopChunk();

    chunky.WriteDataChunk(Chunky::MakeID("ENTY"), kEntyVersion);
    auto storedDecal = [this](const StaticDecal& decal) {
        return decal.texture == nullptr || decal.texture->GetId() != m_reservedTextureId;
    };
    int32_t decalCount = 0;
    for (const auto& [id, decal] : m_decals)
        if (storedDecal(*decal)) ++decalCount;
    out.Write(decalCount);
    for (const auto& [id, decal] : m_decals) {
        if (!storedDecal(*decal)) continue;
        out.Write(id);
        // -1 marks a decal that has no texture; storedDecal lets such decals through.
        out.Write(decal->texture ? decal->texture->GetId() : int32_t{-1});
        out.Write(decal->x);
        out.Write(decal->z);
        out.Write(decal->scale);
        out.Write(decal->angle);
    }
    chunky.PopChunk();

    chunky.PopChunk();
}

void StaticDecals::Load(Chunky& chunky)
{
    RemoveAll();
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadFolderChunk(Chunky::MakeID("DECL"), kDeclVersion);

    chunky.ReadDataChunk(Chunky::MakeID("SMAP"), kSmapVersion);
    // Ids that are reserved or failed to register. Decals naming one of them are dropped further
    // down.
    std::set<int32_t> refused;
    const uint32_t textures = Chunky::ReadCount(in, kSmapEntryMinBytes, "bad decal texture count");
    for (uint32_t i = 0; i < textures; ++i) {
        char name[kStoredNameBuffer];
        in.ReadString(name, sizeof(name));
        const int32_t id = in.ReadInt32();
        if (id == m_reservedTextureId) {
            dbWarningf(kDecalFileCode, "DECAL -- Texture id %d of '%s' is reserved, ignored.", id, name);
            refused.insert(id);
            continue;
        }
        if (!RegisterTexture(id, name)) refused.insert(id);
    }
    chunky.PopChunk();

    const uint32_t version = chunky.ReadDataChunk(Chunky::MakeID("ENTY"), kEntyVersion).GetVersion();
    const uint32_t decals = Chunky::ReadCount(in, kEntyEntryBytes, "bad decal count");
    for (uint32_t i = 0; i < decals; ++i) {
        const int32_t decalId = in.ReadInt32();
        const int32_t textureId = in.ReadInt32();
        const float x = in.ReadFloat();
        const float z = in.ReadFloat();
        float scale = in.ReadFloat();
        const float angle = in.ReadFloat();
        if (version < kEntyVersion) scale *= kOldScaleFactor;
        // The skip comes after all six fields have been read, so the stream already stands at the
        // next entry.
        if (textureId == m_reservedTextureId || refused.count(textureId) != 0) continue;
        CreateStoredDecal(textureId, decalId, x, z, scale, angle);
    }
    chunky.PopChunk();

    chunky.PopChunk();
    // Runs last, when both the textures and the decals that use them are known.
    ReloadUsedTextures();
}
