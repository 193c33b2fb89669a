#include "Mods/Zubr/ZubrHud.h"

#include "Engine/UI/ScreenManager.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SelectionInterface.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/MiniMapInterface.h"
#include "Mods/ModApi/UIInterface.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <string>
#include <utility>
#include <vector>

namespace Zubr {
namespace {

// Normalised screen coordinates: a band along the bottom, one line of text
// above the other.
constexpr UI::Rect2f kPanelRect{0.0f, 1.0f, 0.9f, 1.0f};
constexpr uint32_t kPanelFill = 0xFF161B21u;
constexpr UI::Rect2f kResourcesRect{0.01f, 0.99f, 0.91f, 0.95f};
constexpr UI::Rect2f kSelectionRect{0.01f, 0.99f, 0.95f, 0.99f};
// Above the band at the right: 0.2 of the width, as tall as it is wide
// on a 4:3 window.
constexpr UI::Rect2f kMinimapRect{0.79f, 0.99f, 0.62f, 0.89f};

std::u16string Widen(const std::string& text)
{
    // Blueprint names and figures are ASCII.
    return std::u16string(text.begin(), text.end());
}

} // namespace

Hud::Hud(UI::Screen& screen, UIInterface* gameScreen, SelectionInterface* selection) : m_selectionSource(selection)
{
    m_panel.Bind(&screen, kPanelName);
    m_panel.SetRect(kPanelRect);
    // The band is opaque: the world view draws above it only, and what the
    // frame held before (a cinematic's full-window view, or nothing) must
    // not show through under the lines.
    if (UI::Widget* band = screen.FindWidget(kPanelName)) band->fills[UI::kTextureNormal] = kPanelFill;
    m_panel.BindChild(m_resources, kResourcesName);
    m_panel.BindChild(m_selection, kSelectionName);
    m_resources.SetRect(kResourcesRect);
    m_selection.SetRect(kSelectionRect);
    m_resources.SetTextColour(kTextColour);
    m_selection.SetTextColour(kTextColour);
    m_minimapWidget.Bind(&screen, kMinimapName);
    m_minimapWidget.SetRect(kMinimapRect);
    if (gameScreen != nullptr) {
        gameScreen->BindHudPanel(kPanelName);
        gameScreen->BindMinimap(kMinimapName);
        m_minimap = gameScreen->GetMinimap();
    }
    if (m_selectionSource != nullptr) m_selectionSource->AddSelectionObserver(this);
}

Hud::~Hud()
{
    if (m_selectionSource != nullptr) m_selectionSource->RemoveSelectionObserver(this);
}

std::u16string Hud::ResourceText(const Player* player)
{
    if (player == nullptr) return {};
    return Widen("Resources " + std::to_string(player->GetResources()) + "   Units " +
                 std::to_string(player->GetEntityIDs().size()) + "/" + std::to_string(kPopulationCap));
}

std::u16string Hud::SelectionText(const World* world, const EntityGroup& selection)
{
    // Each kind once, where it first appears, with how many there are.
    std::vector<std::pair<std::string, int32_t>> kinds;
    for (uint32_t id : selection) {
        const Entity* entity = world != nullptr ? world->GetEntity(id) : nullptr;
        if (entity == nullptr) continue;
        const std::string name = entity->GetBlueprint() != nullptr ? entity->GetBlueprint()->GetName() : "unit";
        bool found = false;
        for (auto& [kind, count] : kinds) {
            if (kind == name) {
                ++count;
                found = true;
                break;
            }
        }
        if (!found) kinds.emplace_back(name, 1);
    }
    if (kinds.empty()) return {};
    std::string text = "Selected: ";
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) text += ", ";
        text += kinds[i].first;
        if (kinds[i].second > 1) text += " x" + std::to_string(kinds[i].second);
    }
    return Widen(text);
}

size_t Hud::PostBlips(MiniMapInterface& minimap, const World& world)
{
    minimap.ClearBlips();
    size_t posted = 0;
    world.ForEachEntity([&](const Entity& entity) {
        const Player* owner = entity.GetOwner();
        if (owner == nullptr) return;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        entity.GetPosition(x, y, z);
        minimap.AddPlayerBlip(x, z, owner);
        ++posted;
    });
    return posted;
}

void Hud::SetLine(UI::TextLabel& label, std::u16string& shown, std::u16string text)
{
    if (!m_firstUpdate && text == shown) return;
    shown = std::move(text);
    label.SetText(shown);
    ++m_textChanges;
}

void Hud::Update(const World* world, int32_t localPlayerId)
{
    if (m_minimap != nullptr && world != nullptr) PostBlips(*m_minimap, *world);
    const Player* player = world != nullptr ? world->GetPlayerFromID(localPlayerId) : nullptr;
    SetLine(m_resources, m_resourcesShown, ResourceText(player));
    if (m_selectionChanged || m_firstUpdate) {
        // A unit that died leaves the selection, which the observer hears.
        static const EntityGroup kNone;
        SetLine(m_selection, m_selectionShown,
                SelectionText(world, m_selectionSource != nullptr ? m_selectionSource->GetSelection() : kNone));
        m_selectionChanged = false;
    }
    m_firstUpdate = false;
}

void Hud::OnCinematic(bool started)
{
    // The lines, not the band: the band is the screen's to show and hide.
    m_resources.SetVisible(!started);
    m_selection.SetVisible(!started);
}

void Hud::OnInputDisabled(bool disabled)
{
    const uint32_t colour = disabled ? kLockedTextColour : kTextColour;
    m_resources.SetTextColour(colour);
    m_selection.SetTextColour(colour);
}

} // namespace Zubr
