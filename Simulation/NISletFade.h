#pragma once
// The screen fade: one colour over the whole screen whose opacity eases
// (half a cosine) from a start alpha to an end alpha over a duration. There
// is one, made with the cinematics table and kept in it; the table writes
// only its base chunk and passes over it when read. A fade that ended at a
// positive alpha keeps covering the screen.
//
// The alpha of a frame is taken before that frame's time is added, so the
// first frame shows the start alpha; the frame that reaches the duration
// shows the end alpha and finishes.
//
// Main thread only.
#include "Simulation/NISletAnim.h"

#include "Cross/Vantix/Common/View.h"

class FadeAnim final : public NISletAnimTempl<NISletAnim::Type_Fade> {
public:
    FadeAnim();
    ~FadeAnim() override;

    // Builds the fade, adds it to the process-wide table and makes it the
    // instance (nothing without a table). Destroy removes (deletes) it.
    static FadeAnim* Create();
    static FadeAnim* Instance();
    static void Destroy();

    bool Play(const NISletPlayRequest& request) override;
    bool Update(float dt) override;
    bool Stop() override;
    // Over the drawn world: nothing while neither playing nor visible.
    void Render();
    // Saved games keep the fade's run: the base state, then duration,
    // colour, start, end and current alpha, elapsed and the visible byte
    // (numbers that are not finite read as defaults, a negative elapsed
    // time as 0, so that a loaded fade still ends).
    void WritePlayState(Chunky& chunky) const override;
    void ReadPlayState(Chunky& chunky) override;

    // The settings and the run of a fade as a saved game holds them. The
    // table keeps its own fade and builds none when it reads a saved one:
    // a fade built for it would take an id, and every animation after it
    // one id more than in the game that saved.
    struct SavedRun {
        bool playing = false;
        bool paused = false;
        int32_t pauseCredit = 0;
        float duration = 0.0f;
        uint32_t colour = 0xFF000000u;
        float startAlpha = 1.0f;
        float endAlpha = 0.0f;
        float alpha = 0.0f;
        float elapsed = 0.0f;
        bool visible = false;
    };
    static SavedRun ReadRun(Chunky& chunky);
    // Takes over a saved run, joining the running list of `manager` when
    // it plays (leaving it when not).
    void TakeRunOf(const SavedRun& run, NISletAnimManager& manager);

    void SetColour(uint32_t argb) { m_colour = argb; }
    void SetStartAlpha(float alpha) { m_startAlpha = alpha; }
    void SetEndAlpha(float alpha) { m_endAlpha = alpha; }
    void SetDuration(float seconds) { m_duration = seconds; }
    void SetCallback(const NISletCallback& callback) { m_callback = callback; }
    float GetAlpha() const { return m_alpha; }
    uint32_t GetColour() const { return m_colour; }
    bool IsVisible() const { return m_visible; }

private:
    void ApplyRun(const SavedRun& run);

    float m_duration = 0.0f;
    uint32_t m_colour = 0xFF000000u;
    float m_startAlpha = 1.0f;
    float m_endAlpha = 0.0f;
    float m_alpha = 0.0f;
    float m_elapsed = 0.0f;
    bool m_visible = false;
    NISletCallback m_callback;
    vx::View m_view;
};
