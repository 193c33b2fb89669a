// Writes the sample scenario files of the default mod: full scenarios (a
// header, players, entities, squads and markers) that the game loads.
// Usage:
//   MakeSampleScenarios <data folder>     (e.g. Data/Zubr/Data)
// writes <data folder>/Scenarios/SP/*.sgb and <data folder>/Scenarios/MP/*.sgb,
// each with its ground's pictures beside it (<name>.tga, <name>_mm.tga and
// <name>_icon.tga: the terrain image, the minimap and the map list's icon).
// Each map has a border of land past its edges (half the map's width on
// every side: the world the game draws beyond the playable map), a lake in
// its four corners, a pair of trees (entities of
// nobody's, each at a marker "tree_N") between neighbouring starts, the
// water set "GenericWaves"
// and the sky "zubr_sky" (both made by MakeSampleModels). The null device
// is open while it runs, so each map has a render terrain, which keeps the
// map's static decals (their textures are read from <data folder>/Art/Decals,
// written by MakeSampleEffects). It also writes the pictures the mission
// scripts name: <data folder>/Art/UI/Icons/ping_objective.tga (the
// minimap's ping) and portrait_elder.tga (a speaker's portrait), and the
// army painter's preset badges and banners (<data folder>/Art/Badges and
// Art/Banners), and the sample campaign's army pictures and screen
// backgrounds (at the root of <data folder>).
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletPath.h"
#include "Simulation/NISletPathAnim.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/SimFactories.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"
#include "math/Matrix43f.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SampleScenario {
    const char* folder; // "SP" or "MP"
    const char* baseName;
    uint32_t maxPlayers;
    int32_t gridSize; // vertices of the flat terrain along x and z, kCellSize apart
    int32_t type;
    const char16_t* name;
    const char16_t* description;
    // The players after the first hold a camp: a scout alone, without a
    // totem or warriors (the campaign's raids are fought on it).
    bool rivalCamp = false;
};

// World units between terrain vertices: coarse, so the files stay small.
constexpr float kCellSize = 4.0f;
// Sides of the ground's pictures: the terrain image (the terrain scales it
// to its texture size), the minimap and the map list's icon.
constexpr uint32_t kGroundImageSide = 512; // the whole grid, border included
constexpr uint32_t kMinimapSide = 256;
constexpr uint32_t kIconSide = 128;

const SampleScenario kScenarios[] = {
    {"SP", "zubr_first_steps", 2, 33, ScenarioInfo::Type_SinglePlayer, u"First Steps",
     u"The herd crosses the river for the first time."},
    {"SP", "zubr_far_bank", 2, 33, ScenarioInfo::Type_SinglePlayer, u"The Far Bank",
     u"The herd holds the far bank against the rival herd."},
    {"MP", "zubr_crossing", 2, 65, ScenarioInfo::Type_Multiplayer, u"Crossing", u"Two banks, one ford."},
    {"MP", "zubr_four_rivers", 4, 97, ScenarioInfo::Type_Multiplayer, u"Four Rivers",
     u"Four armies, four rivers, one meadow in the middle."},
    // Last: the maps before keep the entity ids they were written with.
    {"SP", "zubr_border_camp", 2, 33, ScenarioInfo::Type_SinglePlayer, u"The Border Camp",
     u"The rival's scouts keep a camp on the plain's edge.", true},
};

// The mod's description of a scenario saved by this tool.
class SampleRules : public WorldRules {
public:
    explicit SampleRules(const SampleScenario& sample) : m_sample(sample) {}
    const char* GetModName() const override { return "zubr"; }
    uint32_t GetMaxPlayers(bool) const override { return m_sample.maxPlayers; }

private:
    const SampleScenario& m_sample;
};

// The ground's height at (x, z) of the terrain being made (0 before it
// exists).
float GroundAt(float x, float z)
{
    const TerrainHM* ground = TerrainHolder::Instance() ? TerrainHolder::Instance()->GetTerrain() : nullptr;
    return ground ? ground->GetHeight(x, z) : 0.0f;
}

// A placement standing on the ground at (x, z): a unit left under it would
// stay there, unseen, until it first moved.
Math::Matrix43f At(float x, float z)
{
    Math::Matrix43f m;
    m.SetTranslation({x, GroundAt(x, z), z});
    return m;
}

// The playable map inside the bordered height grid (SimTerrain::HasBorder:
// the grid reaches half the playable extent past every side): its first
// vertex column and row, and its span in cells.
struct PlayableArea {
    float column0 = 0.0f;
    float row0 = 0.0f;
    float cellsX = 0.0f;
    float cellsZ = 0.0f;
};

PlayableArea PlayableAreaOf(const TerrainEditorImp::Grid& heights)
{
    // The grid is 2 n - 1 vertices across for n playable ones.
    const float cellsX = 0.5f * static_cast<float>(heights.width - 1);
    const float cellsZ = 0.5f * static_cast<float>(heights.height - 1);
    return {0.5f * cellsX, 0.5f * cellsZ, cellsX, cellsZ};
}

// Lakes in the map's corners: the ground outside the circle that touches
// the map's edges sinks from the editor's default height byte (40, 10 units
// up) to 4 (1 unit up, 3 under the water at 4) over a twelfth of the map's
// width. Inside that circle, where every start, unit and rally point lies,
// no height changes, so the armies walk exactly as on the flat map. Past
// the map's edges, in the border, each lake's bed rises back to the land
// over the same width, so the land beyond the map rings the lakes.
void AddCornerLakes(TerrainEditorImp& editor)
{
    const TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
    if (!heights.data || heights.width < 3 || heights.height < 3) return;
    const PlayableArea area = PlayableAreaOf(heights);
    const float centreX = area.column0 + 0.5f * area.cellsX;
    const float centreZ = area.row0 + 0.5f * area.cellsZ;
    const float shore = 0.5f * std::min(area.cellsX, area.cellsZ);
    const float slope = 0.16f * shore;
    for (uint32_t row = 0; row < heights.height; ++row) {
        for (uint32_t column = 0; column < heights.width; ++column) {
            // A vertex of the border takes the lake of the nearest point of
            // the map's edge, less by how far it lies past the edge.
            const float x = static_cast<float>(column) - centreX;
            const float z = static_cast<float>(row) - centreZ;
            const float dx = std::clamp(x, -0.5f * area.cellsX, 0.5f * area.cellsX);
            const float dz = std::clamp(z, -0.5f * area.cellsZ, 0.5f * area.cellsZ);
            const float beyond = std::sqrt(dx * dx + dz * dz) - shore;
            if (beyond <= 0.0f) continue;
            const float outside = std::max(std::abs(x - dx), std::abs(z - dz));
            const float depth = std::min(1.0f, beyond / slope) * std::clamp(1.0f - outside / slope, 0.0f, 1.0f);
            heights.data[column + size_t{row} * heights.width] =
                static_cast<uint8_t>(std::lround(40.0f - 36.0f * depth));
        }
    }
}

// The environment of the sample maps: the water set's own look (its
// speed, colour and tiling), the sky box around the camera and a haze that
// begins beyond the default camera's view of the battle (the camera stands
// 90 units off the ground it looks at) and closes at its farthest distance,
// so only the far edge of a zoomed-out map fades into it.
void SetSampleEnvironment(TerrainEditorImp& editor)
{
    TerrainEnvironment& environment = editor.GetEnvironment();
    environment.fogStart = 180.0f;
    environment.fogEnd = 420.0f;
    environment.waterSet = "GenericWaves";
    environment.waterFramePeriod = 0.125f;
    environment.waterColour = 0xA05A8CC8u;
    environment.waterRepeats = 0.05f;
    environment.waterAlphaBase = 32.0f;
    editor.SetSky("zubr_sky", 400.0f, true);
}

// --- The ground's pictures ------------------------------------------------
// The terrain image (the ground's colour under the detail texture), the
// minimap and the map list's icon, painted from the height grid: meadow
// grass that varies in patches over the land, a sand shore where the ground
// falls to the lakes and wet sand under the water (which the minimap and
// the icon show in the water's colour, as a view from above would).

constexpr uint8_t kLandHeight = 40;  // the editor's default height byte
constexpr uint8_t kWaterHeight = 16; // the lakes' water at 4 units up

// A value in [0, 1) for a lattice point, the same on every run.
float LatticeValue(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFu) / 65536.0f;
}

// Smooth value noise at (x, y) in lattice units.
float SmoothNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = (x - fx) * (x - fx) * (3.0f - 2.0f * (x - fx));
    const float ty = (y - fy) * (y - fy) * (3.0f - 2.0f * (y - fy));
    const float top = LatticeValue(ix, iy, seed) + (LatticeValue(ix + 1, iy, seed) - LatticeValue(ix, iy, seed)) * tx;
    const float bottom =
        LatticeValue(ix, iy + 1, seed) + (LatticeValue(ix + 1, iy + 1, seed) - LatticeValue(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// The height byte at vertex coordinates (x, y) of the grid, bilinearly
// sampled; held to the grid.
float GroundHeight(const TerrainEditorImp::Grid& heights, float x, float y)
{
    x = std::clamp(x, 0.0f, static_cast<float>(heights.width - 1));
    y = std::clamp(y, 0.0f, static_cast<float>(heights.height - 1));
    const auto x0 = std::min(static_cast<uint32_t>(x), heights.width - 2);
    const auto y0 = std::min(static_cast<uint32_t>(y), heights.height - 2);
    const float tx = x - static_cast<float>(x0), ty = y - static_cast<float>(y0);
    const auto at = [&](uint32_t c, uint32_t r) {
        return static_cast<float>(heights.data[c + size_t{r} * heights.width]);
    };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

MathPrim::Colour Mix(MathPrim::Colour a, MathPrim::Colour b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    const auto channel = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    MathPrim::Colour c;
    c.r = channel(a.r, b.r);
    c.g = channel(a.g, b.g);
    c.b = channel(a.b, b.b);
    c.a = 255;
    return c;
}

// The ground's colour at (x, y), in cells from the playable map's first
// corner (negative, or past its span, in the border); a patch of grass
// spans about six cells. `water` is the lakes' colour over the ground under
// them (none for the terrain image itself).
MathPrim::Colour GroundColour(const TerrainEditorImp::Grid& heights, const PlayableArea& area, float x, float y,
                              const uint32_t* water)
{
    const MathPrim::Colour grass = MathPrim::Colour::FromARGB(0xFF5B7F35u);
    const MathPrim::Colour dryGrass = MathPrim::Colour::FromARGB(0xFF8C8D46u);
    const MathPrim::Colour darkGrass = MathPrim::Colour::FromARGB(0xFF3E6128u);
    const MathPrim::Colour sand = MathPrim::Colour::FromARGB(0xFFC9B37Eu);
    const MathPrim::Colour wetSand = MathPrim::Colour::FromARGB(0xFF8A7A55u);
    const float u = x / 6.0f, v = y / 6.0f;
    // Two layers, the second turned and finer, so the patches lose the
    // lattice's square look.
    const float turnedU = 0.8f * u - 0.6f * v, turnedV = 0.6f * u + 0.8f * v;
    const float broad = 0.6f * SmoothNoise(u, v, 1u) + 0.4f * SmoothNoise(turnedU * 1.7f, turnedV * 1.7f, 3u);
    const float fine = SmoothNoise(u * 4.0f, v * 4.0f, 2u);
    MathPrim::Colour colour = Mix(grass, dryGrass, (broad - 0.55f) * 2.0f);
    colour = Mix(colour, darkGrass, (0.45f - broad) * 2.5f + (fine - 0.5f) * 0.6f);
    const float height = GroundHeight(heights, area.column0 + x, area.row0 + y);
    if (height < kLandHeight) {
        // Sand from a little below the land's level down to the water.
        const float shore = (kLandHeight - height) / static_cast<float>(kLandHeight - kWaterHeight);
        colour = Mix(colour, sand, shore * 4.0f + (fine - 0.5f) * 0.5f);
        colour = Mix(colour, wetSand, (shore - 1.0f) * 3.0f);
        if (water && height < kWaterHeight) {
            const MathPrim::Colour lake = MathPrim::Colour::FromARGB(*water);
            colour = Mix(colour, lake, static_cast<float>(lake.a) / 255.0f + (kWaterHeight - height) * 0.05f);
        }
    }
    return colour;
}

// A picture `side` pixels square of the whole grid, border included (the
// terrain image), or with `playableOnly` of the playable map (the minimap
// and the icon); row 0 at the least z, as the terrain lays out its image.
std::unique_ptr<TerrainImage> PaintGround(const TerrainEditorImp::Grid& heights, uint32_t side, const uint32_t* water,
                                          bool playableOnly)
{
    const PlayableArea area = PlayableAreaOf(heights);
    const float firstX = playableOnly ? 0.0f : -area.column0;
    const float firstY = playableOnly ? 0.0f : -area.row0;
    const float spanX = playableOnly ? area.cellsX : static_cast<float>(heights.width - 1);
    const float spanY = playableOnly ? area.cellsZ : static_cast<float>(heights.height - 1);
    auto image = std::make_unique<TerrainImage>();
    image->Create(side, side, true);
    for (uint32_t row = 0; row < side; ++row) {
        for (uint32_t column = 0; column < side; ++column) {
            const float x = firstX + spanX * (static_cast<float>(column) + 0.5f) / static_cast<float>(side);
            const float y = firstY + spanY * (static_cast<float>(row) + 0.5f) / static_cast<float>(side);
            image->At(column, row) = GroundColour(heights, area, x, y, water);
        }
    }
    return image;
}

// A terrain of the sample's size (every height byte the editor's default,
// but for the corner lakes) in a new terrain holder, its ground painted;
// the world manager saves it with the scenario at `path` and takes the map
// size from it. It has a border: land reaches half the map's width past
// every edge, which the game shows as explored but not seen, so the world
// goes on beyond the playable map rather than ending in the sky.
void MakeFlatTerrain(const SampleScenario& sample, const std::string& path)
{
    TerrainHolder::Create();
    TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
    editor.SetCellSize(kCellSize);
    editor.SetBorder(true);
    editor.SetGridSize(sample.gridSize, sample.gridSize);
    AddCornerLakes(editor);
    SetSampleEnvironment(editor);
    // The terrain reads its image from beside the scenario while it builds.
    editor.SetScenarioPath(path.c_str());
    const TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
    SaveImageFile((path + ".tga").c_str(), *PaintGround(heights, kGroundImageSide, nullptr, false));
    editor.BuildTerrain();
}

// The minimap and the icon: the null device this tool draws on gives
// black views from above, so they are painted like the ground, with the
// lakes in the water's colour.
bool WriteMapPictures(const std::string& path)
{
    TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
    const TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
    const uint32_t water = editor.GetEnvironment().waterColour;
    return SaveImageFile((path + "_mm.tga").c_str(), *PaintGround(heights, kMinimapSide, &water, true)) &&
           SaveImageFile((path + "_icon.tga").c_str(), *PaintGround(heights, kIconSide, &water, true));
}

// A few static decals on the map: trampled ground round each start and
// two scorch marks between the first start and the middle of the map.
void AddSampleDecals(const std::vector<std::pair<float, float>>& starts)
{
    Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
    if (!terrain || starts.empty()) return;
    StaticDecals& decals = terrain->GetStaticDecals();
    const int32_t trampled = decals.AddTexture("art/decals/zubr_trampled");
    const int32_t scorch = decals.AddTexture("art/decals/zubr_scorch");
    int32_t id = 1;
    for (const auto& [x, z] : starts) decals.CreateStoredDecal(trampled, id++, x, z + 2.0f, 0.25f, 0.0f);
    const auto& [x0, z0] = starts.front();
    decals.CreateStoredDecal(scorch, id++, x0 * 0.5f, z0 * 0.5f, 0.1f, 0.6f);
    decals.CreateStoredDecal(scorch, id++, x0 * 0.4f + 6.0f, z0 * 0.4f - 3.0f, 0.08f, 2.1f);
}

// Trees: a pair in every gap between neighbouring starts, near the shore,
// well off the starts and the lines between them along which the armies
// meet. Each is a tree entity that belongs to nobody (its model drawn by
// the visuals) and a marker "tree_1", "tree_2", ... on the ground where it
// stands, which the rules make a terrain object of (its shade and leaves).
void AddSampleTrees(MarkerManager& markers, uint32_t starts, EntityFactoryImp& entities,
                    const EntityBlueprint* treeBlueprint)
{
    const TerrainHM* ground = TerrainHolder::Instance()->GetTerrain();
    if (!ground || starts == 0) return;
    const float width = ground->GetWidth();
    uint32_t tree = 1;
    for (uint32_t gap = 0; gap < starts; ++gap) {
        const float middle = 6.2831853f * (static_cast<float>(gap) + 0.5f) / static_cast<float>(starts);
        for (const float side : {-1.0f, 1.0f}) {
            const float angle = middle + side * 0.12f;
            const float radius = width * (side < 0.0f ? 0.42f : 0.45f);
            const float x = radius * std::cos(angle);
            const float z = radius * std::sin(angle);
            char marker[32];
            std::snprintf(marker, sizeof marker, "tree_%u", tree++);
            markers.SetMarker(marker, {x, ground->GetHeight(x, z), z});
            entities.CreateEntity(treeBlueprint, At(x, z));
        }
    }
}

// What the mission scripts of the single-player maps name: the ford in the
// map's middle, between the markers "ford_sw" and "ford_ne" (the corners of
// its no-build zone), the squad group "sg_herd" of the first player's
// starting squads, and the entity groups "eg_totem" and "eg_rival_totem" of
// the first and the second player's totems.
void AddMissionNames(Zarv& zarv, const std::vector<uint32_t>& totems, const std::vector<uint32_t>& squads)
{
    constexpr float kFordHalfWidth = 8.0f;
    MarkerManager& markers = zarv.GetMarkerManager();
    markers.SetMarker("ford_sw", {-kFordHalfWidth, GroundAt(-kFordHalfWidth, -kFordHalfWidth), -kFordHalfWidth});
    markers.SetMarker("ford_ne", {kFordHalfWidth, GroundAt(kFordHalfWidth, kFordHalfWidth), kFordHalfWidth});
    if (!squads.empty()) zarv.GetSGroupManager().SetGroup("sg_herd", {squads.front()});
    if (totems.size() >= 2) {
        zarv.GetEGroupManager().SetGroup("eg_totem", {totems[0]});
        zarv.GetEGroupManager().SetGroup("eg_rival_totem", {totems[1]});
    }
}

// Appends a key of the given name at (x, ground + height, z) to a path.
void AddPathKey(Path& path, const char* name, float x, float height, float z, float speed)
{
    PathKey key;
    key.position = {x, GroundAt(x, z) + height, z};
    key.speed = speed;
    std::strncpy(key.name.data(), name, key.name.size() - 1);
    path.InsertKeyData(path.GetKeyCount(), key);
}

// The cinematic paths of the single-player maps' openings, into the world's
// cinematic table (saved with the scenario): the camera's flight "ford_fly"
// from the far bank over the ford to the first player's start, and the
// entity path "herd_lead_walk" of a few steps from that start towards the
// ford for the first player's first warrior (the group "eg_herd_lead").
// Keys are named "Start", "Ford" and "End" (the walk has no "Ford").
void AddMissionPaths(NISletAnimManager& table, float homeX, float leadZ)
{
    constexpr float kFlightHeight = 24.0f;
    auto fly = std::make_unique<CameraAnim>();
    fly->SetName("ford_fly");
    AddPathKey(fly->GetPath(), "Start", -homeX, kFlightHeight, 0.0f, 24.0f);
    AddPathKey(fly->GetPath(), "Ford", 0.0f, kFlightHeight, 0.0f, 24.0f);
    AddPathKey(fly->GetPath(), "End", homeX, kFlightHeight, 0.0f, 24.0f);
    table.Add(std::move(fly));
    auto walk = std::make_unique<ObjAnim>();
    walk->SetName("herd_lead_walk");
    AddPathKey(walk->GetPath(), "Start", homeX - 3.0f, 0.0f, leadZ, 3.0f);
    AddPathKey(walk->GetPath(), "End", homeX - 9.0f, 0.0f, leadZ, 3.0f);
    table.Add(std::move(walk));
}

// A world of the sample's players, each with a totem, a scout and a squad
// of three warriors around its start on a flat terrain, saved as a scenario
// through the world manager (header, terrain and world state, written to a
// temporary file first). The single-player maps carry the names their
// mission scripts use (AddMissionNames).
bool WriteScenario(const SampleScenario& sample)
{
    EntityBlueprintFactory& blueprints = *EntityBlueprintFactory::Instance();
    const EntityBlueprint* warrior = blueprints.LoadBlueprint("Data:attrib/ebps/zubr_warrior.mgd");
    const EntityBlueprint* scout = blueprints.LoadBlueprint("Data:attrib/ebps/zubr_scout.mgd");
    const EntityBlueprint* totem = blueprints.LoadBlueprint("Data:attrib/ebps/zubr_totem.mgd");
    const EntityBlueprint* tree = blueprints.LoadBlueprint("Data:attrib/ebps/zubr_tree.mgd");
    const SquadBlueprint* herd = SquadBlueprintFactory::Instance()->LoadBlueprint("zubr_herd");
    if (!warrior || !scout || !totem || !tree || !herd) {
        std::fprintf(stderr, "cannot read the zubr blueprints\n");
        return false;
    }

    SampleRules rules(sample);
    SetWorldRules(&rules);
    World world;
    CreateEntityFactory();
    CreateSquadFactory();
    AttachFactoriesToWorld(&world);
    EntityFactoryImp& entities = *GetEntityFactory();
    const std::string path = std::string("Data:Scenarios/") + sample.folder + "/" + sample.baseName;
    MakeFlatTerrain(sample, path);
    // Starts three eighths of the way from the centre to the edge.
    const float radius = TerrainHolder::Instance()->GetTerrain()->GetWidth() * 0.375f;
    std::vector<std::pair<float, float>> starts;
    std::vector<uint32_t> totems, squads, leads;
    for (uint32_t i = 0; i < sample.maxPlayers; ++i) {
        // Starts on a circle, in player order.
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(sample.maxPlayers);
        const float x = radius * std::cos(angle);
        const float z = radius * std::sin(angle);
        auto player = std::make_unique<Player>(static_cast<int32_t>(1000 + i));
        char16_t name[16] = u"Player ";
        name[7] = static_cast<char16_t>(u'1' + i);
        player->SetName(name);
        player->SetTeam(static_cast<int32_t>(i));
        char marker[32];
        std::snprintf(marker, sizeof marker, "start_%u", i + 1);
        world.GetZarv().GetMarkerManager().SetMarker(marker, {x, GroundAt(x, z), z});
        starts.emplace_back(x, z);
        if (sample.rivalCamp && i > 0) {
            player->AddEntity(*entities.CreateEntity(scout, At(x, z)));
            world.AddPlayer(std::move(player));
            continue;
        }
        Entity& totemEntity = *entities.CreateEntity(totem, At(x, z));
        totems.push_back(totemEntity.GetID());
        player->AddEntity(totemEntity);
        player->AddEntity(*entities.CreateEntity(scout, At(x + 4.0f, z)));
        Squad* squad = GetSquadFactory()->CreateSquad(herd);
        for (int k = 0; k < 3; ++k) {
            Entity& member = *entities.CreateEntity(warrior, At(x - 3.0f + 3.0f * k, z + 5.0f));
            if (k == 0) leads.push_back(member.GetID());
            squad->AddEntity(member);
        }
        squads.push_back(squad->GetID());
        player->AddSquad(*squad, true);
        world.AddPlayer(std::move(player));
    }
    AddSampleDecals(starts);
    AddSampleTrees(world.GetZarv().GetMarkerManager(), sample.maxPlayers, entities, tree);
    const bool mission = std::string(sample.folder) == "SP";
    if (mission) AddMissionNames(world.GetZarv(), totems, squads);
    // Only the mission maps carry cinematic paths; the others an empty table.
    NISletAnimManager::Create();
    if (mission && !starts.empty()) {
        world.GetZarv().GetEGroupManager().SetGroup("eg_herd_lead", {leads.front()});
        AddMissionPaths(*NISletAnimManager::Instance(), starts.front().first, starts.front().second + 5.0f);
    }

    const bool ok =
        GetWorldManager().SaveScenario(path.c_str(), sample.name, sample.description, nullptr, sample.type) &&
        WriteMapPictures(path);
    NISletAnimManager::Destroy();
    AttachFactoriesToWorld(nullptr);
    DestroySquadFactory();
    DestroyEntityFactory();
    SetWorldRules(nullptr);
    TerrainHolder::Destroy();
    if (!ok) {
        std::fprintf(stderr, "cannot write %s.sgb\n", path.c_str());
        return false;
    }
    std::printf("wrote %s.sgb\n", path.c_str());
    return true;
}

// Writes each picture under its data path; false when any could not be
// written (the others are still written).
bool SavePictures(std::initializer_list<std::pair<const char*, const TerrainImage*>> pictures)
{
    bool ok = true;
    for (const auto& [name, image] : pictures) {
        if (!SaveImageFile(name, *image)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            ok = false;
            continue;
        }
        std::printf("wrote %s\n", name);
    }
    return ok;
}

// The pictures the mission scripts name, in <data folder>/Art/UI/Icons: the
// minimap's ping (ping_objective.tga, a gold ring on a clear ground) and the
// speaker's portrait of the tutorial's speech (portrait_elder.tga, a dark
// head and shoulders against the sky in a gold frame).
bool WriteMissionPictures()
{
    const MathPrim::Colour gold = MathPrim::Colour::FromARGB(0xFFF2C84Bu);
    const auto paint = [](uint32_t side, auto colourAt) {
        auto image = std::make_unique<TerrainImage>();
        image->Create(side, side, true);
        for (uint32_t row = 0; row < side; ++row) {
            for (uint32_t column = 0; column < side; ++column) {
                const float dx = static_cast<float>(column) + 0.5f - 0.5f * static_cast<float>(side);
                const float dy = static_cast<float>(row) + 0.5f - 0.5f * static_cast<float>(side);
                image->At(column, row) = colourAt(dx, dy);
            }
        }
        return image;
    };
    const auto ping = paint(32, [&](float dx, float dy) {
        // Full inside the ring's width, fading over a pixel at its edges.
        const float off = std::fabs(std::sqrt(dx * dx + dy * dy) - 11.0f);
        MathPrim::Colour c = gold;
        c.a = static_cast<uint8_t>(std::lround(255.0f * std::clamp(3.0f - off, 0.0f, 1.0f)));
        return c;
    });
    const auto portrait = paint(64, [&](float dx, float dy) {
        const MathPrim::Colour sky = MathPrim::Colour::FromARGB(0xFF8DB4D9u);
        const MathPrim::Colour figure = MathPrim::Colour::FromARGB(0xFF4A3526u);
        if (std::max(std::fabs(dx), std::fabs(dy)) > 28.0f) return gold;
        // Rows grow downwards: the head above the middle, the shoulders
        // below it to the frame.
        const bool head = dx * dx + (dy + 6.0f) * (dy + 6.0f) < 100.0f;
        const bool shoulders = dy > 8.0f && dx * dx < 4.0f * (dy - 2.0f) * (dy - 2.0f);
        return head || shoulders ? figure : sky;
    });
    return SavePictures({{"Data:Art/UI/Icons/ping_objective.tga", ping.get()},
                         {"Data:Art/UI/Icons/portrait_elder.tga", portrait.get()}});
}

// A picture of that size whose pixels take colourAt(x, y), x and y running
// from -0.5 to 0.5 across and down it (pixel centres).
template <typename ColourAt>
std::unique_ptr<TerrainImage> PaintSamplePicture(uint32_t width, uint32_t height, ColourAt colourAt)
{
    auto image = std::make_unique<TerrainImage>();
    image->Create(width, height, true);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            const float x = (static_cast<float>(column) + 0.5f) / static_cast<float>(width) - 0.5f;
            const float y = (static_cast<float>(row) + 0.5f) / static_cast<float>(height) - 0.5f;
            image->At(column, row) = colourAt(x, y);
        }
    }
    return image;
}

// The army painter's preset badges (64 x 64) and banners (64 x 96), in a
// folder per race below <data folder>/Art/Badges and Art/Banners: simple
// marks in white on a clear ground, so the scheme's colours show behind
// them.
bool WriteInsigniaPictures()
{
    const MathPrim::Colour mark = MathPrim::Colour::FromARGB(0xFFF0F0F0u);
    MathPrim::Colour clear = mark;
    clear.a = 0;
    const auto paint = [&](uint32_t width, uint32_t height, auto inside) {
        return PaintSamplePicture(width, height, [&](float x, float y) { return inside(x, y) ? mark : clear; });
    };
    const auto horn = paint(64, 64, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return r > 0.25f && r < 0.4f && y < 0.1f;
    });
    const auto hoof = paint(64, 64, [](float x, float y) { return std::fabs(x) + std::fabs(y) < 0.35f; });
    const auto anvil = paint(64, 64, [](float x, float y) {
        return (std::fabs(x) < 0.35f && y > -0.25f && y < -0.05f) || (std::fabs(x) < 0.12f && y >= -0.05f && y < 0.3f);
    });
    const auto plain = paint(64, 96, [](float x, float y) { return std::fabs(x) > 0.4f || y < -0.45f; });
    const auto stripes = paint(64, 96, [](float x, float) { return std::fmod(x + 0.5f, 0.25f) < 0.08f; });
    return SavePictures({{"Data:Art/Badges/zubr_herd/horn.tga", horn.get()},
                         {"Data:Art/Badges/zubr_herd/hoof.tga", hoof.get()},
                         {"Data:Art/Badges/iron_march/anvil.tga", anvil.get()},
                         {"Data:Art/Banners/zubr_herd/plain.tga", plain.get()},
                         {"Data:Art/Banners/zubr_herd/stripes.tga", stripes.get()}});
}

// The sample campaign's screen pictures, at the root of <data folder> where
// a bare texture name is looked for: the race selection's army pictures
// (army_zubr_herd.tga and army_iron_march.tga, 96 x 64: the army's map
// colour darkening downwards behind a pale mark, a ring for the herd and a
// bar for the march) and the backgrounds of the commander and war gear
// screens (commander_background.tga and wargear_background.tga, 128 x 64:
// a dark wash, lighter in the middle).
bool WriteCampaignPictures()
{
    const auto shade = [](uint32_t argb, float by) {
        MathPrim::Colour c = MathPrim::Colour::FromARGB(argb);
        const auto scale = [by](uint8_t v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v * by, 0.0f, 255.0f)));
        };
        c.r = scale(c.r);
        c.g = scale(c.g);
        c.b = scale(c.b);
        return c;
    };
    const MathPrim::Colour pale = MathPrim::Colour::FromARGB(0xFFF0E6D2u);
    const auto army = [&](uint32_t colour, auto mark) {
        return PaintSamplePicture(96, 64, [&, colour](float x, float y) {
            return mark(x * 1.5f, y) ? pale : shade(colour, 1.0f - 0.6f * (y + 0.5f));
        });
    };
    const auto herd = army(0xFFB04020u, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return r > 0.22f && r < 0.32f;
    });
    const auto march = army(0xFF4060B0u, [](float x, float y) { return std::fabs(x) < 0.35f && std::fabs(y) < 0.08f; });
    const auto background = [&](uint32_t colour) {
        return PaintSamplePicture(
            128, 64, [&, colour](float x, float y) { return shade(colour, 1.0f - 1.2f * (x * x + y * y)); });
    };
    const auto commander = background(0xFF4A3A2Cu);
    const auto wargear = background(0xFF34404Au);
    return SavePictures({{"Data:army_zubr_herd.tga", herd.get()},
                         {"Data:army_iron_march.tga", march.get()},
                         {"Data:commander_background.tga", commander.get()},
                         {"Data:wargear_background.tga", wargear.get()}});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    std::filesystem::create_directories(root / "Scenarios" / "SP", error);
    std::filesystem::create_directories(root / "Scenarios" / "MP", error);
    for (const char* folder : {"Art/Badges/zubr_herd", "Art/Badges/iron_march", "Art/Banners/zubr_herd"})
        std::filesystem::create_directories(root / folder, error);
    if (!FilePath::AddAlias("data", "output", 100,
                            FilePathHD::Create(root.string().c_str(), FilePath::Mode_ReadWrite))) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 1;
    }
    vx::DriverDesc null;
    null.name = "Null";
    vxOpenDevice(&null);
    Inv::Warehouse::Setup();
    bool ok = true;
    for (const SampleScenario& sample : kScenarios) ok = WriteScenario(sample) && ok;
    ok = WriteMissionPictures() && ok;
    ok = WriteInsigniaPictures() && ok;
    ok = WriteCampaignPictures() && ok;
    Inv::Warehouse::Shutdown();
    vxDestroyDevice();
    FilePath::RemoveAllAliases();
    return ok ? 0 : 1;
}
