/*
 * Ties a 3D scene and its background light to a menu widget. The render callback is bound at
 * construction, before any scene exists, so Render, Update and Highlight do nothing until Load has
 * run and again after Unload.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/CampaignFrontEndSceneWidget.h"

#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

CampaignFrontEndSceneWidget::CampaignFrontEndSceneWidget(UI::Screen* screen, const char* widgetName)
    : m_widget(screen, widgetName)
{
    m_widget.BindRender([this] { Render(); });
}

CampaignFrontEndSceneWidget::~CampaignFrontEndSceneWidget()
{
    // The scene and light go first, then the callback, which captures this and must not outlive
    // the object.
    Unload();
    m_widget.Unbind();
}

void CampaignFrontEndSceneWidget::Load()
{
    m_scene = CampaignFrontEndScene::Create(CampaignFrontEndScene::kModelName, true);
    m_side = CampaignFrontEndScene::kNoSide;
    m_hover = false;
    if (CampaignFrontEndCameraPath* path = m_scene->GetCameraPath()) path->SetActive(true);
    SetBackgroundLight(true);
}

void CampaignFrontEndSceneWidget::Unload()
{
    SetBackgroundLight(false);
    m_scene.reset();
}

void CampaignFrontEndSceneWidget::Update(float dt)
{
    if (m_scene) m_scene->Update(ClampSceneFrameTime(dt));
}

void CampaignFrontEndSceneWidget::Highlight(int32_t side, bool hover)
{
    if (!m_scene) return;
    m_side = side;
    m_hover = hover;
    m_scene->Highlight(side, hover);
}

void CampaignFrontEndSceneWidget::SetBackgroundLight(bool on)
{
    m_light.Set(on, CampaignFrontEndScene::Light());
}

void CampaignFrontEndSceneWidget::Render()
{
    if (!m_scene) return;
    if (CampaignFrontEndCameraPath* path = m_scene->GetCameraPath()) {
        // Read on each draw, so the camera follows a widget whose rectangle has changed. The
        // members are passed horizontal pair first.
        const UI::Rect2f rect = m_widget.GetRect();
        SetCameraScreenRect(path->GetCamera(), {rect.left, rect.right, rect.top, rect.bottom});
    }
    m_scene->Render();
}
