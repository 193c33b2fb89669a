/*
 * Steps an art label through a list of textures from its screen's update callback, ignoring the
 * frame time passed in. AddFrame and SetDuration both recompute the shared interval, so they may
 * be called in either order.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/AnimatedArtLabel.h"

#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"

AnimatedArtLabel::AnimatedArtLabel(const char* screenName, const char* widgetName)
{
    UI::Screen* screen = screenName != nullptr ? UI::ScreenManager::i().FindScreen(screenName) : nullptr;
    if (screen != nullptr && Bind(screen, widgetName)) BindUpdate([this](float) { Advance(); });
}

void AnimatedArtLabel::AddFrame(const char* textureName)
{
    m_frames.emplace_back(textureName != nullptr ? textureName : "");
    UpdateInterval();
}

void AnimatedArtLabel::SetDuration(float seconds)
{
    m_duration = seconds;
    UpdateInterval();
}

void AnimatedArtLabel::UpdateInterval()
{
    // Until a frame is added the interval stays at the largest float. Four frames over 2 seconds
    // give 0.5 each.
    if (!m_frames.empty()) m_interval = m_duration / static_cast<float>(m_frames.size());
}

void AnimatedArtLabel::Advance()
{
    if (m_frames.empty()) return;
    const float now = Plat::Time::GetSeconds();
    if (!(now - m_lastChange > m_interval)) return;
    m_lastChange = now;
    // Wraps at the end: three frames go 0, 1, 2, 0.
    m_index = static_cast<int32_t>((static_cast<size_t>(m_index) + 1) % m_frames.size());
    const std::string& texture = m_frames[static_cast<size_t>(m_index)];
    if (m_slot != -1) {
        SetTexture(texture.c_str(), m_slot);
    } else {
        SetTexture(texture.c_str());
    }
}
