/*
 * Keeps the requested state of a menu scene and touches no model. Attach restarts the clock and
 * clears the highlight; while detached, updates and highlights are dropped. Detach leaves the
 * folder and scene time readable.
 */
#include "Src/FrontEnd/CampaignMenuSceneWidget.h"

CampaignMenuSceneWidget::CampaignMenuSceneWidget(UI::Screen* screen, const char* widgetName)
    : UI::CustomWidget(screen, widgetName)
{}

void CampaignMenuSceneWidget::Attach()
{
    m_attached = true;
    m_folder = kSceneFolder;
    m_sceneTime = 0.0f;
    m_side = kNoSide;
    m_selected = false;
}

void CampaignMenuSceneWidget::Detach()
{
    m_attached = false;
    m_side = kNoSide;
    m_selected = false;
}

void CampaignMenuSceneWidget::Update(float frameTime)
{
    if (!m_attached) return;
    // Written so that a time that is not a number advances by nothing.
    if (!(frameTime > 0.0f)) return;
    // A frame of 0.5 s adds 0.125 s, one of 0.016 s adds itself.
    m_sceneTime += frameTime < kMaxFrameTime ? frameTime : kMaxFrameTime;
}

void CampaignMenuSceneWidget::Highlight(int32_t side, bool selected)
{
    if (!m_attached) return;
    if (side != kFirstSide && side != kSecondSide) {
        m_side = kNoSide;
        m_selected = false;
        return;
    }
    m_side = side;
    m_selected = selected;
}
