// Writes the effects' and decals' sample data through the image writers and
// the effects' own definition writer.
// Usage:
//   MakeSampleEffects <engine data folder> [<mod data folder>]
//                     (e.g. Data/Engine/Data Data/Zubr/Data)
// writes <engine data folder>/art/FX/BadTextureFx.tga: the texture an
// effect draws with when its own texture is missing, a magenta and black
// checker that stands out in any scene, and the engine's decal textures
// art/decals/baddecal.tga (the fallback of a missing decal, the same
// checker), art/decals/light_decal.tga (the terrain's own light decal, a
// soft white disc) and art/decals/shadows/shadow_blob.tga (the units' blob
// shadow, a soft dark disc). With a mod data folder it also writes the mod's decal
// textures Art/Decals/zubr_scorch.tga, zubr_trampled.tga and
// zubr_tree_shade.tga and
// writes there Art/FX/glow.tga (a white glow fading to its edges),
// Art/FX/puff.tga and puff_add.tga (a soft white disc, the second for
// additive effects) and the sample effects' definition
// files Art/FX/<effect>.lua, saved by the effects manager
// (FXManager::SaveType) as the game reads them; and the event file of the
// maps' trees, Art/Events/zubr_tree.events (the terrain objects the rules
// make at the maps' "tree_N" markers).
#include "Cross/FX/FXBeam.h"
#include "Cross/FX/FXLight.h"
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXRing.h"
#include "Cross/FX/FXSpray.h"
#include "Cross/FX/FXTrail.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

bool WriteImage(const ImageRGBA32& image, const std::filesystem::path& path)
{
    if (WriteTGA(image, path.string().c_str())) return true;
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return false;
}

// A square of side texels, each pixel the colour of its distance from the
// centre (0 there, 1 at the middle of an edge) and its position.
template <class Shade>
void FillRadial(ImageRGBA32& image, uint32_t side, Shade shade)
{
    image.Create(side, side, true);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
            image.At(x, y) = shade(std::sqrt(dx * dx + dy * dy), x, y);
        }
    }
}

MathPrim::Colour Pixel(uint8_t r, uint8_t g, uint8_t b, float alpha)
{
    MathPrim::Colour c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return c;
}

// The decal textures the engine itself needs: the fallback of a missing
// decal, the terrain's light decal and the units' blob shadow.
bool WriteEngineDecals(const std::filesystem::path& engineData, const ImageRGBA32& checker)
{
    const std::filesystem::path folder = engineData / "art" / "decals";
    std::filesystem::create_directories(folder);
    ImageRGBA32 light;
    FillRadial(light, 32, [](float r, uint32_t, uint32_t) { return Pixel(255, 255, 255, (1.0f - r) * 2.0f); });
    // The blob shadow under units: dark in the middle, fading to nothing.
    ImageRGBA32 blob;
    FillRadial(blob, 32, [](float r, uint32_t, uint32_t) { return Pixel(0, 0, 0, (1.0f - r) * 0.8f); });
    std::filesystem::create_directories(folder / "shadows");
    return WriteImage(checker, folder / "baddecal.tga") && WriteImage(light, folder / "light_decal.tga") &&
           WriteImage(blob, folder / "shadows" / "shadow_blob.tga");
}

// The mod's decals: a burnt scorch mark that combat leaves, and a patch of
// trampled ground the sample maps carry. Their ragged rims come from a
// fixed pattern of the texel position, so every run writes the same bytes.
bool WriteSampleDecals(const std::filesystem::path& modData)
{
    const std::filesystem::path folder = modData / "Art" / "Decals";
    std::filesystem::create_directories(folder);
    const auto ragged = [](uint32_t x, uint32_t y) {
        return 0.15f * static_cast<float>((x * 7u + y * 13u + x * y) % 5u) / 4.0f;
    };
    ImageRGBA32 scorch;
    FillRadial(scorch, 64, [&ragged](float r, uint32_t x, uint32_t y) {
        const auto dark = static_cast<uint8_t>(std::clamp(20.0f + 60.0f * r, 0.0f, 255.0f));
        return Pixel(dark, dark, static_cast<uint8_t>(dark * 0.8f), (1.0f - r - ragged(x, y)) * 3.0f);
    });
    ImageRGBA32 trampled;
    FillRadial(trampled, 64, [&ragged](float r, uint32_t x, uint32_t y) {
        return Pixel(110, 84, 52, (1.0f - r - ragged(x, y)) * 1.5f);
    });
    // The shade under a tree's crown: darkest under the trunk.
    ImageRGBA32 shade;
    FillRadial(shade, 64, [&ragged](float r, uint32_t x, uint32_t y) {
        return Pixel(12, 24, 10, std::clamp(1.0f - r - ragged(x, y), 0.0f, 1.0f) * 0.55f);
    });
    return WriteImage(scorch, folder / "zubr_scorch.tga") && WriteImage(trampled, folder / "zubr_trampled.tga") &&
           WriteImage(shade, folder / "zubr_tree_shade.tga");
}

bool WriteFallbackTexture(const std::filesystem::path& engineData)
{
    const std::filesystem::path folder = engineData / "art" / "FX";
    std::filesystem::create_directories(folder);
    constexpr uint32_t kSide = 16;
    constexpr uint32_t kSquare = 4;
    ImageRGBA32 checker;
    checker.Create(kSide, kSide, true);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const bool magenta = ((x / kSquare) + (y / kSquare)) % 2 == 0;
            MathPrim::Colour& pixel = checker.At(x, y);
            pixel.r = magenta ? 255 : 0;
            pixel.g = 0;
            pixel.b = magenta ? 255 : 0;
            pixel.a = 255;
        }
    }
    return WriteImage(checker, folder / "BadTextureFx.tga") && WriteEngineDecals(engineData, checker);
}

// White, its alpha falling from the centre line (v = 0.5) to both edges:
// a ribbon drawn with it has soft sides. Its colour falls with the alpha
// (premultiplied), as the additive ribbons that use it need: adding ignores
// the alpha, so a white colour would draw the whole ribbon hard-edged.
bool WriteGlowTexture(const std::filesystem::path& folder)
{
    constexpr uint32_t kSide = 32;
    ImageRGBA32 glow;
    glow.Create(kSide, kSide, true);
    for (uint32_t y = 0; y < kSide; ++y) {
        const float across = std::fabs((static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f);
        const auto alpha = static_cast<uint8_t>(std::clamp(1.0f - across, 0.0f, 1.0f) * 255.0f);
        for (uint32_t x = 0; x < kSide; ++x) {
            MathPrim::Colour& pixel = glow.At(x, y);
            pixel.r = pixel.g = pixel.b = alpha;
            pixel.a = alpha;
        }
    }
    return WriteImage(glow, folder / "glow.tga");
}

// White, its alpha falling from the centre to the rim: a soft disc for
// particle squares blended by their alpha (puff.tga), and the same disc
// with its colour falling alike for additive effects (puff_add.tga).
bool WritePuffTexture(const std::filesystem::path& folder)
{
    ImageRGBA32 puff, added;
    FillRadial(puff, 32, [](float r, uint32_t, uint32_t) {
        const float edge = std::clamp(1.0f - r, 0.0f, 1.0f);
        return Pixel(255, 255, 255, edge * edge);
    });
    FillRadial(added, 32, [](float r, uint32_t, uint32_t) {
        const float edge = std::clamp(1.0f - r, 0.0f, 1.0f);
        const auto grey = static_cast<uint8_t>(edge * edge * 255.0f);
        return Pixel(grey, grey, grey, edge * edge);
    });
    return WriteImage(puff, folder / "puff.tga") && WriteImage(added, folder / "puff_add.tga");
}

template <class T>
T& Named(T& type, FXManager& manager, const char* name)
{
    type.SetManager(&manager);
    type.SetName(name);
    type.BuildProperties();
    return type;
}

bool Save(FXManager& manager, FXManager::Type& type)
{
    if (manager.SaveType(&type)) return true;
    std::fprintf(stderr, "cannot write the effect %s\n", type.GetName());
    return false;
}

FXTimeColours Fading(uint32_t from, uint32_t to)
{
    return {{0.0f, MathPrim::Colour::FromARGB(from)}, {1.0f, MathPrim::Colour::FromARGB(to)}};
}

// The particle effects the sample units' animation events start: a ring
// that spreads on the ground round an idle unit, and the dust a footstep
// kicks up (a spray of soft rings).
bool WriteParticleEffects(FXManager& manager)
{
    bool ok = true;
    FXRing::Type pulse;
    Named(pulse, manager, "zubr_ring_pulse");
    pulse.duration = 1.2f;
    pulse.radius = {{0.0f, 0.4f}, {1.0f, 2.5f}};
    pulse.offset = {{0.0f, {0.0f, 0.05f, 0.0f}}, {1.0f, {0.0f, 0.05f, 0.0f}}};
    pulse.colour = Fading(0xFFFFD080u, 0x00FF8000u);
    pulse.blending = 2; // additive
    pulse.texture = "puff_add.tga";
    ok = Save(manager, pulse) && ok;

    FXSpray::Type dust;
    Named(dust, manager, "zubr_dust_puff");
    dust.duration = 0.3f;
    dust.rate = {{0.0f, 40.0f}, {1.0f, 0.0f}};
    dust.deviation = {{0.0f, 120.0f}, {1.0f, 120.0f}};
    dust.volume = {{0.0f, {0.4f, 0.1f, 0.4f}}, {1.0f, {0.4f, 0.1f, 0.4f}}};
    dust.speed = {{0.0f, 1.5f}, {1.0f, 0.5f}};
    dust.drag = 0.6f;
    auto mote = std::make_unique<FXRing::Type>();
    Named(*mote, manager, "mote");
    mote->duration = 0.8f;
    mote->rateEpsilon = 0.4f;
    mote->radiusEpsilon = 0.3f;
    mote->radius = {{0.0f, 0.15f}, {1.0f, 0.6f}};
    mote->spinZ = {{0.0f, 6.0f}, {1.0f, 2.0f}};
    mote->spinRandom = true;
    mote->colour = Fading(0xA0A08866u, 0x00A08866u);
    mote->billboard = true;
    mote->blending = 1; // alpha
    mote->texture = "puff.tga";
    dust.SetParticleType(std::move(mote));
    ok = Save(manager, dust) && ok;

    // A few leaves that drift down from a tree's crown once, when the tree
    // is first seen: a short spray, never a lasting emitter.
    FXSpray::Type leaves;
    Named(leaves, manager, "zubr_leaf_fall");
    leaves.duration = 1.0f;
    leaves.rate = {{0.0f, 12.0f}, {1.0f, 0.0f}};
    leaves.deviation = {{0.0f, 180.0f}, {1.0f, 180.0f}};
    leaves.volume = {{0.0f, {1.1f, 0.4f, 1.1f}}, {1.0f, {1.1f, 0.4f, 1.1f}}};
    leaves.offset = {{0.0f, {0.0f, 3.5f, 0.0f}}, {1.0f, {0.0f, 3.5f, 0.0f}}};
    leaves.speed = {{0.0f, 0.4f}, {1.0f, 0.2f}};
    leaves.particleGravity = 0.15f;
    auto leaf = std::make_unique<FXRing::Type>();
    Named(*leaf, manager, "leaf");
    leaf->duration = 2.5f;
    leaf->radius = {{0.0f, 0.12f}, {1.0f, 0.1f}};
    leaf->spinZ = {{0.0f, 3.0f}, {1.0f, 3.0f}};
    leaf->spinRandom = true;
    leaf->colour = Fading(0xFF5E8C31u, 0x00806030u);
    leaf->billboard = true;
    leaf->blending = 1; // alpha
    leaf->texture = "puff.tga";
    leaves.SetParticleType(std::move(leaf));
    ok = Save(manager, leaves) && ok;
    return ok;
}

using TreeParams = std::vector<std::pair<const char*, const char*>>;

// The events of a tree of the sample maps, run on the ground at the tree
// (a terrain object): a lasting shade under its crown, laid wherever the
// camera is, and a fall of leaves started only where the tree is seen.
bool WriteTreeEvents()
{
    const std::pair<const char*, TreeParams> events[] = {
        {"zubr_tree_shade",
         {{"decal", "art/decals/zubr_tree_shade"},
          {"decal_texel_size", "0.0625"},
          {"decal_random_rotation", "true"},
          {"decal_lifetime", "persistent"},
          {"decal_fade_in", "0.5"},
          {"spawn_outside_camera_view", "1"}}},
        {"zubr_tree_leaves", {{"fx", "zubr_leaf_fall"}, {"spawn_radius", "4"}}},
    };
    const bool ownWarehouse = !Inv::Warehouse::IsSetup();
    if (ownWarehouse) Inv::Warehouse::Setup();
    bool ok = true;
    {
        EventList list;
        for (const auto& [name, params] : events) {
            Inv::Resource* event = list.AddEvent(name);
            ok = event != nullptr && ok;
            if (event == nullptr) continue;
            for (const auto& [param, value] : params) event->GetDataAs<ra::EventData>()->AddParam(param, value);
        }
        ok = ok && SaveEventFile("Art/Events/zubr_tree", list);
    }
    if (ownWarehouse) Inv::Warehouse::Shutdown();
    if (!ok) std::fprintf(stderr, "cannot write the trees' event file\n");
    return ok;
}

// The sample effects of the mod's weapons: a lightning bolt, a shell's
// streak and a muzzle flash.
bool WriteSampleEffects(const std::filesystem::path& modData)
{
    const std::filesystem::path folder = modData / "Art" / "FX";
    std::filesystem::create_directories(folder);
    if (!WriteGlowTexture(folder) || !WritePuffTexture(folder)) return false;
    if (!FilePath::AddAlias("data", "sample effects", 100, FilePathHD::Create(modData.string().c_str(), 3))) {
        std::fprintf(stderr, "cannot open %s\n", modData.string().c_str());
        return false;
    }
    FXManager manager(false, false);
    bool ok = true;

    FXBeam::Type bolt;
    Named(bolt, manager, "zubr_lightning");
    bolt.duration = 0.4f;
    bolt.blending = 2; // additive
    bolt.texture = "glow.tga";
    bolt.length = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    bolt.noise = {{0.0f, 0.3f}, {1.0f, 0.1f}};
    bolt.segments = {{0.0f, 8.0f}, {1.0f, 8.0f}};
    bolt.uOffset = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    bolt.uRepeat = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    bolt.width = {{0.0f, 0.6f}, {1.0f, 0.2f}};
    bolt.colour = {{0.0f, MathPrim::Colour::FromARGB(0xFFC8DCFFu)}, {1.0f, MathPrim::Colour::FromARGB(0x004060FFu)}};
    ok = Save(manager, bolt) && ok;

    FXTrail::Type streak;
    Named(streak, manager, "zubr_shell_streak");
    streak.length = 0.3f;
    streak.width = 0.25f;
    streak.blending = 2;
    streak.texture = "glow.tga";
    streak.colourHead = MathPrim::Colour::FromARGB(0xFFFFE0A0u);
    streak.colourTail = MathPrim::Colour::FromARGB(0x00FF8000u);
    streak.duration = 5.0f;
    streak.fadeOutTime = 0.1f;
    ok = Save(manager, streak) && ok;

    FXLight::Type flash;
    Named(flash, manager, "zubr_muzzle_light");
    flash.duration = 0.2f;
    flash.radius = {{0.0f, 6.0f}, {1.0f, 2.0f}};
    flash.attenuation = {{0.0f, 0.1f}, {1.0f, 0.3f}};
    flash.colour = {{0.0f, MathPrim::Colour::FromARGB(0xFFFFD080u)}, {1.0f, MathPrim::Colour::FromARGB(0xFF000000u)}};
    ok = Save(manager, flash) && ok;
    ok = WriteParticleEffects(manager) && ok;
    std::filesystem::create_directories(modData / "Art" / "Events");
    ok = WriteTreeEvents() && ok;

    FilePath::RemoveAllAliases();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: MakeSampleEffects <engine data folder> [<mod data folder>]\n");
        return 2;
    }
    if (!WriteFallbackTexture(argv[1])) return 1;
    if (argc == 3 && !(WriteSampleEffects(argv[2]) && WriteSampleDecals(argv[2]))) return 1;
    return 0;
}
