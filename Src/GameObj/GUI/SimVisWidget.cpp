#include "Src/GameObj/GUI/SimVisWidget.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/NISletFade.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisTerrainAnimator.h"

namespace {

GameObj* RunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

// The outlines' colours: the game's team colours while it has them.
class TeamRelationColours final : public DecoratorHandler::RelationColours {
public:
    bool GetRelationColour(const Player* local, const Player* owner, int32_t variant, uint32_t& colour,
                           int32_t& relation) const override
    {
        const TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
        if (!defaults) return false;
        colour = defaults->GetRelationColour(local, owner, variant, relation);
        return true;
    }
};
const TeamRelationColours kTeamRelationColours;

} // namespace

SimVisWidget::SimVisWidget()
    : m_registration{&m_enviroHandler,
                     &m_skyHandlerStencil,
                     &m_skyHandler,
                     &m_terrainHandler,
                     &m_terrainOverlayHandler,
                     &m_animatorHandler,
                     &m_ghostHandler,
                     &m_shadowHandler,
                     &m_fxHandler,
                     &m_lightManagerHandler,
                     &m_decoratorHandler,
                     &m_terrainDecoratorHandler,
                     &m_buildingDecoratorHandler,
                     &m_bandBoxHandler,
                     &m_clHandler,
                     &m_oceanHandler,
                     &m_markersHandler,
                     &m_zarvGroupsHandler,
                     &m_nisletAnimHandler,
                     &m_persistentBodiesHandler,
                     &m_soundHandler,
                     &m_boundVolumeHandler}
{
    m_view.SetProjectionKind(vx::View::kPerspective);
    m_animatorHandler.SetPlayerRelations(&m_playerRelations);
    m_ghostHandler.SetPlayerRelations(&m_playerRelations);
    m_persistentBodiesHandler.SetPlayerRelations(&m_playerRelations);
    m_animatorHandler.SetDebugRender(&m_debugRender);
    SimVis* visuals = SimVis::Instance();
    if (!visuals) return;
    // The game object keeps its terrain animator as the rules see it.
    GameObj* game = RunningGame();
    auto* terrainAnimator = game ? static_cast<SimVisTerrainAnimator*>(game->GetTerrainAnimator()) : nullptr;
    m_terrainDecoratorHandler.SetTerrainAnimator(terrainAnimator);
    m_buildingDecoratorHandler.SetTerrainAnimator(terrainAnimator);
    m_decoratorHandler.SetRelationColours(&kTeamRelationColours);
    for (DebugViewPass* view :
         std::initializer_list<DebugViewPass*>{&m_markersHandler, &m_zarvGroupsHandler, &m_boundVolumeHandler}) {
        view->SetDebugRender(&m_debugRender);
    }
    for (SimVisHandler* handler : m_registration) visuals->AddHandler(handler);
    m_terrainOverlayHandler.SetEnabled(false);
    m_markersHandler.SetEnabled(false);
    m_zarvGroupsHandler.SetEnabled(false);
}

SimVisWidget::~SimVisWidget()
{
    m_widget.Unbind();
    SetSelection(nullptr);
    m_terrainDecoratorHandler.SetTerrainAnimator(nullptr);
    m_buildingDecoratorHandler.SetTerrainAnimator(nullptr);
    if (SimVis* visuals = SimVis::Instance()) {
        for (SimVisHandler* handler : m_registration) visuals->RemoveHandler(handler);
    }
}

void SimVisWidget::SetSelection(SelectionCL* selection)
{
    m_bandBoxHandler.SetSelection(selection);
    m_decoratorHandler.SetSelection(selection);
}

bool SimVisWidget::Bind(UI::Screen* screen, const char* widgetName)
{
    return m_widget.Bind(screen, widgetName) && m_widget.BindRender([this] { Render(); });
}

void SimVisWidget::Render()
{
    SimVis* visuals = SimVis::Instance();
    if (!visuals) return;
    World* world = nullptr;
    Player* localPlayer = nullptr;
    if (GameObj* game = RunningGame()) {
        world = game->GetWorld();
        localPlayer = game->GetLocalPlayer();
    }

    const int32_t depthFunc = vxGetDepthFunc();
    const bool depthWrite = vxGetDepthWrite();
    vxSetDepthFunc(kDepthLessEqual);
    vxSetDepthWrite(true);
    m_view.SetFromCamera(visuals->GetCamera());
    m_view.Apply();
    visuals->Render(world, localPlayer);
    m_debugRender.Render();
    // The cinematics' screen fade covers the drawn world.
    if (FadeAnim* fade = FadeAnim::Instance()) fade->Render();
    m_view.Restore();
    vxSetDepthFunc(depthFunc);
    vxSetDepthWrite(depthWrite);
}
