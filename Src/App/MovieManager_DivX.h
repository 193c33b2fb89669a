#pragma once
// ra::DivXMovie: a movie decoded frame by frame through the movie library
// (Engine/Movie/Divx.h) and drawn as a textured rectangle.
//
// The description file is a Lua data file with these globals:
//   movie          = "intro.mov"  -- required: the video below "movies:",
//                                 -- at most 252 characters
//   audio          = "music/intro"-- sound of the separate audio track;
//                                 -- absent or empty: none
//   maintainAspect = true         -- keep the picture's proportions inside
//                                 -- the rectangle (default false)
//   movieOffsetX   = 0.01         -- added to every x when drawing (0)
//   movieOffsetY   = 0            -- added to every y when drawing (0)
//
// Each decoded frame lands in the frame image (movie size), is copied into
// the top-left corner of the texture image (each side the next power of
// two) and uploaded into one of two textures, alternately, so a texture the
// device may still be drawing from is never overwritten in the same frame.
// While the audio track plays, the movie's clock is the audio channel's
// time; otherwise it advances by the elapsed time.
#include "Src/App/MovieManager.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Movie/Divx.h"
#include "Engine/Sound/SoundTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx {
class Core;
class Shader;
class Texture;
} // namespace vx

namespace ra {

// Releases a device object through the device layer (never a plain delete).
struct DeviceRelease {
    void operator()(vx::Core* object) const;
};
template <class T>
using DevicePtr = std::unique_ptr<T, DeviceRelease>;

// Sizes of the audio output handed to the library when the movie has no
// separate track.
inline constexpr size_t kMovieAudioBufferBytes = 10485760;
// Longest video name: "movies:" and the name fit 260 characters.
inline constexpr size_t kMaxMovieNameLength = 252;

// The smallest power of two not below n (1 for 0); 0 when there is none in
// 32 bits.
uint32_t NextPowerOfTwo(uint32_t n);

struct MovieState {
    std::string descriptionFile;
    DivxHandle handle = 0;
    DivxContentInfo contentInfo{};
    std::unique_ptr<uint8_t[]> audioBuffer; // only without an audio track
    ImageRGBA32 frameImage;                 // the decoder's output, movie size
    ImageRGBA32 textureImage;               // power-of-two sides
    DevicePtr<vx::Texture> textures[2];
    int32_t currentTexture = 0; // the texture last filled
    MathPrim::Rect2f rect{-1.0f, 1.0f, -1.0f, 1.0f};
    float depth = 0.0f;
    DevicePtr<vx::Shader> shader;
    vx::ShaderNode* textureNode = nullptr; // the shader's, samples the current texture
    bool maintainAspect = false;
    float time = 0.0f;         // the movie clock, seconds
    uint32_t currentFrame = 0; // as the library reported it
    bool hasAudio = true;
    std::string audioName;
    se::SoundPatchRef audioPatch;
    se::ChannelHandle audioChannel;
    bool playing = false;
    bool paused = false;
    bool finished = false;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

class DivXMovie final : public Movie {
public:
    explicit DivXMovie(const char* descriptionFile);
    // Closes the video and releases images, textures, shader and audio.
    ~DivXMovie() override;

    bool Open() override;
    bool Play(float volume) override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    bool Update(float elapsed) override;
    void SetRect(const MathPrim::Rect2f& rect, float depth) override;
    void Render() override;
    const MovieState& GetState() const override { return *m_state; }
    float GetTime() const override;
    float GetProgress() const override;
    float GetDuration() const override;
    bool IsFinished() const override { return m_state->finished; }

    // The two triangles Render draws for the current rectangle, options and
    // sizes: (x0, y0), (x1, y1), (x0, y1) and (x0, y0), (x1, y0), (x1, y1).
    void BuildVertices(vx::ImmediateVertex (&vertices)[6]) const;
    // The texture of the current frame (null before Open).
    vx::Texture* GetCurrentTexture() const;

    // True, with the trace "DivXMovie -- ERROR %d: %s!", when the library
    // has an error pending for the handle (0: the library's own).
    static bool ReportError(DivxHandle handle);

private:
    bool ReadDescription(std::string& osPath);
    bool OpenVideo(const std::string& osPath);
    bool CreateFrameResources(const std::string& osPath);
    // Fills the next texture from the frame image.
    void PresentFrame();
    void StopAudio();

    std::unique_ptr<MovieState> m_state;
};

} // namespace ra
