#include "Simulation/NISletFade.h"

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/ColourPack.h"
#include "math/MathFunc.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// The fade in the process-wide table (owned by the table).
FadeAnim* g_fadeInstance = nullptr;
constexpr int32_t kDepthAlways = 7;
} // namespace

FadeAnim::FadeAnim()
{
    // Vertices are given in clip coordinates: no projection, no view.
    m_view.SetProjectionKind(0);
}

FadeAnim::~FadeAnim()
{
    RemoveFromActive();
    if (g_fadeInstance == this) g_fadeInstance = nullptr;
}

FadeAnim* FadeAnim::Create()
{
    NISletAnimManager* manager = NISletAnimManager::Instance();
    if (manager == nullptr) return nullptr;
    auto fade = std::make_unique<FadeAnim>();
    g_fadeInstance = fade.get();
    manager->Add(std::move(fade));
    return g_fadeInstance;
}

FadeAnim* FadeAnim::Instance()
{
    return g_fadeInstance;
}

void FadeAnim::Destroy()
{
    FadeAnim* fade = g_fadeInstance;
    if (fade == nullptr) return;
    g_fadeInstance = nullptr;
    if (NISletAnimManager* manager = NISletAnimManager::Instance()) manager->Remove(fade);
}

bool FadeAnim::Play(const NISletPlayRequest& request)
{
    (void)request;
    if (IsSkipping()) {
        m_alpha = m_endAlpha;
        m_visible = m_endAlpha > 0.0f;
        return true;
    }
    if (IsPlaying()) return false;
    SetPlaying(true);
    m_elapsed = 0.0f;
    m_alpha = m_startAlpha;
    m_visible = m_endAlpha > 0.0f;
    AddToActive();
    Update(0.0f);
    return true;
}

bool FadeAnim::Update(float dt)
{
    if (!IsPlaying()) return true;
    if (IsSkipping()) m_elapsed = m_duration;
    float f = 1.0f;
    if (m_duration > 0.0f) {
        const float r = std::min(m_elapsed / m_duration, 1.0f);
        f = (1.0f - Math::Cos(Math::kPi * r)) * 0.5f;
    }
    m_alpha = f * m_endAlpha + (1.0f - f) * m_startAlpha;
    // The frame that shows the end alpha is the last one: stopping only
    // once the next frame's time would pass the duration leaves a fade to
    // black one step short of black. Written so that a NaN duration ends
    // the fade rather than never.
    if (!(m_elapsed < m_duration)) {
        m_alpha = m_endAlpha;
        Stop();
        return false;
    }
    m_elapsed += dt;
    return false;
}

bool FadeAnim::Stop()
{
    SetPlaying(false);
    const NISletCallback callback = m_callback;
    if (callback.IsSet()) callback.Call(this);
    if (!IsPlaying()) RemoveFromActive();
    return true;
}

void FadeAnim::Render()
{
    if (!IsPlaying() && !m_visible) return;
    vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::DepthFunc};
    vxSetDepthFunc(kDepthAlways);
    vxSetDepthWrite(false);
    m_view.Apply();
    uint32_t colour = 0;
    PackColourARGB(colour, static_cast<float>((m_colour >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((m_colour >> 8) & 0xFF) / 255.0f, static_cast<float>(m_colour & 0xFF) / 255.0f,
                   std::clamp(m_alpha, 0.0f, 1.0f));
    vx::ImmediateVertex corners[4];
    const float xs[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const float ys[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        corners[i].x = xs[i];
        corners[i].y = ys[i];
        corners[i].diffuse = colour;
    }
    vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLESTRIP, corners, 4);
    m_view.Restore();
    saved.Restore();
}

void FadeAnim::WritePlayState(Chunky& chunky) const
{
    NISletAnim::WritePlayState(chunky);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(m_duration);
    out.Write(m_colour);
    out.Write(m_startAlpha);
    out.Write(m_endAlpha);
    out.Write(m_alpha);
    out.Write(m_elapsed);
    out.Write(static_cast<uint8_t>(m_visible ? 1 : 0));
}

FadeAnim::SavedRun FadeAnim::ReadRun(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    Chunky::CheckFitsInChunk(in, 1, 6 + 6 * 4 + 1, "Invalid fade play state");
    SavedRun run;
    run.playing = in.ReadUInt8() != 0;
    run.paused = in.ReadUInt8() != 0;
    run.pauseCredit = std::max(in.ReadInt32(), 0);
    // What a game saved must load, and a fade must still end: numbers that
    // are not finite take the fade's defaults (a duration of 0 ends it at
    // the next frame), and a time before the start is the start.
    auto finiteOr = [&in](float fallback) {
        const float value = in.ReadFloat();
        return std::isfinite(value) ? value : fallback;
    };
    run.duration = finiteOr(0.0f);
    run.colour = in.ReadUInt32();
    run.startAlpha = finiteOr(1.0f);
    run.endAlpha = finiteOr(0.0f);
    run.alpha = finiteOr(run.endAlpha);
    run.elapsed = finiteOr(0.0f);
    if (run.elapsed < 0.0f) run.elapsed = 0.0f;
    run.visible = in.ReadUInt8() != 0;
    return run;
}

void FadeAnim::ReadPlayState(Chunky& chunky)
{
    ApplyRun(ReadRun(chunky));
}

void FadeAnim::ApplyRun(const SavedRun& run)
{
    m_duration = run.duration;
    m_colour = run.colour;
    m_startAlpha = run.startAlpha;
    m_endAlpha = run.endAlpha;
    m_alpha = run.alpha;
    m_elapsed = run.elapsed;
    m_visible = run.visible;
    SetPlaying(run.playing);
    SetPaused(run.paused);
    SetPauseCredit(run.pauseCredit);
}

void FadeAnim::TakeRunOf(const SavedRun& run, NISletAnimManager& manager)
{
    ApplyRun(run);
    if (IsPlaying())
        manager.AddActive(this);
    else
        manager.RemoveActive(this);
}
