#include "Src/App/MovieManager_DivX.h"

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"

#include <algorithm>
#include <cmath>

namespace ra {

namespace {

constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int32_t kModeFrameControlled = 1;
constexpr int32_t kVideoFormatARGB32 = 4;
// Larger sides would ask for textures no device holds; a damaged header
// must not turn into a giant allocation.
constexpr uint32_t kMaxMovieSide = 16384;
// The frame texture has power-of-two sides, so a frame just past a power
// of two nearly quadruples it, and the movie keeps the texture image and
// two device textures of that size. They are held to 4096x4096 texels
// (64 MiB each); a declared size that needs more is refused before any of
// them is allocated.
constexpr uint64_t kMaxMovieTexels = 4096ull * 4096ull;

// A texture of the image's size and contents, without mip levels: only
// level 0 is refreshed every frame, so lower levels would go stale.
DevicePtr<vx::Texture> MakeFrameTexture(ImageRGBA32& image)
{
    DevicePtr<vx::Texture> texture(vxCreateTexture());
    if (!texture) return nullptr; // no device
    const auto width = static_cast<int32_t>(image.GetWidth());
    const auto height = static_cast<int32_t>(image.GetHeight());
    if (!texture->Create(vx::TF_RGBA, width, height, false, 1, false) ||
        !texture->CopyFromMemory(image.GetPixelData(), 0, 0, 0, width, height)) {
        return nullptr;
    }
    return texture;
}

// Elapsed times that would poison the clock count as no time.
float SaneElapsed(float elapsed)
{
    return std::isfinite(elapsed) && elapsed > 0.0f ? elapsed : 0.0f;
}

} // namespace

void DeviceRelease::operator()(vx::Core* object) const
{
    if (object) object->Release();
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

DivXMovie::DivXMovie(const char* descriptionFile) : m_state(std::make_unique<MovieState>())
{
    m_state->descriptionFile = descriptionFile ? descriptionFile : "";
}

DivXMovie::~DivXMovie()
{
    StopAudio();
    // The library holds pointers into our images and audio buffer: close the
    // video before they go (the state's members are freed after this body).
    if (m_state->handle != 0) CloseDivxFile(m_state->handle);
    m_state->handle = 0;
}

bool DivXMovie::ReportError(DivxHandle handle)
{
    int32_t code = DivxError::None;
    int32_t data = 0;
    DivxGetLastError(handle, &code, &data);
    if (code == DivxError::None) return false;
    char text[200] = {};
    DivxFormatErrorMessage(code, text, static_cast<int32_t>(sizeof text));
    dbTracef("DivXMovie -- ERROR %d: %s!", code, text);
    return true;
}

bool DivXMovie::Open()
{
    MovieState& s = *m_state;
    if (s.descriptionFile.empty()) return false;
    std::string osPath;
    if (!ReadDescription(osPath) || !OpenVideo(osPath) || !CreateFrameResources(osPath)) return false;
    if (s.hasAudio) {
        // No sound manager (sound off): the movie plays silent on its own clock.
        if (se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance())
            s.audioPatch = sound->GetSoundPatch(s.audioName.c_str());
    }
    return true;
}

bool DivXMovie::ReadDescription(std::string& osPath)
{
    MovieState& s = *m_state;
    const char* description = s.descriptionFile.c_str();
    LuaConfig config("");
    if (!LuaConfigSave::LoadLua(config, description)) {
        dbTracef("DivXMovie -- Could not load movie description from '%s'.", description);
        return false;
    }
    std::string movie;
    // A longer name would be cut short and name another file.
    if (!LCGetString(config, "movie", movie) || movie.size() > kMaxMovieNameLength) {
        dbTracef("DivXMovie -- Could not read movie file name from '%s'.", description);
        return false;
    }
    osPath = "movies:" + movie;
    if (!FilePath::ConvertFromAlias(osPath, FilePath::Mode_Read)) {
        dbTracef("DivXMovie -- Could not convert movie file name to OS path. Movie description file '%s'.",
                 description);
        return false;
    }
    s.audioName.clear();
    LCGetString(config, "audio", s.audioName);
    s.hasAudio = !s.audioName.empty();
    s.maintainAspect = false;
    LCGetBool(config, "maintainAspect", s.maintainAspect);
    s.offsetX = 0.0f;
    s.offsetY = 0.0f;
    LCGetFloat(config, "movieOffsetX", s.offsetX);
    LCGetFloat(config, "movieOffsetY", s.offsetY);
    return true;
}

bool DivXMovie::OpenVideo(const std::string& osPath)
{
    MovieState& s = *m_state;
    const char* path = osPath.c_str();
    s.handle = OpenDivxFile(path);
    if (s.handle == 0 && ReportError(0)) {
        dbTracef("DivXMovie -- Could not open DivX movie '%s' because an error occured.", path);
        return false;
    }
    const DivxContentInfo& info = s.contentInfo;
    // Every later step divides by these or sizes buffers from them, so a
    // record the library did not fill counts as a failure too.
    const bool infoRead = !(DivxGetContentInfo(s.handle, &s.contentInfo) != 0 && ReportError(s.handle));
    if (!infoRead || info.width == 0 || info.height == 0 || info.width > kMaxMovieSide || info.height > kMaxMovieSide ||
        info.frameCount == 0 || !std::isfinite(info.framesPerSecond) || !(info.framesPerSecond > 0.0)) {
        dbTracef("DivXMovie -- Could not get file information for DivX movie '%s'.", path);
        return false;
    }
    if (DivxModeSet(s.handle, kModeFrameControlled) != 0 && ReportError(s.handle)) {
        dbTracef("DivXMovie -- Could not set playback to frame control for DivX movie '%s'.", path);
        return false;
    }
    if (DivxSetOutputVideoFormat(s.handle, kVideoFormatARGB32) != 0 && ReportError(s.handle)) {
        dbTracef("DivXMovie -- Could not set 32bit ARGB output video format for DivX movie '%s'.", path);
        return false;
    }
    if (DivxSetCallBackFn(s.handle, nullptr) != 0 && ReportError(s.handle)) {
        dbTracef("DivXMovie -- Could not set frame decoding to be blocking for DivX movie '%s'.", path);
        return false;
    }
    return true;
}

bool DivXMovie::CreateFrameResources(const std::string& osPath)
{
    MovieState& s = *m_state;
    const char* path = osPath.c_str();
    const uint32_t width = s.contentInfo.width;
    const uint32_t height = s.contentInfo.height;
    if (uint64_t(NextPowerOfTwo(width)) * NextPowerOfTwo(height) > kMaxMovieTexels) {
        dbTracef("DivXMovie -- Frame size %ux%u of DivX movie '%s' needs textures larger than %llu texels.", width,
                 height, path, static_cast<unsigned long long>(kMaxMovieTexels));
        return false;
    }
    s.frameImage.Create(width, height, true);
    s.frameImage.Fill(MathPrim::Colour::FromARGB(kOpaqueRed));
    s.textureImage.Create(NextPowerOfTwo(width), NextPowerOfTwo(height), true);
    s.textureImage.Fill(MathPrim::Colour::FromARGB(kOpaqueBlack));
    for (DevicePtr<vx::Texture>& texture : s.textures) texture = MakeFrameTexture(s.textureImage);
    if (!s.textures[0] || !s.textures[1]) {
        dbTracef("DivXMovie -- Could not create frame textures for DivX movie '%s'.", path);
        return false;
    }

    if (!s.hasAudio) s.audioBuffer = std::make_unique_for_overwrite<uint8_t[]>(kMovieAudioBufferBytes);
    s.shader.reset(vxCreateShader());
    if (!s.shader) {
        s.audioBuffer.reset();
        dbTracef("DivXMovie -- Could not create shader for DivX movie '%s'.", path);
        return false;
    }
    vx::Shader& shader = *s.shader;
    shader.Invalidate();
    s.textureNode = shader.CreateNode(vx::NODE_TEXTURE);
    shader.SetTexture(s.textureNode, s.textures[s.currentTexture].get());
    shader.SetRoot(s.textureNode);
    shader.Invalidate();

    auto* pixels = reinterpret_cast<uint32_t*>(s.frameImage.GetPixelData());
    if (DivxSetVideoBuffer(s.handle, pixels) != 0 && ReportError(s.handle)) {
        s.audioBuffer.reset();
        s.textureNode = nullptr;
        s.shader.reset();
        dbTracef("DivXMovie -- Could not set output video buffer for DivX movie '%s'.", path);
        return false;
    }
    if (DivxSetAudioBuffer(s.handle, s.audioBuffer.get()) != 0 && ReportError(s.handle)) {
        s.audioBuffer.reset();
        s.textureNode = nullptr;
        s.shader.reset();
        dbTracef("DivXMovie -- Could not set output audio buffer for DivX movie '%s'.", path);
        return false;
    }
    return true;
}

bool DivXMovie::Play(float volume)
{
    MovieState& s = *m_state;
    s.time = 0.0f;
    s.currentFrame = 0;
    s.playing = true;
    s.paused = false;
    s.finished = false;
    if (s.hasAudio) {
        StopAudio();
        se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
        if (sound && s.audioPatch) {
            s.audioChannel = sound->Play2D(s.audioPatch, nullptr, 0.0f);
            sound->SetChannelVolume(s.audioChannel, volume, 0.0f);
        }
    }
    Update(0.0f);
    return true;
}

bool DivXMovie::Stop()
{
    MovieState& s = *m_state;
    if (!s.playing) return false;
    s.time = 0.0f;
    s.currentFrame = 0;
    s.playing = false;
    s.paused = false;
    StopAudio();
    return true;
}

// The audio channel is paused with the picture: while the audio plays the
// movie's clock is the channel's time, so both stand still together and go
// on from the same place. The channel's own pause survives the game pausing
// and resuming all sound in between.
bool DivXMovie::Pause()
{
    MovieState& s = *m_state;
    if (!s.playing || s.paused) return false;
    s.paused = true;
    if (s.audioChannel.IsValid()) se::Interface::ChannelPause(s.audioChannel, 0.0f);
    return true;
}

bool DivXMovie::Resume()
{
    MovieState& s = *m_state;
    if (!s.playing || !s.paused) return false;
    s.paused = false;
    if (s.audioChannel.IsValid()) se::Interface::ChannelResume(s.audioChannel, 0.0f);
    return true;
}

bool DivXMovie::Update(float elapsed)
{
    MovieState& s = *m_state;
    if (s.paused) return true;
    if (!s.playing) {
        s.frameImage.Fill(MathPrim::Colour::FromARGB(kOpaqueBlack));
        PresentFrame();
        return true;
    }

    const float duration = GetDuration();
    const float lastFrameTime = duration - static_cast<float>(1.0 / s.contentInfo.framesPerSecond);
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (s.hasAudio && sound && s.audioChannel.IsValid() && !sound->IsChannelDone(s.audioChannel)) {
        s.time = sound->GetChannelTime(s.audioChannel);
    } else {
        s.time += SaneElapsed(elapsed);
        if (!(duration > s.time)) {
            s.time = lastFrameTime;
            s.finished = true;
        }
    }

    // An audio track longer than the picture holds the last frame.
    const float target = duration > s.time ? s.time : lastFrameTime;
    // Rounded, not cut: 0.12 s is 119.99999 ms in float.
    const auto milliseconds = static_cast<int64_t>(std::llround(static_cast<double>(target) * 1000.0));
    uint32_t frame = s.currentFrame;
    if (DivxGotoFrameEx(s.handle, milliseconds, &frame) != 0 && ReportError(s.handle)) {
        dbTracef("DivXMovie -- Could not go to frame at %.2f in movie.", static_cast<double>(target));
        return false;
    }
    s.currentFrame = frame;
    if (DivxDoFrame(s.handle) != 0 && ReportError(s.handle)) {
        dbTracef("DivXMovie -- Could not decode frame at %.2f in movie.", static_cast<double>(target));
        return false;
    }
    PresentFrame();
    return true;
}

void DivXMovie::PresentFrame()
{
    MovieState& s = *m_state;
    s.currentTexture = 1 - s.currentTexture;
    s.textureImage.CopyRect(s.frameImage, 0, 0, 0, 0, 0, 0);
    if (vx::Texture* texture = s.textures[s.currentTexture].get()) {
        texture->CopyFromMemory(s.textureImage.GetPixelData(), 0, 0, 0, static_cast<int32_t>(s.textureImage.GetWidth()),
                                static_cast<int32_t>(s.textureImage.GetHeight()));
    }
}

void DivXMovie::SetRect(const MathPrim::Rect2f& rect, float depth)
{
    m_state->rect = rect;
    m_state->depth = depth;
}

void DivXMovie::BuildVertices(vx::ImmediateVertex (&vertices)[6]) const
{
    const MovieState& s = *m_state;
    float x0 = s.rect.x0, x1 = s.rect.x1, y0 = s.rect.y0, y1 = s.rect.y1;
    const auto w = static_cast<float>(s.contentInfo.width);
    const auto h = static_cast<float>(s.contentInfo.height);
    if (s.maintainAspect && w > 0.0f && h > 0.0f) {
        // The largest picture of the movie's own proportions that fits the
        // rectangle, from its (x0, y0) corner: the tighter scale wins and
        // the other side shrinks to match. Spans keep their sign, so a
        // rectangle given top-down or right-to-left stays so.
        const float spanX = x1 - x0;
        const float spanY = y1 - y0;
        const float sx = std::fabs(spanX) / w;
        const float sy = std::fabs(spanY) / h;
        if (sy < sx) {
            x1 = x0 + std::copysign(w * sy, spanX);
        } else if (sx < sy) {
            y1 = y0 + std::copysign(h * sx, spanY);
        }
    }
    const auto texW = static_cast<float>(s.textureImage.GetWidth());
    const auto texH = static_cast<float>(s.textureImage.GetHeight());
    const float u1 = texW > 0.0f ? w / texW : 0.0f;
    const float v0 = texH > 0.0f ? h / texH : 0.0f;

    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[6] = {
        {x0, y0, 0.0f, v0}, {x1, y1, u1, 0.0f}, {x0, y1, 0.0f, 0.0f},
        {x0, y0, 0.0f, v0}, {x1, y0, u1, v0},   {x1, y1, u1, 0.0f},
    };
    for (int i = 0; i < 6; ++i) {
        vx::ImmediateVertex vertex;
        vertex.x = corners[i].x + s.offsetX;
        vertex.y = corners[i].y + s.offsetY;
        vertex.z = s.depth;
        vertex.diffuse = kOpaqueWhite;
        vertex.u = corners[i].u;
        vertex.v = corners[i].v;
        vertices[i] = vertex;
    }
}

void DivXMovie::Render()
{
    MovieState& s = *m_state;
    if (!s.shader || !s.textureNode) return; // never opened
    vx::ImmediateVertex vertices[6];
    BuildVertices(vertices);
    s.shader->SetTexture(s.textureNode, s.textures[s.currentTexture].get());
    // The rectangle may come mirrored (see BuildVertices): draw both faces.
    vx::ScopedStates saved{vx::SavedState::CullMode};
    vxSetCullMode(0);
    vxDrawPrimitives(s.shader.get(), vx::PRIM_TRIANGLELIST, vertices, 6);
    saved.Restore();
}

vx::Texture* DivXMovie::GetCurrentTexture() const
{
    return m_state->textures[m_state->currentTexture].get();
}

float DivXMovie::GetTime() const
{
    const double fps = m_state->contentInfo.framesPerSecond;
    return fps > 0.0 ? static_cast<float>(m_state->currentFrame / fps) : 0.0f;
}

float DivXMovie::GetProgress() const
{
    const uint32_t count = m_state->contentInfo.frameCount;
    return count > 0 ? static_cast<float>(static_cast<double>(m_state->currentFrame) / count) : 0.0f;
}

float DivXMovie::GetDuration() const
{
    const double fps = m_state->contentInfo.framesPerSecond;
    return fps > 0.0 ? static_cast<float>(m_state->contentInfo.frameCount / fps) : 0.0f;
}

void DivXMovie::StopAudio()
{
    MovieState& s = *m_state;
    if (!s.audioChannel.IsValid()) return;
    if (se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance())
        sound->StopChannel(s.audioChannel, 0.0f);
    s.audioChannel = se::ChannelHandle::Invalid;
}

} // namespace ra
