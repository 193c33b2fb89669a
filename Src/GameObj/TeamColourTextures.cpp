#include "Src/GameObj/TeamColourTextures.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"
#include "Src/GameSetup/TeamColourPattern.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The forced texture set's file in the texture's folder: the numbered
// default of the slot for "ui_skirmish", else the set's own name.
std::string ForcedTexturePath(const char* texturePath, const char* forced, int32_t slot)
{
    char alias[FilePath::kMaxPath] = {}, folder[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(texturePath, alias, folder, file, nullptr);
    const std::string name = std::string(forced) == "ui_skirmish"
                                 ? std::string(file) + "_default_" + std::to_string(slot)
                                 : std::string(file) + "_" + forced;
    const std::string extension = std::string(".") + GetTextureFileExtension();
    char out[FilePath::kMaxPath] = {};
    FilePath::MakePath(out, *alias ? alias : "DATA", folder, name.c_str(), extension.c_str());
    return out;
}

// The slot's texture for the player, or null when the exported texture
// serves.
std::unique_ptr<Texture> MakeSlotTexture(const char* modelName, const char* texturePath, const Player* player,
                                         int32_t slot, const TeamColourUIDefaults& defaults, bool fullRes)
{
    if (const char* forced = defaults.GetForcedTexture(player)) {
        dbWarningf(DB_CODE("PREC"), "GAME -- '%s': Forcing default texture '%s' for slot %d", modelName, texturePath,
                   slot);
        return Texture::LoadFromFile(ForcedTexturePath(texturePath, forced, slot).c_str(), true);
    }
    if (const TeamColour::UnitCustomization* customization = defaults.GetCustomization(player)) {
        dbWarningf(DB_CODE("PREC"), "GAME -- '%s': Team colouring texture '%s' for slot %d", modelName, texturePath,
                   slot);
        std::unique_ptr<Image> image = TeamColour::ComposeTeamColourImage(
            texturePath, *customization, defaults.GetBadge(player), defaults.GetBanner(player));
        if (!image) return nullptr;
        const int32_t halvings = GetDetailMipDrop() + (fullRes ? 0 : 1);
        return Texture::CreateFromImage(TextureFormatOfImage(*image), *image, true, true, halvings);
    }
    dbWarningf(DB_CODE("PREC"), "GAME -- '%s': Using exported texture '%s' for slot %d", modelName, texturePath, slot);
    return nullptr;
}

void ColourShader(ShaderImp& shader, const char* modelName, const std::vector<const Player*>& players,
                  const TeamColourUIDefaults& defaults, bool fullRes)
{
    Inv::Resource* exported = shader.GetChannelTexture(0);
    if (!shader.GetParamFlag() || shader.GetVariantCount() != 0 || !exported || !exported->GetData()) return;
    // The name is copied: the texture may go below.
    const std::string texturePath = exported->GetData()->GetName();
    if (!TeamColour::TeamColourPatternExists(texturePath.c_str(), modelName)) return;

    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    shader.SetVariantCount(kTeamColourSlots);
    // Slots without a texture of their own show the exported texture, even
    // after a painted one has taken its place on the diffuse channel (it
    // would show another player's colours). Held while the slots are made.
    exported->AddRef();
    bool replacedExported = false;
    for (const Player* player : players) {
        int32_t slot = -1;
        if (!player || !defaults.FindByKey(player, slot)) continue;
        if (slot >= kTeamColourSlots) {
            // A shader holds a texture for the first slots only; the
            // player's units show the exported texture.
            dbWarningf(DB_CODE("PREC"), "GAME -- '%s': No texture slot %d for '%s'", modelName, slot,
                       texturePath.c_str());
            continue;
        }
        Inv::Resource* made = nullptr;
        if (std::unique_ptr<Texture> texture =
                MakeSlotTexture(modelName, texturePath.c_str(), player, slot, defaults, fullRes)) {
            made = warehouse.AddHiddenResource(std::unique_ptr<Inv::NamedResource>(std::move(texture)),
                                               TextureTypeInfo::Instance());
        }
        Inv::Resource* previous = nullptr;
        shader.SwapVariantTexture(&previous, slot, made ? made : exported);
        if (previous) previous->Release();
        if (made && !replacedExported) {
            replacedExported = true;
            shader.SetChannelTexture(0, made);
        }
    }
    exported->Release();
    // Gone unless a slot shows it.
    if (replacedExported) warehouse.Flush(exported, TextureTypeInfo::Instance());
}

} // namespace

void ApplyTeamColourTextures(const RenderModel& model, const std::vector<const Player*>& players,
                             const TeamColourUIDefaults& defaults, bool fullRes)
{
    const MeshGroup* group = model.GetMeshGroup();
    if (!group) return;
    for (int32_t m = 0; m < group->GetMaterialCount(); ++m) {
        Inv::Resource* holder = group->GetMaterial(m).shader;
        auto* shader = holder ? dynamic_cast<ShaderImp*>(holder->GetData()) : nullptr;
        if (shader) ColourShader(*shader, model.GetName(), players, defaults, fullRes);
    }
}
