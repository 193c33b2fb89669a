#include "Simulation/StaticDecals.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Simulation/tests/DecalTestData.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/CullGrid.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainCullGridLink.h"
#include "Simulation/TerrainDecalMesh.h"
#include "Simulation/TerrainEditor.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Vector2f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every plane faces up from far below: nothing is rejected.
Frustum SeesAll()
{
    Frustum f;
    for (int i = 0; i < 5; ++i) f.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    return f;
}

// The recording device, a cull grid in the terrain's link, "DATA:" with an
// 8 x 4 decal and the fallback, and a terrain of unit cells (patches of 2)
// whose height is half the vertex column: a slope along x.
class StaticDecalsTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(8, 4, 0x80));
        m_folder.WriteBytes("art/decals/ash.tga", decaltest::TgaBytes(2, 2, 0x80));
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        TerrainCullGridLink::Set(&m_grid);
    }
    void TearDown() override
    {
        m_decals.reset();
        m_terrain.reset();
        TerrainCullGridLink::Set(nullptr);
        rendertest::RenderDeviceTest::TearDown();
    }

    void MakeTerrain(int32_t gridSize)
    {
        m_terrain = std::make_unique<Terrain>();
        m_terrain->SetPatchSize(2);
        m_terrain->SetCellSize(1.0f);
        m_terrain->SetGridSize(gridSize, gridSize);
        m_terrain->CreateGrid();
        Slope(0.5f);
        m_decals = std::make_unique<StaticDecals>(*m_terrain);
    }
    void Slope(float perColumn)
    {
        for (uint32_t r = 0; r < m_terrain->GetArrayHeight(); ++r)
            for (uint32_t c = 0; c < m_terrain->GetArrayWidth(); ++c) m_terrain->SetHeightAt(c, r, perColumn * c);
    }

    decaltest::DataFolder m_folder{"staticdecals"};
    CullGrid m_grid;
    std::unique_ptr<Terrain> m_terrain;
    std::unique_ptr<StaticDecals> m_decals;
};

TEST_F(StaticDecalsTest, DrapesOverASlopedTerrainAndRefitsInPlace)
{
    MakeTerrain(9); // 8 x 8 cells, x and z from -4 to 4
    const int32_t scorch = m_decals->AddTexture("Scorch.tga");
    EXPECT_EQ(scorch, 1);
    EXPECT_EQ(m_decals->AddTexture("DATA:art/decals/scorch"), scorch);
    // 8 x 4 texels at 0.25 m: a 2 x 1 m rectangle centred on (0.5, 0.5).
    StaticDecal* decal = m_decals->CreateStoredDecal(scorch, 10, 0.5f, 0.5f, 0.25f, 0.0f);
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(m_decals->GetDecalTexture(scorch)->GetUseCount(), 1);
    EXPECT_FALSE(decal->mesh);
    m_decals->RefitAll();
    ASSERT_TRUE(decal->mesh);
    EXPECT_FALSE(decal->dirty);
    EXPECT_TRUE(decal->filed);

    // Box x -0.5..1.5, z 0..1: vertex columns 3..5 with one more, rows 4..5.
    TerrainDecalMesh& mesh = *decal->mesh;
    EXPECT_EQ(mesh.GetCellsX(), 3);
    EXPECT_EQ(mesh.GetCellsZ(), 2);
    ASSERT_EQ(mesh.GetVertexCount(), 4u * 3u);
    EXPECT_EQ(mesh.GetIndexCount(), 3u * 2u * 6u);
    ASSERT_TRUE(mesh.LockVertices());
    for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i) {
        SCOPED_TRACE(i);
        const TerrainVertex v = mesh.GetVertex(i);
        EXPECT_FLOAT_EQ(v.position.x, float(int(i % 4) - 1));
        EXPECT_FLOAT_EQ(v.position.z, float(int(i / 4)));
        EXPECT_FLOAT_EQ(v.position.y, 0.5f * (v.position.x + 4.0f)); // the slope
        EXPECT_FLOAT_EQ(v.uv0.x, (v.position.x - 0.5f) / 2.0f + 0.5f);
        EXPECT_FLOAT_EQ(v.uv0.y, (v.position.z - 0.5f) / 1.0f + 0.5f);
    }
    mesh.UnlockVertices();

    // A terrain edit: the unchanged decal keeps its mesh, its heights move.
    Slope(1.0f);
    m_decals->RefitAll();
    ASSERT_EQ(decal->mesh.get(), &mesh);
    ASSERT_TRUE(mesh.LockVertices());
    const TerrainVertex first = mesh.GetVertex(0);
    EXPECT_FLOAT_EQ(first.position.y, 3.0f);
    mesh.UnlockVertices();

    // A diagonal move marks it dirty and rebuilds it.
    decal->SetPosition(1.5f, -0.5f);
    EXPECT_TRUE(decal->dirty);
    m_decals->RefitAll();
    EXPECT_FALSE(decal->dirty);
    EXPECT_TRUE(decal->mesh);

    m_decals->RemoveDecal(10);
    EXPECT_EQ(m_decals->GetDecalTexture(scorch)->GetUseCount(), 0);
    EXPECT_EQ(m_decals->FindDecal(10), nullptr);
}

TEST_F(StaticDecalsTest, GeometryStaysWithinTheVertexLimit)
{
    MakeTerrain(161); // x and z from -80 to 80
    db::CaptureSink capture;
    struct Case {
        const char* name;
        float width;
        float height;
        bool built;
    };
    // A box from -63 to 63 covers vertices 17..143: 126 cells, 128 vertices.
    const Case cases[] = {
        {"128 x 128 vertices", 126.0f, 126.0f, true},
        {"129 x 128 vertices", 127.0f, 126.0f, false},
        {"zero width", 0.0f, 4.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.Clear();
        std::unique_ptr<TerrainDecalMesh> mesh =
            m_decals->BuildGeometry(0.0f, 0.0f, Math::Vector2f{c.width, 0.0f}, Math::Vector2f{0.0f, c.height});
        EXPECT_EQ(mesh != nullptr, c.built);
        if (mesh) {
            EXPECT_EQ(mesh->GetVertexCount(), uint32_t(StaticDecals::kMaxDecalVertices));
        }
        const bool traced = capture.Contains("DECAL -- Attempted to create decal too large to handle (129x128) at "
                                             "(x:0.00, z:0.00). Reduce the scale.");
        EXPECT_EQ(traced, std::string(c.name) == "129 x 128 vertices");
    }

    // Off the terrain: clamped onto the edge cells.
    std::unique_ptr<TerrainDecalMesh> outside =
        m_decals->BuildGeometry(500.0f, 500.0f, Math::Vector2f{2.0f, 0.0f}, Math::Vector2f{0.0f, 2.0f});
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetCellsX(), 1);
    EXPECT_EQ(outside->GetCellsZ(), 1);
}

TEST_F(StaticDecalsTest, RepeatedIdsAndReregisteredTexturesReleaseWhatTheyReplace)
{
    MakeTerrain(9);
    m_decals->RegisterTexture(3, "scorch");
    m_decals->RegisterTexture(5, "ash");
    ASSERT_NE(m_decals->CreateStoredDecal(3, 1, 0.0f, 0.0f, 0.25f, 0.0f), nullptr);
    EXPECT_EQ(m_decals->CreateStoredDecal(5, 1, 1.0f, 1.0f, 0.25f, 0.0f), nullptr); // repeated id
    EXPECT_EQ(m_decals->CreateStoredDecal(9, 2, 1.0f, 1.0f, 0.25f, 0.0f), nullptr); // unknown texture
    EXPECT_EQ(m_decals->GetDecalTexture(3)->GetUseCount(), 1);
    EXPECT_EQ(m_decals->GetDecalTexture(5)->GetUseCount(), 0);
    EXPECT_EQ(m_decals->MaxTextureId(), 5);

    // Registered again: the decal follows the id onto the new record.
    m_decals->RegisterTexture(3, "ash");
    DecalTexture* replaced = m_decals->GetDecalTexture(3);
    EXPECT_EQ(replaced->GetName(), "art/decals/ash");
    EXPECT_EQ(replaced->GetUseCount(), 1);
    EXPECT_EQ(m_decals->FindDecal(1)->texture, replaced);
    m_decals->ReloadUsedTextures();
    EXPECT_NE(m_decals->GetTexture(3), nullptr);
    EXPECT_EQ(m_decals->GetTexture(5), nullptr); // unused: never loaded
    m_decals->RefitAll();
    EXPECT_TRUE(m_decals->FindDecal(1)->mesh);
}

// Through the grid's own view the decals come from its exact answer; through
// another view (a bake) from its cells and a test of each decal's box: the
// same decals either way where both views agree.
TEST_F(StaticDecalsTest, CollectsTheDecalsInViewThroughTheGridsViewOrAnother)
{
    MakeTerrain(9);
    const int32_t scorch = m_decals->AddTexture("scorch");
    m_decals->CreateStoredDecal(scorch, 1, 0.0f, 0.0f, 0.25f, 0.0f);
    m_decals->CreateStoredDecal(scorch, 2, 2.0f, 2.0f, 0.5f, 0.0f);
    m_decals->RefitAll();
    // Sees x and z from 1.5 to 4 only: decal 2, not decal 1.
    Frustum near2 = SeesAll();
    near2.planes[0] = {{1.0f, 0.0f, 0.0f}, -1.5f};
    near2.planes[1] = {{-1.0f, 0.0f, 0.0f}, 4.0f};
    near2.planes[2] = {{0.0f, 0.0f, 1.0f}, -1.5f};
    near2.planes[3] = {{0.0f, 0.0f, -1.0f}, 4.0f};
    const auto collected = [&](const Frustum& view) {
        m_decals->CollectVisible(CameraDesc{}, view, 0.0f);
        std::vector<int32_t> ids;
        for (const StaticDecal* decal : m_decals->GetDecalTexture(scorch)->VisibleDecals()) ids.push_back(decal->id);
        return ids;
    };
    m_grid.QueryFrustum(SeesAll());
    EXPECT_EQ(collected(SeesAll()).size(), 2u);
    EXPECT_EQ(collected(near2), (std::vector<int32_t>{2}));
    m_grid.QueryFrustum(near2);
    EXPECT_EQ(collected(near2), (std::vector<int32_t>{2}));
}

TEST_F(StaticDecalsTest, CollectsVisibleDecalsWithDistanceFadeAndDrawsByName)
{
    MakeTerrain(9);
    const int32_t scorch = m_decals->AddTexture("scorch");
    const int32_t ash = m_decals->AddTexture("ash"); // later id, earlier name
    m_decals->CreateStoredDecal(scorch, 1, 0.0f, 0.0f, 0.25f, 0.0f);
    m_decals->CreateStoredDecal(ash, 2, 2.0f, 2.0f, 0.5f, 0.0f);
    m_decals->RefitAll();
    m_decals->SetDistanceFade(true);
    const Frustum all = SeesAll();
    m_grid.QueryFrustum(all);

    struct Case {
        float eyeY;
        bool drawn;
        int alpha;
    };
    // Decal 1 lies at the origin; the camera straight above counts its height.
    const Case cases[] = {{80.0f, true, 255}, {115.0f, true, 127}, {151.0f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeY);
        CameraDesc camera;
        camera.eye = {0.0f, c.eyeY, 0.0f};
        m_decals->CollectVisible(camera, all, 0.0f);
        const std::vector<StaticDecal*>& visible = m_decals->GetDecalTexture(scorch)->VisibleDecals();
        ASSERT_EQ(visible.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(visible[0]->mesh->GetAlpha(), c.alpha);
        }
    }

    m_decals->SetDistanceFade(false);
    CameraDesc camera;
    m_decals->CollectVisible(camera, all, 0.0f);
    rendertest::Draws().clear();
    ASSERT_TRUE(vxBeginScene());
    vxSetDepthWrite(true);
    m_decals->Draw(camera, all);
    const bool depthWrite = vxGetDepthWrite();
    vxEndScene();
    ASSERT_EQ(rendertest::Draws().size(), 2u);
    EXPECT_EQ(rendertest::Draws()[0].shader, m_decals->GetDecalTexture(ash)->GetShader());
    EXPECT_EQ(rendertest::Draws()[1].shader, m_decals->GetDecalTexture(scorch)->GetShader());
    EXPECT_TRUE(depthWrite); // put back after the decals drew without it

    // Scale 0: never meshed, never drawn.
    StaticDecal* flat = m_decals->CreateStoredDecal(scorch, 3, 0.0f, 0.0f, 0.0f, 0.0f);
    m_decals->RefitAll();
    EXPECT_FALSE(flat->mesh);
    EXPECT_FALSE(flat->filed);
}

// --- Decal chunk ---------------------------------------------------------------

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
void PutHeader(std::vector<uint8_t>& out, const char* kind, const char* id, uint32_t version, uint32_t size)
{
    PutU32(out, Chunky::MakeID(kind));
    PutU32(out, Chunky::MakeID(id));
    PutU32(out, version);
    PutU32(out, size);
    PutU32(out, 0); // no name
}

struct StoredDecal {
    int32_t id;
    int32_t texture;
    float x, z, scale, angle;
};

// A DECL folder by hand: one SMAP entry per name/id pair, ENTY of `version`.
std::vector<uint8_t> DeclBytes(const std::vector<std::pair<std::string, int32_t>>& table,
                               const std::vector<StoredDecal>& decals, uint32_t entyVersion)
{
    std::vector<uint8_t> smap;
    PutU32(smap, uint32_t(table.size()));
    for (const auto& [name, id] : table) {
        PutU32(smap, uint32_t(name.size()));
        smap.insert(smap.end(), name.begin(), name.end());
        PutU32(smap, uint32_t(id));
    }
    std::vector<uint8_t> enty;
    PutU32(enty, uint32_t(decals.size()));
    for (const StoredDecal& d : decals) {
        PutU32(enty, uint32_t(d.id));
        PutU32(enty, uint32_t(d.texture));
        PutF32(enty, d.x);
        PutF32(enty, d.z);
        PutF32(enty, d.scale);
        PutF32(enty, d.angle);
    }
    std::vector<uint8_t> out;
    PutHeader(out, "FOLD", "DECL", 2000, uint32_t(smap.size() + enty.size() + 40));
    PutHeader(out, "DATA", "SMAP", 2000, uint32_t(smap.size()));
    out.insert(out.end(), smap.begin(), smap.end());
    PutHeader(out, "DATA", "ENTY", entyVersion, uint32_t(enty.size()));
    out.insert(out.end(), enty.begin(), enty.end());
    return out;
}

std::vector<uint8_t> SaveBytes(const StaticDecals& decals)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    decals.Save(chunky);
    return {stream.GetData(), stream.GetData() + stream.GetSize()};
}

void LoadBytes(StaticDecals& decals, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    decals.Load(chunky);
    EXPECT_EQ(stream.GetPosition(), bytes.size()); // after the folder
}

TEST_F(StaticDecalsTest, ChunkWritesUsedTexturesAndEveryDecalInIdOrder)
{
    MakeTerrain(9);
    EXPECT_EQ(SaveBytes(*m_decals), DeclBytes({}, {}, 2001));
    const int32_t scorch = m_decals->AddTexture("scorch");
    m_decals->AddTexture("unused_add");
    const int32_t ash = m_decals->AddTexture("ash");
    EXPECT_EQ(SaveBytes(*m_decals), DeclBytes({}, {}, 2001)); // nothing used yet
    m_decals->CreateStoredDecal(ash, 9, -1.5f, 2.0f, 0.5f, 0.25f);
    m_decals->CreateStoredDecal(scorch, 4, 1.0f, -3.0f, 2.0f, 1.5f);
    const std::vector<uint8_t> bytes = SaveBytes(*m_decals);
    EXPECT_EQ(bytes, DeclBytes({{"art/decals/scorch", 1}, {"art/decals/ash", 3}},
                               {{4, scorch, 1.0f, -3.0f, 2.0f, 1.5f}, {9, ash, -1.5f, 2.0f, 0.5f, 0.25f}}, 2001));

    // Read back into a set that knows other textures under those ids: the
    // file's names win and the ids keep their meaning.
    StaticDecals other(*m_terrain);
    other.AddTexture("ash");    // id 1 here
    other.AddTexture("scorch"); // id 2
    LoadBytes(other, bytes);
    EXPECT_EQ(other.GetDecalTexture(1)->GetName(), "art/decals/scorch");
    EXPECT_EQ(other.GetDecalTexture(3)->GetName(), "art/decals/ash");
    ASSERT_EQ(other.Decals().size(), 2u);
    const StaticDecal* d = other.FindDecal(9);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->texture->GetId(), 3);
    EXPECT_FLOAT_EQ(d->x, -1.5f);
    EXPECT_FLOAT_EQ(d->z, 2.0f);
    EXPECT_FLOAT_EQ(d->scale, 0.5f);
    EXPECT_FLOAT_EQ(d->angle, 0.25f);
    EXPECT_NE(d->texture->GetTexture(), nullptr); // used textures loaded
    EXPECT_EQ(SaveBytes(other), bytes);
}

TEST_F(StaticDecalsTest, ChunkReadsOldScalesAndRefusesWhatItCannotHold)
{
    MakeTerrain(9);
    const int32_t light = m_decals->AddTexture("light_decal.tga");
    m_decals->SetReservedTextureId(light);
    db::CaptureSink capture;

    // Before version 2001 the stored scale is eight times the scale.
    LoadBytes(*m_decals, DeclBytes({{"art/decals/scorch", 2}}, {{1, 2, 0.0f, 0.0f, 8.0f, 0.0f}}, 2000));
    ASSERT_NE(m_decals->FindDecal(1), nullptr);
    EXPECT_FLOAT_EQ(m_decals->FindDecal(1)->scale, 1.0f);

    // The light decal's id is refused with the decals that use it; an
    // unknown texture id is dropped; a repeated decal id keeps the first.
    LoadBytes(*m_decals,
              DeclBytes({{"art/decals/scorch", light}, {"art/decals/ash", 2}},
                        {{1, light, 0, 0, 1, 0}, {2, 2, 0, 0, 1, 0}, {3, 7, 0, 0, 1, 0}, {2, 2, 5, 5, 1, 0}}, 2001));
    EXPECT_TRUE(capture.Contains("DECAL -- Texture id 1 of 'art/decals/scorch' is reserved, ignored."));
    EXPECT_EQ(m_decals->GetDecalTexture(light)->GetName(), "art/decals/light_decal");
    EXPECT_EQ(m_decals->FindDecal(1), nullptr);
    ASSERT_NE(m_decals->FindDecal(2), nullptr);
    EXPECT_FLOAT_EQ(m_decals->FindDecal(2)->x, 0.0f);
    EXPECT_EQ(m_decals->Decals().size(), 1u);
    EXPECT_EQ(m_decals->GetDecalTexture(2)->GetUseCount(), 1);

    // The terrain's own texture and its decals are never written.
    m_decals->CreateStoredDecal(light, 8, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(SaveBytes(*m_decals), DeclBytes({{"art/decals/ash", 2}}, {{2, 2, 0, 0, 1, 0}}, 2001));

    // Counts the chunk cannot hold are refused before anything is made.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeTable = DeclBytes({}, {}, 2001);
    hugeTable[40] = 0xFF, hugeTable[41] = 0xFF, hugeTable[42] = 0xFF, hugeTable[43] = 0x7F;
    std::vector<uint8_t> negativeList = DeclBytes({}, {}, 2001);
    negativeList[44 + 20] = 0xFF, negativeList[44 + 21] = 0xFF, negativeList[44 + 22] = 0xFF,
                      negativeList[44 + 23] = 0xFF;
    std::vector<uint8_t> newer = DeclBytes({}, {}, 2002);
    std::vector<uint8_t> cut = DeclBytes({{"art/decals/ash", 2}}, {{1, 2, 0, 0, 1, 0}}, 2001);
    cut.resize(cut.size() - 4);
    const Case cases[] = {
        {"texture count past the chunk", hugeTable},
        {"negative decal count", negativeList},
        {"newer list", newer},
        {"cut short", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream(c.bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        EXPECT_ANY_THROW(m_decals->Load(chunky));
    }
}

} // namespace

namespace {

// Headless: a map with decals loads and refits without loading textures.
TEST(StaticDecalsHeadless, LoadsWithoutTextures)
{
    Terrain terrain;
    terrain.SetPatchSize(2);
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(9, 9);
    terrain.CreateGrid();
    StaticDecals& decals = terrain.GetStaticDecals();
    // The terrain's light decal holds the first id.
    ASSERT_EQ(terrain.GetLightDecalId(), 1);
    EXPECT_EQ(decals.FindTexture("art/decals/light_decal"), 1);
    EXPECT_EQ(decals.AddTexture("scorch"), 2);
    EXPECT_EQ(decals.GetTexture(2), nullptr);
    LoadBytes(decals, DeclBytes({{"art/decals/ash", 3}}, {{1, 3, 0, 0, 1, 0}}, 2001));
    decals.RefitAll();
    ASSERT_NE(decals.FindDecal(1), nullptr);
    EXPECT_FALSE(decals.FindDecal(1)->mesh);
    // A file that claims the light decal's id loses that entry and its
    // decals; the light decal stays.
    LoadBytes(decals, DeclBytes({{"art/decals/ash", 1}}, {{4, 1, 0, 0, 1, 0}}, 2001));
    EXPECT_EQ(decals.FindDecal(4), nullptr);
    EXPECT_EQ(decals.FindTexture("art/decals/light_decal"), 1);
}

} // namespace

namespace {

// The terrain chunk carries the render terrain's decals.
TEST(StaticDecalsHeadless, TravelInTheTerrainChunk)
{
    RamStream stream;
    {
        Terrain terrain;
        TerrainEditorImp editor(terrain);
        editor.SetGridSize(17, 17);
        editor.BuildTerrain();
        StaticDecals& decals = terrain.GetStaticDecals();
        const int32_t id = decals.AddTexture("scorch");
        ASSERT_NE(decals.CreateStoredDecal(id, 5, 2.0f, -1.0f, 0.5f, 0.75f), nullptr);
        ByteStreamAdapter adapter(stream);
        Chunky writer(adapter);
        editor.Save(writer);
    }
    stream.Seek(0);
    Terrain terrain;
    TerrainEditorImp editor(terrain);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    editor.Load(reader);
    editor.BuildTerrain();
    const StaticDecal* decal = terrain.GetStaticDecals().FindDecal(5);
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->texture->GetName(), "art/decals/scorch");
    EXPECT_FLOAT_EQ(decal->angle, 0.75f);
    EXPECT_FALSE(decal->dirty); // refitted when the terrain was built (no mesh headless)
}

} // namespace
