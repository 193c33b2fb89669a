/*
 * Passes the frame time and the widget's render callback on to the attached scene; with none
 * attached, both do nothing. The background light is switched by Attach and Detach, not by whether
 * a scene is set.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/FrontEndSceneWidget.h"

#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

FrontEndSceneWidget::FrontEndSceneWidget(UI::Screen* screen, const char* widgetName) : m_widget(screen, widgetName) {}

FrontEndSceneWidget::~FrontEndSceneWidget()
{
    // Detach comes first, so a scene still attached is deactivated and the light put out before
    // the widget unbinds.
    Detach();
    m_widget.Unbind();
}

void FrontEndSceneWidget::BindSceneRender()
{
    m_widget.BindRender([this] { Render(); });
}

void FrontEndSceneWidget::Attach(FrontEndScene* scene)
{
    m_scene = scene;
    if (m_scene && m_scene->GetCameraPath()) m_scene->GetCameraPath()->SetActive(true);
    m_light.Set(true, FrontEndScene::Light());
}

void FrontEndSceneWidget::Detach()
{
    if (m_scene) {
        m_scene->Deactivate();
        m_scene = nullptr;
    }
    m_light.Set(false, FrontEndScene::Light());
}

void FrontEndSceneWidget::Update(float dt)
{
    if (m_scene) m_scene->Update(ClampSceneFrameTime(dt));
}

void FrontEndSceneWidget::Render()
{
    if (!m_scene) return;
    if (FrontEndCameraPath* path = m_scene->GetCameraPath()) {
        const UI::Rect2f rect = m_widget.GetRect();
        // Set again at each draw, so the camera follows a widget that moves or resizes.
        SetCameraScreenRect(path->GetCamera(), {rect.left, rect.right, rect.top, rect.bottom});
    }
    m_scene->Render();
}
