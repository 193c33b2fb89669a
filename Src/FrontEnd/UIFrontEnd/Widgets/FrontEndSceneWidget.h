#pragma once
// The custom widget a menu shows the main front-end scene in (FrontEndScene.h):
// attached while its screen shows, it passes the frame time on and its
// render callback draws the scene into the widget's rectangle, the scene's
// light on from Attach to Detach. Main thread only.
#include <cstdint>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"

class FrontEndScene;

class FrontEndSceneWidget {
public:
    FrontEndSceneWidget(UI::Screen* screen, const char* widgetName);
    ~FrontEndSceneWidget();
    FrontEndSceneWidget(const FrontEndSceneWidget&) = delete;
    FrontEndSceneWidget& operator=(const FrontEndSceneWidget&) = delete;

    void BindSceneRender();
    // The scene is not owned; it outlives the attachment.
    void Attach(FrontEndScene* scene);
    void Detach();
    void Update(float dt);

    FrontEndScene* GetScene() const { return m_scene; }
    int64_t GetBackgroundLight() const { return m_light.GetId(); }
    // The widget's render callback.
    void Render();

private:
    UI::CustomWidget m_widget;
    SceneBackgroundLight m_light;
    FrontEndScene* m_scene = nullptr; // not owned
};
