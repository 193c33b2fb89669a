/*
 * Exercises the movie manager from description file to drawn picture, on generated movies, a null
 * render device and a silent sound library. A test writes a video with its Lua description, opens
 * it through the manager, then plays and updates it by chosen time steps and compares clock,
 * frame, texels or vertices with values worked out by hand. The later tests reach the same manager
 * through movie widgets, which the screen manager updates. Path aliases, the render device, the
 * sound library and the manager are shared by the whole process, so the fixture builds them before
 * each test and takes them down in reverse.
 */
#include "Src/App/MovieManager.h"

#include "Src/App/AppInit.h"
#include "Src/App/MovieManager_DivX.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Movie/Divx.h"
#include "Engine/Sound/Sound.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/MovieWidget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "Src/App/tests/RecordingDevice.h"

namespace {

// A sound manager that plays through the silent sound library and counts
// what the movies ask of it.
class CountingSoundManager final : public se::SoundManagerInterface {
public:
    // Raised by every override, so a count of zero proves that a movie never turned to the sound
    // manager at all.
    int calls = 0;
    std::vector<std::string> patchesAsked;
    // Starts at a negative value that no test plays at, so a volume that was never set can't pass
    // for a real one.
    float lastVolume = -1.0f;
    int stops = 0;

    void PreloadSound(const char*, const char*) override { ++calls; }
    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        ++calls;
        patchesAsked.emplace_back(name);
        // Counted and then forwarded, so the patch is a real one from the sound library and its
        // channel has a running clock.
        return se::Interface::GetSoundPatch(name);
    }
    se::ChannelHandle Play3D(const se::SoundPatchRef&, const se::Vector3f&, se::ChannelCallback) override
    {
        ++calls;
        // The calls for placed sounds, emitters and voices are only counted and answer with an
        // invalid handle or false. Just the 2D path, which the movies use, reaches the library.
        return se::ChannelHandle::Invalid;
    }
    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override
    {
        ++calls;
        // The channel starts at full volume whatever the movie was asked to play at; the movie's
        // own volume arrives separately through SetChannelVolume.
        return se::Interface::ChannelPlay(patch, 1.0f, param, std::move(onEnd), false);
    }
    void StopChannel(se::ChannelHandle channel, float fade) override
    {
        ++calls;
        ++stops;
        se::Interface::ChannelStop(channel, fade);
    }
    void SetChannelVolume(se::ChannelHandle channel, float volume, float fade) override
    {
        ++calls;
        lastVolume = volume;
        se::Interface::ChannelSetVolume(channel, volume, fade);
    }
    void SetChannelPosition(se::ChannelHandle, const se::Vector3f&) override { ++calls; }
    se::SoundEntityHandle AddEmitter(const se::SoundPatchRef&, const se::Vector3f&) override
    {
        ++calls;
        return se::SoundEntityHandle::Invalid;
    }
    bool SetEmitterPosition(se::SoundEntityHandle, const se::Vector3f&) override
    {
        ++calls;
        return false;
    }
    bool SetEmitterVelocity(se::SoundEntityHandle, const se::Vector3f&) override
    {
        ++calls;
        return false;
    }
    bool SetEmitterHeading(se::SoundEntityHandle, const se::Vector3f&) override
    {
        ++calls;
        return false;
    }
    bool SetEmitterMute(se::SoundEntityHandle, bool) override
    {
        ++calls;
        return false;
    }
    bool IsEmitterValid(se::SoundEntityHandle) override
    {
        ++calls;
        return false;
    }
    void RemoveEmitter(se::SoundEntityHandle) override { ++calls; }
    void SetListener(const se::Vector3f&, const se::Vector3f&, const se::Vector3f&, float) override { ++calls; }
    void PauseAll(float) override { ++calls; }
    void ResumeAll(float) override { ++calls; }
    float GetChannelTime(se::ChannelHandle channel) override
    {
        ++calls;
        // This position is the clock of a movie with an audio track, so it must come from the
        // library and not from a counter kept here.
        return se::Interface::ChannelGetTimePosition(channel);
    }
    bool IsChannelDone(se::ChannelHandle channel) override
    {
        ++calls;
        return se::Interface::ChannelIsDone(channel);
    }
    se::ChannelHandle PlayVoice(const se::SoundPatchRef&, se::ChannelCallback, float) override
    {
        ++calls;
        return se::ChannelHandle::Invalid;
    }
};

// A working folder with "movies:" on ./movies and "Data:" on ./data, the
// null render device open and the movie manager created. Sound stays off
// unless a test sets it up.
class MovieManagerTest : public WorkingFolderTest {
protected:
    MovieManagerTest() : WorkingFolderTest("movie") {}

    void SetUp() override
    {
        // The base makes the working folder first, because the folders and aliases below are built
        // on m_dir.
        WorkingFolderTest::SetUp();
        MakeFolder("movies");
        MakeFolder("data/Sound");
        ASSERT_TRUE(FilePath::AddAlias("movies", "test", 100, FilePathHD::Create((m_dir / "movies").c_str(), 1)));
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create((m_dir / "data").c_str(), 1)));
        vxResetState();
        // The device must be open before a movie is opened, as the frame textures are created on
        // it.
        vx::DriverDesc null;
        null.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&null));
        ASSERT_TRUE(MovieManager::Create());
    }

    void TearDown() override
    {
        // The manager goes before sound and device, since movies left open still hold a channel
        // and textures. Some tests have already destroyed the manager or the device, so both calls
        // here must put up with a second run.
        MovieManager::Destroy();
        // Most tests never start the sound, and then there is nothing here to shut down.
        if (m_soundUp) {
            se::Interface::Shutdown();
            se::SoundParamManager::Shutdown();
            se::SoundManagerInterface::SetInstance(nullptr);
        }
        vxDestroyDevice();
        vxResetState();
        FilePath::RemoveAlias("movies", "test");
        FilePath::RemoveAlias("data", "test");
        WorkingFolderTest::TearDown();
    }

    // movies/<name>.mov (frames generated from the header) and its
    // description movies/<name>.lua naming it, followed by `extra`.
    void WriteMovie(const std::string& name, uint32_t width, uint32_t height, double fps, uint32_t frames,
                    const std::string& extra = "")
    {
        // The empty last argument supplies no pixels, which leaves the frames to be generated.
        // Writing the same name again replaces both files, so a loop can reuse "m" once the
        // previous movie is closed.
        ASSERT_TRUE(MovieFile::Write((m_dir / "movies" / (name + ".mov")).string(), width, height, fps, frames, {}));
        Write("movies/" + name + ".lua", "movie = \"" + name + ".mov\"\n" + extra);
    }

    // Must run before a movie with an audio track is opened, because the patch is fetched on
    // opening and not on playing. The sound parameters are read from the Data alias, so they come
    // up after SetUp has mapped it.
    void StartSound()
    {
        ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), &m_sound, true, false));
        ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
        se::SoundManagerInterface::SetInstance(&m_sound);
        // Set last and read by TearDown, which shuts the library down only if this was reached.
        m_soundUp = true;
    }

    // Gives access to the texture and vertices that the general interface doesn't offer. The movie
    // must not be null and must be a DivXMovie, since the cast's result is used unchecked.
    static ra::DivXMovie& AsDivX(ra::Movie* movie) { return *dynamic_cast<ra::DivXMovie*>(movie); }

    // Level 0 of the texture the movie shows now.
    static std::vector<uint32_t> ShownTexels(ra::Movie* movie)
    {
        // The copy covers the whole texture, padding included, so the rows in the result are as
        // long as the texture is wide and not as the picture is.
        vx::Texture* texture = AsDivX(movie).GetCurrentTexture();
        std::vector<uint32_t> texels(size_t(texture->GetWidth()) * texture->GetHeight());
        EXPECT_TRUE(texture->CopyToMemory(texels.data(), texture->GetWidth(), texture->GetHeight(), 0));
        return texels;
    }

    CountingSoundManager m_sound;
    bool m_soundUp = false;
};

// Each side is rounded up to a power of two on its own, and the texture coordinates stop where the
// picture does, so the padding is never drawn.
TEST_F(MovieManagerTest, TexturesHavePowerOfTwoSidesAndCoordinatesCoverThePicture)
{
    struct Case {
        uint32_t width, height;
        uint32_t texWidth, texHeight;
        float u, v;
    };
    // For 640x480 the sides become 1024 and 512, giving u = 640/1024 = 0.625 and v = 480/512 =
    // 0.9375. A side that is a power of two already stays, even 1, while 513 goes up to 1024 and 3
    // to 4.
    const Case cases[] = {
        {640, 480, 1024, 512, 0.625f, 0.9375f},
        {512, 256, 512, 256, 1.0f, 1.0f},
        {513, 3, 1024, 4, 513.0f / 1024.0f, 0.75f},
        {1, 1, 1, 1, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WriteMovie("m", c.width, c.height, 25.0, 10);
        ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
        ASSERT_NE(movie, nullptr);
        const ra::MovieState& state = movie->GetState();
        EXPECT_EQ(state.frameImage.GetWidth(), c.width);
        EXPECT_EQ(state.frameImage.GetHeight(), c.height);
        EXPECT_EQ(state.textureImage.GetWidth(), c.texWidth);
        EXPECT_EQ(state.textureImage.GetHeight(), c.texHeight);
        // The frames alternate between several textures, so every one of them has to exist and
        // have the padded size, not just the one shown.
        for (const auto& texture : state.textures) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetWidth(), int32_t(c.texWidth));
            EXPECT_EQ(texture->GetHeight(), int32_t(c.texHeight));
        }

        // The rectangle is given as x0, x1, y0, y1. Here y0 is the lower edge of the device's
        // range, which is why it takes the picture's last row.
        movie->SetRect({-1.0f, 1.0f, -1.0f, 1.0f}, 0.5f);
        vx::ImmediateVertex v[6];
        AsDivX(movie).BuildVertices(v);
        // (x0, y0), (x1, y1), (x0, y1) and (x0, y0), (x1, y0), (x1, y1);
        // u runs 0 -> w/W left to right, v runs h/H -> 0 from y0 to y1.
        const float expected[6][4] = {
            {-1, -1, 0, c.v}, {1, 1, c.u, 0}, {-1, 1, 0, 0}, {-1, -1, 0, c.v}, {1, -1, c.u, c.v}, {1, 1, c.u, 0},
        };
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
            EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
            EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
            EXPECT_FLOAT_EQ(v[i].z, 0.5f);
            EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        }
        // The next case writes the same file name with another size, so this movie is closed
        // before that.
        MovieManager::Instance()->CloseMovie(movie);
    }
}

TEST_F(MovieManagerTest, FramesLandInTheTopLeftOfAlternatingTextures)
{
    WriteMovie("m", 5, 3, 10.0, 20);
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Play(1.0f));
    // Kept for comparison: an update that brings a new frame has to show another texture than this
    // one.
    vx::Texture* first = AsDivX(movie).GetCurrentTexture();
    // 0.75 s at 10 frames per second is 7.5, and the fraction is dropped.
    ASSERT_TRUE(movie->Update(0.75f)); // frame 7
    EXPECT_NE(AsDivX(movie).GetCurrentTexture(), first);
    EXPECT_EQ(movie->GetState().currentFrame, 7u);

    const std::vector<uint32_t> texels = ShownTexels(movie); // 8 x 4
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // The 5x3 picture sits in an 8x4 texture, so 15 of the 32 texels hold the frame and
            // the other 17 must be opaque black. A picture that was shifted or copied with the
            // wrong row length would fail here.
            const uint32_t want = (x < 5 && y < 3) ? MovieFile::GeneratedPixel(7, x, y) : 0xFF000000u;
            EXPECT_EQ(texels[y * 8 + x], want);
        }
    }

    // A stopped movie shows black.
    ASSERT_TRUE(movie->Stop());
    ASSERT_TRUE(movie->Update(0.1f));
    for (uint32_t texel : ShownTexels(movie)) ASSERT_EQ(texel, 0xFF000000u);
}

TEST_F(MovieManagerTest, MaintainAspectKeepsThePicturesProportions)
{
    // A 4:3 movie in rectangles of other shapes: the picture keeps 4:3 and
    // fits inside, from the (x0, y0) corner; offsets move every vertex.
    struct Case {
        const char* name;
        const char* options;
        MathPrim::Rect2f rect;
        float x1, y1; // of the drawn picture
        float dx, dy;
    };
    // Wide: the height of 300 is the limit, so the width is 300 * 4/3 = 400. Tall: the width of
    // 400 is the limit, so the height is 400 * 3/4 = 300. Reversed edges keep their direction:
    // from y0 = 300 down to y1 = 0 the picture is still 300 high, and from x0 = 400 leftwards it
    // ends at 0.
    const Case cases[] = {
        {"wide rectangle", "maintainAspect = true", {0, 800, 0, 300}, 400, 300, 0, 0},
        {"tall rectangle", "maintainAspect = true", {0, 400, 0, 900}, 400, 300, 0, 0},
        {"same shape", "maintainAspect = true", {10, 650, 20, 500}, 650, 500, 0, 0},
        {"top-down rectangle", "maintainAspect = true", {0, 800, 300, 0}, 400, 0, 0, 0},
        {"right-to-left tall", "maintainAspect = true", {400, 0, 0, 900}, 0, 300, 0, 0},
        {"stretched when off", "", {0, 800, 0, 300}, 800, 300, 0, 0},
        {"offsets",
         "maintainAspect = true movieOffsetX = 0.25 movieOffsetY = -2",
         {0, 800, 0, 300},
         400,
         300,
         0.25f,
         -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options are plain Lua assignments appended to the description, and Lua accepts
        // several of them on one line.
        WriteMovie("m", 640, 480, 25.0, 5, c.options);
        ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
        ASSERT_NE(movie, nullptr);
        movie->SetRect(c.rect, 0.0f);
        vx::ImmediateVertex v[6];
        AsDivX(movie).BuildVertices(v);
        EXPECT_FLOAT_EQ(v[0].x, c.rect.x0 + c.dx); // the anchor corner stays
        EXPECT_FLOAT_EQ(v[0].y, c.rect.y0 + c.dy);
        // Vertex 1 is the corner opposite the anchor, so it shows the fitted width and height
        // together. Vertices 4 and 2 each share one edge with it and must agree.
        EXPECT_FLOAT_EQ(v[1].x, c.x1 + c.dx);
        EXPECT_FLOAT_EQ(v[1].y, c.y1 + c.dy);
        EXPECT_FLOAT_EQ(v[4].x, c.x1 + c.dx);
        EXPECT_FLOAT_EQ(v[2].y, c.y1 + c.dy);
        MovieManager::Instance()->CloseMovie(movie);
    }
}

TEST_F(MovieManagerTest, ClockWithoutAudioRunsOnElapsedTimeAndStopsAtTheEnd)
{
    // 5 seconds at 25 frames per second; no audio: the sound manager is
    // never asked, even with one registered.
    StartSound();
    // 125 frames at 25 per second give the 5 seconds.
    WriteMovie("five", 64, 48, 25.0, 125);
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:five.lua");
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->GetState().hasAudio);
    // A movie without a track still holds an audio buffer, while one whose sound comes from a
    // patch holds none.
    EXPECT_NE(movie->GetState().audioBuffer, nullptr);
    EXPECT_FLOAT_EQ(movie->GetDuration(), 5.0f);

    ASSERT_TRUE(movie->Play(1.0f));
    ASSERT_TRUE(movie->Update(1.0f));
    EXPECT_EQ(movie->GetState().currentFrame, 25u);
    EXPECT_FLOAT_EQ(movie->GetTime(), 1.0f);
    EXPECT_FALSE(movie->IsFinished());

    // The clock would stand at 11 s, far past the end. It is held at the start of the last frame
    // instead, 124/25 = 4.96 s, so neither time nor frame ever points behind the movie.
    ASSERT_TRUE(movie->Update(10.0f));
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_NEAR(movie->GetState().time, 4.96f, 1e-5f);
    EXPECT_EQ(movie->GetState().currentFrame, 124u);
    EXPECT_NEAR(movie->GetTime(), 4.96f, 1e-5f);
    // Progress counts from the last frame's index and so ends at 0.992, not at 1. Code that waits
    // for the end has to ask IsFinished.
    EXPECT_FLOAT_EQ(movie->GetProgress(), 124.0f / 125.0f);
    // Later updates hold the last frame.
    ASSERT_TRUE(movie->Update(0.5f));
    EXPECT_EQ(movie->GetState().currentFrame, 124u);
    EXPECT_NEAR(movie->GetState().time, 4.96f, 1e-5f);
    EXPECT_EQ(m_sound.calls, 0);
}

TEST_F(MovieManagerTest, ClockFollowsTheAudioTrack)
{
    // The patch name "music/intro" leads to this file below Data:Sound. The sound lasts 3 s and
    // the picture 5 s, so the two clocks can be told apart.
    Write("data/Sound/music/intro.snd.lua", "length = 3\n");
    StartSound();
    WriteMovie("m", 8, 8, 25.0, 125, "audio = \"music/intro\"\n");
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->GetState().hasAudio);
    EXPECT_EQ(movie->GetState().audioBuffer, nullptr);
    EXPECT_EQ(m_sound.patchesAsked, std::vector<std::string>{"music/intro"});

    ASSERT_TRUE(movie->Play(0.4f));
    // The handle is copied because Stop clears the one in the movie's state, and the channel is
    // examined after that.
    const se::ChannelHandle channel = movie->GetState().audioChannel;
    ASSERT_TRUE(channel.IsValid());
    EXPECT_FLOAT_EQ(m_sound.lastVolume, 0.4f);

    // Only this call moves the sound forward. The movie then reads 1.5 s from the channel, and 1.5
    // * 25 = 37.5 gives frame 37; its own 0.01 s would have left it at frame 0.
    se::Interface::Update(1.5f);
    ASSERT_TRUE(movie->Update(0.01f)); // the audio's 1.5 s, not 0.01 s
    EXPECT_FLOAT_EQ(movie->GetState().time, 1.5f);
    EXPECT_EQ(movie->GetState().currentFrame, 37u);

    ASSERT_TRUE(movie->Stop());
    EXPECT_FALSE(movie->GetState().audioChannel.IsValid());
    EXPECT_EQ(m_sound.stops, 1);
    // An update of zero seconds adds no play time, so the channel is done because it was stopped
    // and not because its 3 s ran out.
    se::Interface::Update(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsDone(channel));
}

// Picture and sound pause together: the audio channel's time (the movie's
// clock) stands while the movie is paused, also when the game pauses and
// resumes all sound meanwhile, and both go on from the same place.
TEST_F(MovieManagerTest, PauseHoldsTheAudioWithThePicture)
{
    Write("data/Sound/music/intro.snd.lua", "length = 3\n");
    StartSound();
    WriteMovie("m", 8, 8, 25.0, 125, "audio = \"music/intro\"\n");
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Play(1.0f));
    const se::ChannelHandle channel = movie->GetState().audioChannel;
    ASSERT_TRUE(channel.IsValid());
    // Sound and movie are stepped by the same amount, one after the other, as each has an update
    // of its own. The sound goes first, since the movie reads its position.
    se::Interface::Update(1.0f);
    ASSERT_TRUE(movie->Update(1.0f));
    EXPECT_EQ(movie->GetState().currentFrame, 25u);

    ASSERT_TRUE(movie->Pause());
    EXPECT_TRUE(se::Interface::ChannelIsPaused(channel));
    // Resuming all sound must not set this channel going again, because the movie's own pause
    // still holds it.
    se::Interface::PauseAllChannels(0.0f);
    se::Interface::ResumeAllChannels(0.0f);
    // Time passes for both sides during the pause, yet the channel has to stay at the 1.0 s it had
    // reached.
    se::Interface::Update(1.5f);
    ASSERT_TRUE(movie->Update(1.5f));
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(channel), 1.0f);

    ASSERT_TRUE(movie->Resume());
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(channel));
    // From the held 1.0 s another 0.5 s leads to 1.5 s, frame 37. Had the pause been counted, the
    // clock would read 3 s.
    se::Interface::Update(0.5f);
    ASSERT_TRUE(movie->Update(0.5f));
    EXPECT_FLOAT_EQ(movie->GetState().time, 1.5f) << "the picture picks up where the sound is";
    EXPECT_EQ(movie->GetState().currentFrame, 37u);

    // Stopped while paused, the channel still ends.
    ASSERT_TRUE(movie->Pause());
    ASSERT_TRUE(movie->Stop());
    se::Interface::Update(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsDone(channel));
}

// A call that doesn't fit the movie's present state is refused with false and changes nothing, so
// callers can tell a refusal by the result alone.
TEST_F(MovieManagerTest, PlayStatesAreChecked)
{
    WriteMovie("m", 4, 4, 10.0, 50);
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->Stop()); // never played
    EXPECT_FALSE(movie->Pause());
    EXPECT_FALSE(movie->Resume());

    ASSERT_TRUE(movie->Play(1.0f));
    EXPECT_FALSE(movie->Resume()); // not paused
    EXPECT_TRUE(movie->Pause());
    EXPECT_FALSE(movie->Pause());
    // Updating a paused movie still succeeds, so a false result from Update doesn't stand for a
    // pause.
    ASSERT_TRUE(movie->Update(2.0f)); // paused: the clock stands
    EXPECT_FLOAT_EQ(movie->GetState().time, 0.0f);
    EXPECT_TRUE(movie->Resume());
    // These 2 s alone give frame 20 at 10 frames per second; with the paused 2 s added it would be
    // 40.
    ASSERT_TRUE(movie->Update(2.0f));
    EXPECT_EQ(movie->GetState().currentFrame, 20u);

    EXPECT_TRUE(movie->Stop());
    EXPECT_FALSE(movie->Stop());
    // Stop also rewinds, which is why the next Play begins at frame 0 and half a second later
    // shows frame 5.
    EXPECT_EQ(movie->GetState().currentFrame, 0u);
    EXPECT_FLOAT_EQ(movie->GetState().time, 0.0f);
    // Played again from the start.
    ASSERT_TRUE(movie->Play(1.0f));
    ASSERT_TRUE(movie->Update(0.5f));
    EXPECT_EQ(movie->GetState().currentFrame, 5u);
}

TEST_F(MovieManagerTest, MissingOrBrokenDescriptionsOpenNothing)
{
    // A sound movie, kept for the last check, where the render device is what is lacking.
    WriteMovie("good", 4, 4, 25.0, 5);
    // Each file fails at a later point than the one before: a Lua syntax error, no movie key, a
    // value that isn't a string, a name of 253 characters, a video that doesn't exist and one with
    // damaged contents.
    Write("movies/broken.lua", "movie = ");
    Write("movies/nomovie.lua", "audio = \"x\"\n");
    Write("movies/number.lua", "movie = {}\n");
    Write("movies/long.lua", "movie = \"" + std::string(253, 'a') + "\"\n");
    Write("movies/novideo.lua", "movie = \"absent.mov\"\n");
    Write("movies/bad.mov", "MOV1 not a movie");
    Write("movies/badvideo.lua", "movie = \"bad.mov\"\n");
    // The message for a damaged video names the path on disk and not the alias, so the expected
    // text is built from the working folder.
    const std::string badPath = (m_dir / "movies" / "bad.mov").string();

    struct Case {
        const char* file;
        std::string line; // the reason traced, "" for none
    };
    const Case cases[] = {
        {"", ""},
        {"movies:absent.lua", "DivXMovie -- Could not load movie description from 'movies:absent.lua'."},
        {"movies:broken.lua", "DivXMovie -- Could not load movie description from 'movies:broken.lua'."},
        {"movies:nomovie.lua", "DivXMovie -- Could not read movie file name from 'movies:nomovie.lua'."},
        {"movies:number.lua", "DivXMovie -- Could not read movie file name from 'movies:number.lua'."},
        {"movies:long.lua", "DivXMovie -- Could not read movie file name from 'movies:long.lua'."},
        {"movies:novideo.lua",
         "DivXMovie -- Could not convert movie file name to OS path. Movie description file 'movies:novideo.lua'."},
        {"movies:badvideo.lua", "DivXMovie -- Could not open DivX movie '" + badPath + "' because an error occured."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new sink for each case, so that a message traced by an earlier one can't satisfy this
        // check.
        db::CaptureSink sink;
        EXPECT_EQ(MovieManager::Instance()->OpenMovie(c.file), nullptr);
        EXPECT_TRUE(sink.Contains(std::string("MOVIE -- Opening movie '") + c.file + "'"));
        if (!c.line.empty()) {
            EXPECT_TRUE(sink.Contains(c.line)) << ::testing::PrintToString(sink.Texts());
        }
        // A failed opening must not leave a half-made movie in the manager's list.
        EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 0u);
    }
    {
        // A damaged video traces two lines, the library's own error and the movie's summary. The
        // table holds only the summary, so the other line is looked for here.
        db::CaptureSink sink;
        EXPECT_EQ(MovieManager::Instance()->OpenMovie("movies:badvideo.lua"), nullptr);
        EXPECT_TRUE(sink.Contains("DivXMovie -- ERROR 1002: not a movie file, or a damaged one!"));
    }
    // Without a render device there are no frame textures.
    vxDestroyDevice();
    // The description and the video are both in order this time, so the opening gets as far as the
    // textures and fails there.
    db::CaptureSink sink;
    EXPECT_EQ(MovieManager::Instance()->OpenMovie("movies:good.lua"), nullptr);
    EXPECT_TRUE(sink.Contains("DivXMovie -- Could not create frame textures for DivX movie '" +
                              (m_dir / "movies" / "good.mov").string() + "'."));
}

// A 24-byte header may declare any frame size; sizes whose frame image
// and textures would be huge are refused, with the reason, before they are
// allocated.
TEST_F(MovieManagerTest, HugeDeclaredFrameSizesAreRefusedBeforeAllocating)
{
    struct Case {
        uint32_t width, height;
        std::string line; // the reason traced, "" when the movie opens
    };
    const std::string path = (m_dir / "movies" / "m.mov").string();
    // 4097 and 2049 are each one above a power of two, so the sides double to 8192 and 4096. That
    // makes 33554432 texels, twice the limit, though the picture itself has only about 8.4
    // million. 4096x16 needs 65536 texels and opens: a long side alone is no reason to refuse.
    const Case cases[] = {
        // Refused by the movie library: a header-only file vouches for no such frame.
        {9476, 12292, "DivXMovie -- ERROR 1002: not a movie file, or a damaged one!"},
        // The library takes it, but its textures would be 8192x4096.
        {4097, 2049,
         "DivXMovie -- Frame size 4097x2049 of DivX movie '" + path + "' needs textures larger than 16777216 texels."},
        {4096, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WriteMovie("m", c.width, c.height, 25.0, 10);
        // Created after the file is written, so it gathers only what opening the movie traces.
        db::CaptureSink sink;
        ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:m.lua");
        if (c.line.empty()) {
            ASSERT_NE(movie, nullptr);
            EXPECT_EQ(movie->GetState().frameImage.GetWidth(), c.width);
            MovieManager::Instance()->CloseMovie(movie);
        } else {
            EXPECT_EQ(movie, nullptr);
            EXPECT_TRUE(sink.Contains(c.line)) << ::testing::PrintToString(sink.Texts());
        }
        EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 0u);
    }
}

TEST_F(MovieManagerTest, ManagerClosesItsMoviesAndTracesThoseLeftOpen)
{
    WriteMovie("a", 4, 4, 25.0, 5);
    WriteMovie("b", 4, 4, 25.0, 5);
    WriteMovie("c", 4, 4, 25.0, 5);
    MovieManager* manager = MovieManager::Instance();
    ra::Movie* a = manager->OpenMovie("movies:a.lua");
    ra::Movie* b = manager->OpenMovie("movies:b.lua");
    ra::Movie* c = manager->OpenMovie("movies:c.lua");
    ASSERT_TRUE(a && b && c);
    // One of the movies left open is also playing, so destroying the manager has to cope with a
    // movie in the middle of its run.
    ASSERT_TRUE(b->Play(1.0f));

    db::CaptureSink sink;
    manager->CloseMovie(a);
    EXPECT_TRUE(sink.Contains("MOVIE -- Closing movie 'movies:a.lua'"));
    EXPECT_EQ(manager->GetOpenMovieCount(), 2u);
    // The pointer is stale by now. The count staying at 2 shows that the second close takes
    // neither of the other movies with it.
    manager->CloseMovie(a); // closed already: left alone
    EXPECT_EQ(manager->GetOpenMovieCount(), 2u);

    // The device list's step destroys the manager with b and c still open.
    sink.Clear();
    // The step is tried first on a manager it didn't make: Load leaves that one in place, but
    // Unload destroys it all the same.
    AppInit::EntryPtr step = AppInit::InitMovieManager();
    ASSERT_TRUE(step->Load()); // the manager exists already: kept
    EXPECT_EQ(MovieManager::Instance(), manager);
    step->Unload();
    EXPECT_EQ(MovieManager::Instance(), nullptr);
    const std::vector<std::string> lines = sink.Texts();
    // The newest movie is listed first. The whole list is compared, so any additional line, such
    // as a closing message for each movie, would fail the test.
    const std::vector<std::string> expected = {"MOVIE -- Movie manager shutdown with 2 movies open:", "\tmovies:c.lua",
                                               "\tmovies:b.lua"};
    EXPECT_EQ(lines, expected);

    // After an unload the same step can load again and makes an empty manager, which TearDown then
    // destroys.
    ASSERT_TRUE(step->Load());
    EXPECT_NE(MovieManager::Instance(), nullptr);
    EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 0u);
}

TEST_F(MovieManagerTest, BundledSampleOpensThroughTheEngineMoviesFolder)
{
    // As the "File Path" step maps it: "engine\movies\" below the data folder.
    FilePath::RemoveAlias("movies", "test");
    // The path is written in lower case with backslashes, while the folder is named Engine/Movies.
    // The alias has to bridge both differences where the file system doesn't. It keeps the name
    // "test", so TearDown removes it like the fixture's own.
    ASSERT_TRUE(
        FilePath::AddAlias("movies", "test", 100, FilePathHD::Create(GRAVETIDE_DATA_DIR "/engine\\movies\\", 1)));
    ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:sample.lua");
    ASSERT_NE(movie, nullptr);
    EXPECT_FLOAT_EQ(movie->GetDuration(), 5.0f);
    EXPECT_EQ(movie->GetState().textureImage.GetWidth(), 1024u);
    EXPECT_EQ(movie->GetState().textureImage.GetHeight(), 512u);
    EXPECT_TRUE(movie->GetState().maintainAspect);
    // The bundled video is what the movie library's writer makes for it.
    ASSERT_TRUE(MovieFile::Write((m_dir / "made.mov").string(), 640, 480, 25.0, 125, {}));
    std::ifstream bundled(GRAVETIDE_DATA_DIR "/Engine/Movies/sample.mov", std::ios::binary);
    const std::string bundledBytes((std::istreambuf_iterator<char>(bundled)), std::istreambuf_iterator<char>());
    // Compared byte by byte, so a change to what the writer produces also calls for a newly made
    // sample file.
    EXPECT_EQ(bundledBytes, Read("made.mov"));
}

TEST_F(MovieManagerTest, AWidgetsMovieCoversTheWidgetsRectangleTopRowAtTheTop)
{
    // Widgets draw in fractions of the window, y down; the movie's picture
    // must land on the widget's rectangle, not on the device's -1..1.
    WriteMovie("short", 32, 32, 10.0, 10);
    // The fixture's manager is destroyed before the recording device opens, and the step then
    // makes a new one, so that the movie's textures are created on the device that will draw them.
    MovieManager::Destroy();
    const TempFolder drivers("movie_drivers");
    apptest::RecordingDevice* device = apptest::RecordingDevice::Open(drivers);
    ASSERT_NE(device, nullptr);
    const AppInit::EntryPtr step = AppInit::InitMovieManager();
    ASSERT_TRUE(step->Load());
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.CreateScreen("MovieRect", nullptr);
    ASSERT_NE(screen, nullptr);
    {
        // The widget lives in a block of its own so that it is gone before the screens and the
        // manager are unloaded.
        MovieWidget widget;
        ASSERT_TRUE(widget.BindMovie(screen, "ctmMovie"));
        const float left = 0.25f, right = 0.75f, top = 0.1f, bottom = 0.6f;
        widget.SetRect({left, right, top, bottom});
        ASSERT_TRUE(widget.Play("short", {}, 1.0f));
        ASSERT_TRUE(vxBeginScene());
        // The widget's render call is fired directly inside a begun scene, without a full frame,
        // so the last vertices the device recorded are the movie's two triangles.
        screens.FindWidget("MovieRect", "ctmMovie")->FireRender();
        ASSERT_EQ(device->lastVertices.size(), 6u);
        // Every vertex must lie on a corner of the widget's rectangle. The last check works both
        // ways: v is 0 at the top edge and nowhere else, so a picture drawn upside down fails.
        for (const vx::ImmediateVertex& v : device->lastVertices) {
            EXPECT_TRUE(v.x == left || v.x == right) << v.x;
            EXPECT_TRUE(v.y == top || v.y == bottom) << v.y;
            // The picture's first row (v = 0) at the widget's top.
            EXPECT_EQ(v.v == 0.0f, v.y == top) << v.y << " " << v.v;
        }
    }
    screens.UnloadAllScreens();
    step->Unload();
    apptest::RecordingDevice::CloseAll();
}

TEST_F(MovieManagerTest, TheOverlaysMovieWidgetPlaysThroughTheManagerUntilItsEnd)
{
    WriteMovie("short", 32, 32, 10.0, 10); // one second
    const AppInit::EntryPtr step = AppInit::InitMovieManager();
    ASSERT_TRUE(step->Load());
    UI::ScreenManager& screens = UI::ScreenManager::i();
    ASSERT_NE(screens.CreateScreen(GameOverlayForm::kScreenName, nullptr), nullptr);
    {
        GameOverlayForm overlay;
        // A movie that can't be opened is reported by the result, and no movie stays behind in the
        // manager.
        EXPECT_FALSE(overlay.PlayMovie("missing", {}));
        EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 0u);
        int finished = 0;
        ASSERT_TRUE(overlay.PlayMovie("short", [&] { ++finished; }));
        EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 1u);
        int frames = 0;
        // Ten frames at 10 per second last 1 s. After three steps of 0.25 s the movie is at frame
        // 7, and the fourth reaches the end, so the callback runs in the fourth update. The bound
        // of 20 only keeps a movie that never ends from hanging the test.
        for (; frames < 20 && finished == 0; ++frames) screens.Update(0.25f);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(frames, 4) << "ends with its last frame";
        EXPECT_EQ(MovieManager::Instance()->GetOpenMovieCount(), 0u);
        // The overlay is expected to be hidden only after one more update and a flush, not at the
        // moment the callback runs.
        screens.Update(0.25f);
        screens.Flush();
        EXPECT_FALSE(overlay.IsShown());
    }
    screens.UnloadAllScreens();
    step->Unload();
    EXPECT_EQ(MovieManager::Instance(), nullptr);
    MovieWidget widget;
    EXPECT_FALSE(widget.Play("short", {}, 1.0f)) << "no player once the manager is gone";
}

// A movie widget of the front end on its own: Stop closes the movie with or
// without its callback, a callback that plays the movie again loops it, and
// a layout rectangle off the screen is fitted to the screen with a warning.
TEST_F(MovieManagerTest, AMovieWidgetStopsAndLoopsThroughTheManager)
{
    WriteMovie("loop", 16, 16, 10.0, 5); // half a second
    const AppInit::EntryPtr step = AppInit::InitMovieManager();
    ASSERT_TRUE(step->Load());
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen("MovieWidgetTest");
    ASSERT_NE(screen, nullptr);
    // The rectangle reaches half a screen beyond both sides, from -0.5 to 1.5. Binding pulls x
    // back to 0..1 and leaves y, which was within the screen, as it is.
    screen->CreateWidget("ctmMovie", UI::WidgetKind::Custom)->rect = {-0.5f, 1.5f, 0.1f, 0.9f};
    screens.ActivateScreen("MovieWidgetTest");
    screens.Flush();
    MovieManager& manager = *MovieManager::Instance();
    {
        MovieWidget widget;
        {
            db::CaptureSink log;
            ASSERT_TRUE(widget.BindMovie(screen, "ctmMovie"));
            EXPECT_TRUE(log.Contains("MOVIE -- Invalid movie widget rect for screen MovieWidgetTest, widget ctmMovie"));
        }
        EXPECT_EQ(widget.GetRect(), (UI::Rect2f{0.0f, 1.0f, 0.1f, 0.9f})) << "clamped, not fatal";

        int finished = 0;
        const auto count = [&] { ++finished; };
        struct Case {
            const char* what;
            bool runCallback;
            int calls;
        };
        // In both cases the movie must be closed at once; they differ only in whether the callback
        // is run for a stop that came before the end.
        for (const Case& c : {Case{"stop quietly", false, 0}, Case{"stop with the callback", true, 1}}) {
            SCOPED_TRACE(c.what);
            finished = 0;
            ASSERT_TRUE(widget.Play("loop", count, 1.0f));
            EXPECT_EQ(manager.GetOpenMovieCount(), 1u);
            widget.Stop(c.runCallback);
            widget.Stop(true); // nothing left to stop: no second call
            EXPECT_EQ(finished, c.calls);
            EXPECT_EQ(manager.GetOpenMovieCount(), 0u);
            EXPECT_FALSE(widget.IsPlaying());
        }

        // Each end plays the movie again, three times in all: every pass
        // opens one movie and closes it before the next opens.
        int ends = 0;
        // Held in a named std::function because the callback passes itself to Play, which a lambda
        // can't do by its own name. It captures itself and the counter by reference, so both must
        // outlive the playing.
        std::function<void()> again = [&] {
            ++ends;
            // The third end doesn't start the movie again, which is what finishes the loop.
            if (ends < 3) {
                EXPECT_TRUE(widget.Play("loop", again, 1.0f));
            }
        };
        ASSERT_TRUE(widget.Play("loop", again, 1.0f));
        // A pass of five frames at 10 per second takes about five updates of 0.1 s, so three
        // passes fit well within the 40 allowed.
        for (int frame = 0; frame < 40 && widget.IsPlaying(); ++frame) {
            screens.Update(0.1f);
            // Two open movies here would mean that the callback had started the next pass before
            // the finished movie was closed.
            EXPECT_LE(manager.GetOpenMovieCount(), 1u);
        }
        EXPECT_EQ(ends, 3);
        EXPECT_FALSE(widget.IsPlaying());
        EXPECT_EQ(manager.GetOpenMovieCount(), 0u);
    }
    screens.UnloadAllScreens();
    step->Unload();
}

} // namespace
