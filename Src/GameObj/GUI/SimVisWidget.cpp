#include "Src/GameObj/GUI/SimVisWidget.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "simvis/SimVis.h"

SimVisWidget::SimVisWidget()
{
    m_view.SetProjectionKind(vx::View::kPerspective);
    if (SimVis* visuals = SimVis::Instance()) {
        visuals->AddHandler(&m_terrainHandler);
        visuals->AddHandler(&m_animatorHandler);
    }
}

SimVisWidget::~SimVisWidget()
{
    m_widget.Unbind();
    if (SimVis* visuals = SimVis::Instance()) {
        visuals->RemoveHandler(&m_terrainHandler);
        visuals->RemoveHandler(&m_animatorHandler);
    }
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
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        if (GameObj* game = app->GetRunningGameObj()) {
            world = game->GetWorld();
            localPlayer = game->GetLocalPlayer();
        }
    }

    const int32_t depthFunc = vxGetDepthFunc();
    const bool depthWrite = vxGetDepthWrite();
    vxSetDepthFunc(kDepthLessEqual);
    vxSetDepthWrite(true);
    m_view.SetFromCamera(visuals->GetCamera());
    m_view.Apply();
    visuals->Render(world, localPlayer);
    m_view.Restore();
    vxSetDepthFunc(depthFunc);
    vxSetDepthWrite(depthWrite);
}
