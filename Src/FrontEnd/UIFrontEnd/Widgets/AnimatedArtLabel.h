#pragma once
// An art label that cycles through textures: every frame of its screen it
// looks at the running clock (Plat::Time::GetSeconds) and, once more than
// the frame interval (the duration over the number of frames) has passed
// since its last change, shows the next texture. With one frame it sets the
// same texture again once per interval. Main thread only.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"

class AnimatedArtLabel : public UI::ArtLabel {
public:
    // Binds the label on the screen of that name (when it exists) and its
    // update handler.
    AnimatedArtLabel(const char* screenName, const char* widgetName);

    void AddFrame(const char* textureName);
    void SetDuration(float seconds);
    // -1: the label's normal texture.
    void SetTextureSlot(int32_t slot) { m_slot = slot; }
    float GetDuration() const { return m_duration; }
    int32_t GetFrameCount() const { return static_cast<int32_t>(m_frames.size()); }
    int32_t GetFrameIndex() const { return m_index; }

    // The update handler.
    void Advance();

private:
    void UpdateInterval();

    std::vector<std::string> m_frames;
    int32_t m_index = 0;
    float m_duration = 1.0f;
    float m_interval = std::numeric_limits<float>::max();
    int32_t m_slot = -1;
    float m_lastChange = 0.0f;
};
