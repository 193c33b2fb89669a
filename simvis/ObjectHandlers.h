#pragma once
// The passes of what the world shows besides the entities' own models:
// - GhostHandler (order 1.2): the fog-of-war ghosts, through the global
//   ghost manager (GhostManager::Update with the view volume, then Render);
// - PersistentBodiesHandler (1.21): the remains of dead entities, through
//   the global persistent-body manager;
// - TerrainDecoratorHandler (1.0) and BuildingDecoratorHandler (4.0): what
//   the game rules show on the ground (the terrain animator): the first
//   collects the animator's finished terrain objects every frame, enabled
//   or not;
// - DecoratorHandler (2.0): the entities' decorators (health bars and the
//   like) for the selection controller's view;
// - NISletAnimHandler (0.25): its place in the order for the cinematics;
//   it draws nothing (the cinematics' camera paths move the camera through
//   the camera manager).
// Each skips what it needs while its outside object is missing (no
// manager, no terrain animator, no selection controller). The world view
// of the in-game screen makes the handlers, hands them its references
// before adding them to SimVis and clears the references after removing
// them. Main thread only.
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Sim/EntityGroup.h"
#include "math/Vector3f.h"
#include "simvis/Decorator.h"
#include "simvis/OutlineBuilder.h"
#include "simvis/SimVisHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Entity;
class Player;
class SelectionCL;
class SimVisAnimator;
class SimVisPlayerRelations;
class SimVisTerrainAnimator;

class GhostHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "GhostHandler";
    static constexpr float kOrder = 1.2f;
    GhostHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
    // The game's player relations that choose the team-colour variant (not
    // owned; outlive the handler; null: the plain variant).
    void SetPlayerRelations(const SimVisPlayerRelations* relations) { m_relations = relations; }

private:
    const SimVisPlayerRelations* m_relations = nullptr;
};

class PersistentBodiesHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "PersistentBodiesHandler";
    static constexpr float kOrder = 1.21f;
    PersistentBodiesHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
    // The game's player relations that choose the team-colour variant (not
    // owned; outlive the handler; null: the plain variant).
    void SetPlayerRelations(const SimVisPlayerRelations* relations) { m_relations = relations; }

private:
    const SimVisPlayerRelations* m_relations = nullptr;
};

// The terrain animator both ground passes work on: not owned (the game's),
// null before the world view sets it.
class TerrainAnimatorPass {
public:
    void SetTerrainAnimator(SimVisTerrainAnimator* animator) { m_terrainAnimator = animator; }
    SimVisTerrainAnimator* GetTerrainAnimator() const { return m_terrainAnimator; }

private:
    SimVisTerrainAnimator* m_terrainAnimator = nullptr;
};

class TerrainDecoratorHandler final : public SimVisHandler, public TerrainAnimatorPass {
public:
    static constexpr const char* kName = "TerrainDecoratorHandler";
    static constexpr float kOrder = 1.0f;
    TerrainDecoratorHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    // The animator's item groups, while enabled.
    void Render(const SimVisFrameContext& context) override;
};

class BuildingDecoratorHandler final : public SimVisHandler, public TerrainAnimatorPass {
public:
    static constexpr const char* kName = "BuildingDecoratorHandler";
    static constexpr float kOrder = 4.0f;
    BuildingDecoratorHandler() : SimVisHandler(kName, kOrder) {}
    // The animator's box records, while enabled.
    void Render(const SimVisFrameContext& context) override;
};

// What the player needs to see about units, on top of the world: the
// outline of every selected unit and of the units under the cursor in the
// colour of their relation to the local player, a short blinking of units
// the game points out (SimVisAnimator::ShowPopup: count x 0.2 s, five blinks
// a second), the entities' decorators and the hotkey-group numbers under
// selected units. Outlines are in world space (the circles of one group
// merge where units overlap and follow the terrain; a unit whose blueprint
// has a rectangular ground shape gets the edges of its ground rectangle;
// under a floating unit the outline stays flat a metre below it), the rest
// in screen space.
// Draws nothing without a selection controller.
class DecoratorHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "DecoratorHandler";
    static constexpr float kOrder = 2.0f;
    static constexpr const char* kSettingsFile = "Data:Art\\UI\\InGameUI.lua";
    static constexpr float kBlinkSeconds = 0.2f;

    // The relation of an owner to the local player (0 world, 1 own, 2 ally,
    // 3 enemy) and its colour in a variant (0 normal, 1 under the cursor),
    // from the team colours above this layer; false while there are none.
    // Without them the outlines take plain colours of their own.
    class RelationColours {
    public:
        virtual ~RelationColours() = default;
        virtual bool GetRelationColour(const Player* local, const Player* owner, int32_t variant, uint32_t& colour,
                                       int32_t& relation) const = 0;
    };
    struct PopupEntry {
        float age = 0.0f;
        int32_t count = 0;
        uint32_t entityId = 0; // found again in the world each time: gone entities are skipped
    };

    // Loads the decorator settings from kSettingsFile (a missing file keeps
    // the defaults) and makes the icons' shader.
    DecoratorHandler();
    ~DecoratorHandler() override;
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;

    // Not owned (the world view's); null before it is set.
    void SetSelection(SelectionCL* selection) { m_selection = selection; }
    SelectionCL* GetSelection() const { return m_selection; }
    // Not owned; null: plain colours.
    void SetRelationColours(const RelationColours* colours) { m_relationColours = colours; }

    void SetSelectionOutlinesOn(bool on) { m_selectionOutlinesOn = on; }
    bool IsSelectionOutlinesOn() const { return m_selectionOutlinesOn; }
    void SetDecoratorsOn(bool on) { m_decoratorsOn = on; }
    bool IsDecoratorsOn() const { return m_decoratorsOn; }

    // The blink list.
    void AddPopup(uint32_t entityId, int32_t count);
    void AgePopups(float dt);
    const std::vector<PopupEntry>& GetPopups() const { return m_popups; }
    bool IsInBlinkList(uint32_t entityId) const;

    DecoratorSettings& GetSettings() { return *m_settings; }
    // The digits ('1'..'9', '0' for the tenth) of the selection's hotkey
    // groups that hold the entity or, for a squad member, any of its squad,
    // joined by ','.
    static std::u16string HotkeyGroupText(SelectionCL& selection, const Entity& entity);

private:
    void DrawPopups(const SimVisFrameContext& context);
    void DrawSelectionOutlines(const SimVisFrameContext& context);
    void DrawGroupOutlines(const SimVisFrameContext& context, const EntityGroup& group, bool hover);
    void DrawOutlines(const SimVisFrameContext& context);
    void DecorateEntity(const SimVisFrameContext& context, const Entity& entity, bool hover, float fade);
    void AddCircleOutline(const Entity& entity, SimVisAnimator& animator, uint32_t colour);
    // The four edges of the animator's ground rectangle, each draped on the
    // terrain (or flat under a floating entity) and drawn at once.
    void DrawRectOutline(const SimVisFrameContext& context, const Entity& entity, SimVisAnimator& animator,
                         uint32_t colour);
    void DrawPolyline(const std::vector<Math::Vector3f>& points, uint32_t colour);
    void DrawStats(const SimVisFrameContext& context);
    void DrawHotkeyText(const CameraDesc& camera, SimVisAnimator& animator, const std::u16string& text);

    SelectionCL* m_selection = nullptr;
    const RelationColours* m_relationColours = nullptr;
    bool m_selectionOutlinesOn = true;
    bool m_decoratorsOn = true;
    std::vector<vx::ImmediateVertex> m_polyline;
    std::vector<PopupEntry> m_popups;
    std::unique_ptr<DecoratorSettings> m_settings;
    std::unique_ptr<DecoratorIconShader> m_iconShader;
    std::vector<Math::Vector3f> m_edgePoints;
    OutlineBuilder m_outline; // the circles of the group being drawn
};

class NISletAnimHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "NISletAnimHandler";
    static constexpr float kOrder = 0.25f;
    NISletAnimHandler() : SimVisHandler(kName, kOrder) {}
};
