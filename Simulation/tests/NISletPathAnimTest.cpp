// The animations along paths (their phases over time, the cinematic camera,
// entity and object moves), the screen fade, and their chunks.
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"

#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/CameraNIS.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/Util/Dictionary.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keys on the x axis at 0, 10 and 30, each with speed 10.
void StraightRun(Path& path)
{
    // At speed 10 and updates of one second, each step covers 10 units, so the 30 units take three
    // steps. Most distances expected below rest on this.
    for (float x : {0.0f, 10.0f, 30.0f}) {
        PathKey key;
        key.position = {x, 0.0f, 0.0f};
        key.speed = 10.0f;
        path.InsertKeyData(path.GetKeyCount(), key);
    }
}

// Writes the animation's own chunk alone, without the table around it, so that the chunk forms can
// be tested apart from the manager.
std::vector<uint8_t> WriteAnim(const NISletAnim& animation)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    animation.Write(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Reads into an animation that already exists. The caller must pick the class that fits the chunk,
// as nothing here looks at a stored type.
void ReadAnim(NISletAnim& animation, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    animation.Read(chunky);
}

class NISletAnimFixture : public ::testing::Test {
protected:
    void SetUp() override { NISletAnimManager::Create(); }
    void TearDown() override
    {
        // Skipping is a static flag that outlives the table. Left on, as the fade test leaves it,
        // it would reach later tests that never call Create, the call that clears it.
        NISletAnim::SetSkipping(false);
        NISletAnimManager::Destroy();
    }
    template <typename T, typename... Args>
    T& Make(Args&&... args)
    {
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        // The reference is taken before ownership moves to the table, and it is good until the
        // animation is removed or the table destroyed.
        T& ref = *made;
        NISletAnimManager::Instance()->Add(std::move(made));
        return ref;
    }
    // Finish callback for the tests: the context is the address of an int that counts the calls,
    // so that int must live as long as the callback can be called.
    static void Count(void* context, NISletAnim*) { ++*static_cast<int*>(context); }
};

using PathAnimTest = NISletAnimFixture;

TEST_F(PathAnimTest, PhasesOverTime)
{
    struct Frame {
        bool leadIn, arrival, playing;
        float distance;
    };
    struct Case {
        const char* what;
        // A negative stop distance means the path runs to its last key.
        float stopDistance;
        float leadIn;
        bool blend;                // blend from (100, 0, 0) to the origin
        int skipAtFrame;           // -1 never
        // The first update only leaves an untimed lead-in, so the distance is still 0 after it.
        // Then come 10, 20 and 30; reaching the end enters the arrival, and one more update ends
        // the run.
        std::vector<Frame> frames; // after each update of 1 s
    };
    const Case cases[] = {
        {"to the last key",
         -1.0f,
         0.0f,
         false,
         -1,
         {{false, false, true, 0},
          {false, false, true, 10},
          {false, false, true, 20},
          {false, true, true, 30},
          {false, false, false, 30}}},
        {"stop distance 10",
         10.0f,
         0.0f,
         false,
         -1,
         {{false, false, true, 0}, {false, true, true, 10}, {false, false, false, 10}}},
        {"skipping",
         -1.0f,
         0.0f,
         false,
         1,
         {{false, false, true, 0}, {false, true, true, 30}, {false, false, false, 30}}},
        {"timed lead-in",
         -1.0f,
         2.0f,
         true,
         -1,
         {{true, false, true, 0}, {true, false, true, 0}, {false, false, true, 0}, {false, false, true, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathAnim& anim = Make<PathAnim>(PathAnim::Kind_Object);
        StraightRun(anim.GetPath());
        anim.SetStopDistance(c.stopDistance);
        anim.SetLeadInDuration(c.leadIn);
        if (c.blend) anim.SetBlendPoints({100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        int finished = 0;
        ASSERT_TRUE(anim.Play({nullptr, {&finished, &Count}}));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Set anew each frame, so skipping is on for one frame only. That frame jumps from 0
            // to 30, and the run still ends in the next frame with skipping off again.
            NISletAnim::SetSkipping(static_cast<int>(i) == c.skipAtFrame);
            NISletAnimManager::Instance()->Update(1.0f);
            const Frame& f = c.frames[i];
            EXPECT_EQ(anim.InLeadIn(), f.leadIn);
            EXPECT_EQ(anim.InArrival(), f.arrival);
            EXPECT_EQ(anim.IsPlaying(), f.playing);
            EXPECT_NEAR(anim.GetDistance(), f.distance, 1e-3);
            // One second into a lead-in of two is half way, so the position lies in the middle
            // between (100, 0, 0) and the origin.
            if (c.blend && i == 0) {
                EXPECT_EQ(anim.GetPosition(), (Math::Vector3f{50.0f, 0.0f, 0.0f}));
            }
        }
        // The callback comes once at the end of a run. The timed lead-in case is still under way
        // after its last frame, so there it has not come yet.
        EXPECT_EQ(finished, c.frames.back().playing ? 0 : 1);
        EXPECT_EQ(NISletAnimManager::Instance()->IsActive(&anim), c.frames.back().playing);
        // Removed before the next case, as its callback points at a counter that ends with this
        // pass and the lead-in case is still running.
        NISletAnimManager::Instance()->Remove(&anim);
    }
}

TEST_F(PathAnimTest, SkippedRunsEndWhateverTheirNumbers)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float speed; // every key's; 0 keeps the run's 10
        float stopDistance;
        float leadIn;
        float arrival;
    };
    const Case cases[] = {
        {"NaN speed", notANumber, -1.0f, 0.0f, 0.0f},        {"negative speed", -5.0f, -1.0f, 0.0f, 0.0f},
        {"NaN stop distance", 0.0f, notANumber, 0.0f, 0.0f}, {"NaN lead-in", 0.0f, -1.0f, notANumber, 0.0f},
        {"NaN arrival", 0.0f, -1.0f, 0.0f, notANumber},
    };
    for (const Case& c : cases) {
        for (bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (move ? " (move)" : ""));
            // Only the chosen branch is evaluated, so one animation is added per pass; the move is
            // then handled through its PathAnim base.
            PathAnim& anim = move ? Make<MoveAnim>() : Make<PathAnim>(PathAnim::Kind_Object);
            StraightRun(anim.GetPath());
            // NaN compares unequal to everything, so the NaN case does get in here. Only 0 leaves
            // the speeds of the straight run alone.
            if (c.speed != 0.0f) {
                std::vector<float>& speeds = anim.GetPath().GetSpeedChannel();
                // The channel holds an extra entry at each end besides the keys' own, so the whole
                // of it is filled and not just the three keys.
                std::fill(speeds.begin(), speeds.end(), c.speed);
            }
            anim.SetStopDistance(c.stopDistance);
            anim.SetLeadInDuration(c.leadIn);
            anim.SetArrivalDuration(c.arrival);
            anim.SetBlendPoints({100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}); // the phases take their time
            // Played before skipping is turned on, so that skipping has to end a run already
            // started. A comparison with NaN is always false, and a phase that waits for such a
            // comparison to come true would never finish.
            ASSERT_TRUE(anim.Play({}));
            NISletAnim::SetSkipping(true);
            for (int frame = 0; frame < 5 && anim.IsPlaying(); ++frame) NISletAnimManager::Instance()->Update(1.0f);
            NISletAnim::SetSkipping(false);
            EXPECT_FALSE(anim.IsPlaying());
            NISletAnimManager::Instance()->Remove(&anim);
        }
    }
}

TEST_F(PathAnimTest, FileDurationsAreKeptOnlyWhenTheyMakeSense)
{
    const struct {
        float stored;
        // Durations up to 3600 s are shown to survive writing and reading; NaN, infinite, negative
        // and huge ones come back as 0. At 1e9 neighbouring floats are 64 apart, so adding a frame
        // of one second changes nothing and such a phase could not end.
        float kept;
    } cases[] = {
        {2.5f, 2.5f},
        {0.0f, 0.0f},
        {3600.0f, 3600.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 0.0f},
        {-1.0f, 0.0f},
        {1e9f, 0.0f}, // an elapsed time of floats stops growing long before
    };
    for (const auto& c : cases) {
        for (bool object : {false, true}) {
            SCOPED_TRACE(std::to_string(c.stored) + (object ? " (object)" : ""));
            // Source and copy are of the same class, because a move and an object animation write
            // different outer chunks.
            std::unique_ptr<MoveAnim> source = object ? std::make_unique<ObjAnim>() : std::make_unique<MoveAnim>();
            std::unique_ptr<MoveAnim> copy = object ? std::make_unique<ObjAnim>() : std::make_unique<MoveAnim>();
            StraightRun(source->GetPath());
            source->SetLeadInDuration(c.stored);
            source->SetArrivalDuration(c.stored);
            ReadAnim(*copy, WriteAnim(*source));
            EXPECT_EQ(copy->GetLeadInDuration(), c.kept);
            EXPECT_EQ(copy->GetArrivalDuration(), c.kept);
            // A refused duration costs only that duration; the path in the same chunk is still
            // read.
            EXPECT_EQ(copy->GetPath().GetKeyCount(), 3u);
        }
    }
}

TEST_F(PathAnimTest, PausedAnimationKeepsItsPlace)
{
    PathAnim& anim = Make<PathAnim>(PathAnim::Kind_Object);
    StraightRun(anim.GetPath());
    anim.Play({});
    anim.Update(1.0f); // leaves the lead-in
    anim.Update(1.0f);
    EXPECT_NEAR(anim.GetDistance(), 10.0f, 1e-3);
    anim.Pause();
    // Three paused seconds must not be made up for later: after the resume one update leads from
    // 10 to 20, not to 50.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(anim.Update(1.0f));
    EXPECT_NEAR(anim.GetDistance(), 10.0f, 1e-3);
    EXPECT_NEAR(anim.GetPosition().x, 10.0f, 1e-3);
    anim.Resume(false);
    anim.Update(1.0f);
    EXPECT_NEAR(anim.GetDistance(), 20.0f, 1e-3);
    // Jumping to a key pauses there.
    anim.JumpToKey(2);
    // Keys count from 0, so key 2 is the last one, at x = 30.
    EXPECT_TRUE(anim.IsPaused());
    EXPECT_NEAR(anim.GetPosition().x, 30.0f, 1e-3);
}

TEST_F(PathAnimTest, TakeOverFinishesTheOtherAndStartsWithoutALeadIn)
{
    PathAnim& first = Make<PathAnim>(PathAnim::Kind_Object);
    PathAnim& second = Make<PathAnim>(PathAnim::Kind_Object);
    StraightRun(first.GetPath());
    StraightRun(second.GetPath());
    // The start distance applies to a takeover, but the lead-in of 5 s set next does not.
    second.SetStartDistance(10.0f);
    second.SetLeadInDuration(5.0f);
    EXPECT_FALSE(second.TakeOver(nullptr));
    EXPECT_FALSE(second.TakeOver(&first)); // not playing
    int finished = 0;
    first.Play({nullptr, {&finished, &Count}});
    ASSERT_TRUE(second.TakeOver(&first));
    EXPECT_FALSE(first.IsPlaying());
    // Being taken over counts as finishing for the first animation, so its callback comes once.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FALSE(second.InLeadIn());
    // The new animation is in place as soon as it takes over, before any update of its own.
    EXPECT_NEAR(second.GetPosition().x, 10.0f, 1e-3);
    second.Update(1.0f);
    // The first update already moves it by 10, as no frame goes to leaving a lead-in. An ordinary
    // Play would still be at the start here.
    EXPECT_NEAR(second.GetDistance(), 20.0f, 1e-3);
}

// The game's camera inputs with the cinematic one.
class CameraAnimTest : public NISletAnimFixture {
protected:
    void SetUp() override
    {
        NISletAnimFixture::SetUp();
        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        // The camera manager owns the pan input after AddInput, and the cinematic manager is given
        // a reference to the same object. The pointer is taken first, because the move empties the
        // unique_ptr.
        CameraGamePan* raw = pan.get();
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        CameraNISManager::Create(*raw);
        m_nis = CameraNISManager::Instance()->GetCameraNIS();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the cinematic manager goes first, since the
        // pan input it was given belongs to the camera manager destroyed last.
        CameraNISManager::Destroy();
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
        NISletAnimFixture::TearDown();
    }
    CameraNIS* m_nis = nullptr;
};

TEST_F(CameraAnimTest, DrivesTheCinematicCameraAndHoldsAtTheEnd)
{
    CameraAnim& camera = Make<CameraAnim>();
    StraightRun(camera.GetPath());
    PathKey key;
    camera.GetPath().GetKey(1, key);
    // GetKey fills a copy, so changing the middle key means taking it out and putting the changed
    // copy back at the same index.
    camera.GetPath().RemoveKey(1);
    key.shake = 0.25f;
    camera.GetPath().InsertKeyData(1, key);
    camera.SetHoldAtEnd(true);
    int finished = 0;
    ASSERT_TRUE(camera.Play({nullptr, {&finished, &Count}}));
    EXPECT_FALSE(camera.InLeadIn() && camera.GetLeadInDuration() > 0.0f);
    camera.Update(1.0f);
    camera.Update(1.0f);
    EXPECT_NEAR(m_nis->GetPosition().x, 10.0f, 1e-3);
    // Looking along +x: the camera's rotation is -pi/2, published as 3pi/2.
    EXPECT_NEAR(m_nis->GetRotation(), 1.5f * Math::kPi, 1e-4);
    // The camera stands exactly on the middle key here, so the weight is that key's shake with
    // nothing mixed in from its neighbours.
    EXPECT_NEAR(m_nis->GetWeight(KeyFromName("CameraEventShake")), 0.25f, 1e-4);

    // Replaying while playing goes back to the start and keeps the callback.
    ASSERT_TRUE(camera.Play({}));
    EXPECT_EQ(camera.GetDistance(), 0.0f);
    // Three updates cover the full 30 units, so the replay starts on the path itself; the first
    // Play spent one update on leaving the lead-in.
    for (int i = 0; i < 3; ++i) camera.Update(1.0f);
    EXPECT_TRUE(camera.InArrival());
    EXPECT_TRUE(camera.IsPaused());
    // Holding at the end is a pause in the arrival. Updates do not end the run until it is
    // resumed, and then the next one does.
    camera.Update(1.0f);
    EXPECT_TRUE(camera.IsPlaying());
    camera.Resume(false);
    camera.Update(1.0f);
    EXPECT_FALSE(camera.IsPlaying());
    // One call for both plays: going back to the start did not count as finishing, and the real
    // end used the callback from the first Play.
    EXPECT_EQ(finished, 1);
}

TEST_F(CameraAnimTest, ChunksOfTodayAndTheOldDegreeRoll)
{
    CameraAnim source;
    source.SetName("flyby");
    StraightRun(source.GetPath());
    source.SetLeadInDuration(3.0f); // reading sets both durations to 0
    const std::vector<uint8_t> bytes = WriteAnim(source);
    CameraAnim copy;
    ReadAnim(copy, bytes);
    EXPECT_STREQ(copy.GetName(), "flyby");
    EXPECT_EQ(copy.GetPath().GetKeyCount(), 3u);
    EXPECT_EQ(copy.GetLeadInDuration(), 0.0f);
    EXPECT_EQ(WriteAnim(copy), WriteAnim(copy));

    // The old form: CANM 2000 with an old PANM, the hold byte and the
    // camera splines, roll in degrees.
    RamStream stream;
    ByteStreamAdapter a(stream);
    Chunky c(a);
    // Writes one unnamed channel: a count, then the values. The old form tells its channels apart
    // by their order alone, so the calls below must keep it.
    auto floats = [&](std::initializer_list<float> values) {
        c.WriteDataChunk(Chunky::MakeID("FSPL"), 2000);
        a.Write(static_cast<uint32_t>(values.size()));
        for (float v : values) a.Write(v);
        c.PopChunk();
    };
    c.WriteFolderChunk(Chunky::MakeID("CANM"), 2000);
    c.WriteFolderChunk(Chunky::MakeID("PANM"), 2000);
    c.WriteFolderChunk(Chunky::MakeID("BASE"), 2000);
    c.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
    a.WriteString("old");
    c.PopChunk();
    c.PopChunk();
    c.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
    a.Write(1.0f);
    a.Write(2.0f);
    c.PopChunk();
    c.WriteFolderChunk(Chunky::MakeID("SPLS"), 2000);
    // Four entries stand for two keys, as the first and last are the end entries. The keys are
    // therefore at x = 0 and x = 10.
    floats({0, 0, 10, 10});                           // x
    floats({5, 5, 5, 5});                             // y
    floats({0, 0, 0, 0});                             // z
    floats({14, 14, 14, 14});                         // speed
    for (int i = 0; i < 3; ++i) floats({0, 0, 0, 0}); // tension, continuity, bias
    c.WriteDataChunk(Chunky::MakeID("SSPL"), 2000);
    a.Write(uint32_t{4});
    for (int i = 0; i < 4; ++i) a.WriteString("k");
    // Closes the names, the splines and the PANM folder in turn; what follows belongs to CANM
    // itself.
    c.PopChunk();
    c.PopChunk();
    c.PopChunk();
    c.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
    a.Write(uint8_t{1});
    c.PopChunk();
    c.WriteFolderChunk(Chunky::MakeID("SPLS"), 2000);
    floats({1, 1, 1, 1}); // look distance
    floats({7, 7, 7, 7}); // declination, replaced by the derived one
    floats({1024, 1024, 1024, 1024});
    floats({3, 3, 3, 3});     // rotation, replaced
    floats({90, 90, 90, 90}); // roll in degrees
    c.WriteDataChunk(Chunky::MakeID("GSPL"), 2000);
    // Targets have no end entries, so two keys take 2 here where the float channels take 4.
    a.Write(uint32_t{2});
    for (int i = 0; i < 2; ++i) {
        a.Write(int32_t{0});
        a.Write(int32_t{5});
    }
    c.PopChunk();
    c.PopChunk();
    c.PopChunk();
    CameraAnim old;
    ReadAnim(old, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
    EXPECT_STREQ(old.GetName(), "old");
    EXPECT_TRUE(old.GetHoldAtEnd());
    EXPECT_EQ(old.GetLeadInDuration(), 0.0f);
    ASSERT_EQ(old.GetPath().GetKeyCount(), 2u);
    PathKey key;
    ASSERT_TRUE(old.GetPath().GetKey(1, key));
    EXPECT_NEAR(key.roll, Math::kHalfPi, 1e-5);
    // The stored 7 is dropped and the key marked for deriving its angle from the path.
    EXPECT_EQ(key.declination, Path::kDeriveAngle);
    EXPECT_EQ(key.pathTarget, PathLookTarget{});
    EXPECT_EQ(key.target, PathTarget{}); // kind 0 has no id
    EXPECT_EQ(key.speed, 14.0f);
    // Derived from the travel along +x as in the test above, and not the 3 that was stored.
    EXPECT_NEAR(old.GetPath().GetKeyRotation(0), 1.5f * Math::kPi, 1e-4);
}

// Bytes of an object animation with an empty path, chunk by chunk.
struct AnimBytes {
    std::vector<uint8_t> bytes;
    void U(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Takes a finished body, because the size in the header must be known before the body is
    // written; chunks are therefore built from the inside out. The size covers the body only, and
    // the name follows the header without a closing zero.
    void Chunk(bool folder, const char* id, uint32_t version, const char* name, const AnimBytes& body)
    {
        U(folder ? 0x464F4C44u : 0x44415441u);
        U(Chunky::MakeID(id));
        U(version);
        U(static_cast<uint32_t>(body.bytes.size()));
        U(static_cast<uint32_t>(std::strlen(name)));
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    }
};

TEST_F(PathAnimTest, ObjectAnimationBytes)
{
    ObjAnim anim;
    anim.SetName("o");
    anim.SetArrivalDuration(0.5f);
    // Even with no keys a channel keeps its two end entries, giving a body of 12 bytes. As the
    // chunk "pathx" that makes 20 + 5 + 12 = 37 bytes.
    AnimBytes emptyChannel; // two end entries
    emptyChannel.U(2);
    emptyChannel.U(0);
    emptyChannel.U(0);
    AnimBytes path;
    AnimBytes pathData;
    pathData.U(16);
    pathData.bytes.push_back(0);
    pathData.bytes.push_back(0);
    path.Chunk(false, "DATA", 2004, "", pathData);
    // The order of the names is the order of the chunks in the file, and the comparison at the end
    // is byte for byte.
    for (const char* name :
         {"pathLength", "pathx", "pathy", "pathz", "basepathx", "basepathy", "basepathz", "speed", "tension",
          "continuity", "bias", "time", "roll", "decl", "baseDecl", "rot", "baseRot", "lookDist", "zoomDist"})
        path.Chunk(false, "FSPL", 2000, name, emptyChannel);
    // A count of 2 and two strings of length 0, the end entries of the name channel.
    AnimBytes names;
    names.U(2);
    names.U(0);
    names.U(0);
    path.Chunk(false, "SSPL", 2000, "name", names);
    // The two target channels have no end entries, so an empty path stores just a count of 0.
    AnimBytes none;
    none.U(0);
    path.Chunk(false, "GSPL", 2000, "target", none);
    path.Chunk(false, "PSPL", 2000, "pathtarget", none);
    path.Chunk(false, "FSPL", 2000, "shake", emptyChannel);
    // The name as length and characters, 5 bytes. With headers, DATA takes 25 bytes and the BASE
    // folder around it 45.
    AnimBytes baseData;
    baseData.U(1);
    baseData.bytes.push_back('o');
    AnimBytes base;
    base.Chunk(false, "DATA", 2000, "", baseData);
    // The lead-in comes first, then the arrival. Only the arrival is set, so swapping the two
    // would show.
    AnimBytes durations;
    durations.U(0);
    durations.U(0x3F000000); // 0.5
    AnimBytes panm;
    panm.Chunk(true, "BASE", 2000, "", base);
    panm.Chunk(false, "DATA", 2004, "", durations);
    panm.Chunk(true, "PATH", 2006, "", path);
    AnimBytes oanm;
    oanm.Chunk(true, "PANM", 2004, "", panm);
    AnimBytes expected;
    expected.Chunk(true, "OANM", 2004, "", oanm);
    EXPECT_EQ(WriteAnim(anim), expected.bytes);
}

TEST_F(PathAnimTest, MoveChunksAndTheirOldForms)
{
    MoveAnim move;
    move.SetName("march");
    StraightRun(move.GetPath());
    move.SetLeadInDuration(1.5f);
    move.SetArrivalDuration(2.5f);
    MoveAnim copy;
    ReadAnim(copy, WriteAnim(move));
    EXPECT_STREQ(copy.GetName(), "march");
    EXPECT_EQ(copy.GetLeadInDuration(), 1.5f);
    EXPECT_EQ(copy.GetArrivalDuration(), 2.5f);
    EXPECT_EQ(copy.GetPath().GetKeyCount(), 3u);
    EXPECT_TRUE(copy.GetGround());
    // Compares the files too, which covers the fields not asked for one by one above.
    EXPECT_EQ(WriteAnim(copy), WriteAnim(move));

    // A MANM of 2003 is passed over whole: the defaults stay.
    RamStream stream;
    ByteStreamAdapter a(stream);
    Chunky c(a);
    // The chunk inside has an id no animation here writes, so the test also shows that the
    // contents are not looked at once the version is refused.
    c.WriteFolderChunk(Chunky::MakeID("MANM"), 2003);
    c.WriteDataChunk(Chunky::MakeID("JUNK"), 1);
    a.Write(uint32_t{7});
    c.PopChunk();
    c.PopChunk();
    MoveAnim old;
    ReadAnim(old, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
    EXPECT_EQ(old.GetPath().GetKeyCount(), 0u);
    EXPECT_STREQ(old.GetName(), "");

    // An object animation reads what it writes, without the ground byte.
    ObjAnim object;
    StraightRun(object.GetPath());
    ObjAnim objectCopy;
    ReadAnim(objectCopy, WriteAnim(object));
    EXPECT_FALSE(objectCopy.GetGround());
    EXPECT_EQ(objectCopy.GetPath().GetKeyCount(), 3u);
}

class ResetCounter final : public SquadController {
public:
    // Counts instead of resetting, so a test can tell how often a squad was handed back to its
    // controller.
    void ResetState() override { ++resets; }
    int resets = 0;
};

class MoveAnimTest : public NISletAnimFixture {
protected:
    void SetUp() override
    {
        NISletAnimFixture::SetUp();
        m_world.SetTerrain(&m_terrain);
        AddUnit(1, 0.0f, 0.0f);
        AddUnit(2, 10.0f, 0.0f);
        AddUnit(3, 4.0f, 0.0f);
        auto squad = std::make_unique<Squad>(50, &m_squadBlueprint);
        auto controller = std::make_unique<ResetCounter>();
        m_controller = controller.get();
        squad->SetController(std::move(controller));
        // Only entity 2 is in a squad. Releasing entity 1 or 3 must therefore leave the reset
        // count alone.
        squad->AddEntity(*m_world.GetEntity(2));
        m_world.AddSquad(std::move(squad));
    }
    void AddUnit(uint32_t id, float x, float z)
    {
        auto entity = std::make_unique<Entity>(id, &m_blueprint);
        entity->SetPosition(x, 0.0f, z);
        m_world.AddEntity(std::move(entity));
    }
    // The drawn position of an entity, or false when not overridden.
    bool Drawn(uint32_t id, Math::Vector3f& out)
    {
        // Asking is not without effect: a request for an override whose animation has finished
        // ends that override, which may reset a squad. The order of calls to Drawn matters in the
        // tests. The last three of the twelve floats are the position.
        std::array<float, 12> transform{};
        if (!m_world.ApplyTransformOverride(id, transform)) return false;
        out = {transform[9], transform[10], transform[11]};
        return true;
    }
    static void ElevatedRun(Path& path)
    {
        for (float x : {0.0f, 10.0f, 30.0f}) {
            PathKey key;
            // The height of 8 differs from the terrain's 3, so a result tells whether it came from
            // the path or from the ground.
            key.position = {x, 8.0f, 20.0f};
            key.speed = 10.0f;
            path.InsertKeyData(path.GetKeyCount(), key);
        }
    }

    // The blueprints and the terrain are declared before the world, so they are destroyed after
    // it; the world and its entities are given pointers to them.
    EntityBlueprint m_blueprint{1, "unit"};
    SquadBlueprint m_squadBlueprint{1, "squad"};
    FlatTerrain m_terrain{3.0f, 200.0f, 200.0f};
    World m_world;
    ResetCounter* m_controller = nullptr;
};

TEST_F(MoveAnimTest, FarFlungGroupStillLeadsFromNearestItsCentre)
{
    // Squared distances beyond every integer type.
    AddUnit(7, 4e9f, 0.0f);
    AddUnit(8, -4e9f, 0.0f);
    AddUnit(9, 1.0f, 0.0f);
    MoveAnim& move = Make<MoveAnim>();
    ElevatedRun(move.GetPath());
    // The centre is at x = 1/3, so entity 9 is 0.67 away and the others about 4e9. Their squares,
    // about 1.6e19, do not fit a signed 64-bit integer (up to about 9.2e18) and have to be
    // compared as floating-point numbers.
    move.SetGroup(EntityGroup{7, 8, 9});
    ASSERT_TRUE(move.Play({&m_world, {}}));
    ASSERT_TRUE(move.HasLeader());
    EXPECT_EQ(move.GetLeader(), 9u);
}

TEST_F(MoveAnimTest, GroupKeepsItsFormationOnTheGround)
{
    for (bool ground : {true, false}) {
        SCOPED_TRACE(ground);
        MoveAnim& move = ground ? Make<MoveAnim>() : static_cast<MoveAnim&>(Make<ObjAnim>());
        ElevatedRun(move.GetPath());
        move.SetGroup(EntityGroup{1, 2, 3}); // before the world is known
        ASSERT_TRUE(move.Play({&m_world, {}}));
        ASSERT_TRUE(move.HasLeader());
        // The entities are 4.67, 5.33 and 0.67 from the centre, so the third one leads.
        EXPECT_EQ(move.GetLeader(), 3u); // nearest the centre (4.67, 0, 0)
        move.Update(1.0f);
        move.Update(1.0f); // 10 along the path
        // A move sets its entities on the terrain at 3, while an object animation keeps the path's
        // own height of 8.
        const float height = ground ? 3.0f : 8.0f;
        const struct {
            uint32_t id;
            // The leader is on the path at x = 10 and the others keep their offsets from it:
            // entity 1 started 4 behind it (10 - 4 = 6) and entity 2 started 6 ahead (10 + 6 =
            // 16).
            float x;
        } rows[] = {{1, 6.0f}, {2, 16.0f}, {3, 10.0f}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.id);
            Math::Vector3f p;
            ASSERT_TRUE(Drawn(row.id, p));
            EXPECT_NEAR(p.x, row.x, 1e-3);
            EXPECT_NEAR(p.y, height, 1e-3);
            EXPECT_NEAR(p.z, 20.0f, 1e-3);
        }
        // The simulated entities did not move.
        EXPECT_EQ(m_world.GetEntity(1)->GetTransform()[9], 0.0f);
        // Finished, the next request ends each override and hands the squad
        // back to its controller.
        move.Stop();
        Math::Vector3f p;
        // Taken after the stop and before the first request, since it is the request and not the
        // stop that resets the controller. Comparing with the earlier count also keeps the second
        // pass free of the first one's reset.
        const int resets = m_controller->resets;
        EXPECT_FALSE(Drawn(2, p));
        EXPECT_EQ(m_controller->resets, resets + 1);
        EXPECT_FALSE(m_world.HasTransformOverride(2));
        EXPECT_FALSE(Drawn(1, p));
        EXPECT_FALSE(Drawn(3, p));
    }
}

TEST_F(MoveAnimTest, OverridesFollowANewGroupWhilePlaying)
{
    MoveAnim& move = Make<MoveAnim>();
    ElevatedRun(move.GetPath());
    move.SetGroup(EntityGroup{1, 2, 3});
    move.Play({&m_world, {}});
    move.Update(1.0f);
    // Two entities in the other order: the old indices would be stale.
    move.SetGroup(EntityGroup{2, 1});
    // The centre is now x = 5 with both entities 5 away; on a tie the first in the group leads.
    EXPECT_EQ(move.GetLeader(), 2u);
    move.Update(1.0f);
    Math::Vector3f p;
    ASSERT_TRUE(Drawn(2, p));
    // The run goes on from where it was: the second update brings the new leader to 10, and entity
    // 1, which started 10 behind it, to 0.
    EXPECT_NEAR(p.x, 10.0f, 1e-3);
    ASSERT_TRUE(Drawn(1, p));
    EXPECT_NEAR(p.x, 0.0f, 1e-3);
    EXPECT_FALSE(Drawn(3, p)); // left the group: released
    // An override that outlives its animation just ends.
    ASSERT_TRUE(m_world.HasTransformOverride(1));
    // Deletes the animation while its override is still registered in the world. The next request
    // must notice this without touching the deleted object.
    NISletAnimManager::Instance()->Remove(&move);
    EXPECT_FALSE(Drawn(1, p));
}

TEST_F(MoveAnimTest, HoldAtEndWaitsWithTheOverridesInForce)
{
    MoveAnim& move = Make<MoveAnim>();
    ElevatedRun(move.GetPath());
    move.SetGroup(EntityGroup{1});
    move.SetHoldAtEnd(true);
    move.Play({&m_world, {}});
    // Four updates reach the end at 30 and pause there; the last two show that waiting changes
    // nothing.
    for (int i = 0; i < 6; ++i) move.Update(1.0f);
    EXPECT_TRUE(move.IsPaused());
    EXPECT_TRUE(move.IsPlaying());
    Math::Vector3f p;
    ASSERT_TRUE(Drawn(1, p));
    EXPECT_NEAR(p.x, 30.0f, 1e-3);
    move.Resume(false);
    move.Update(1.0f);
    EXPECT_FALSE(move.IsPlaying());
}

TEST_F(MoveAnimTest, SpeedOverridesRestoreTheFirstSavedSpeeds)
{
    MoveAnim& move = Make<MoveAnim>();
    ElevatedRun(move.GetPath());
    // A copy and not a reference, as the overrides below change the channel itself.
    const std::vector<float> original = move.GetPath().GetSpeedChannel();
    move.OverrideSpeed(5.0f);
    // The second override may not save the speeds again, or the 5s of the first would be taken for
    // the originals.
    move.OverrideSpeed(5.0f);
    EXPECT_EQ(move.GetPath().GetSpeedChannel(), std::vector<float>(original.size(), 5.0f));
    // Zero is no speed to run at but the request to put the saved speeds back.
    move.OverrideSpeed(0.0f);
    EXPECT_EQ(move.GetPath().GetSpeedChannel(), original);
    // An infinite speed restores too: a path of such speeds would not read
    // back from the game's own save.
    move.OverrideSpeed(5.0f);
    move.OverrideSpeed(std::numeric_limits<float>::infinity());
    EXPECT_EQ(move.GetPath().GetSpeedChannel(), original);
    // A path that changed size keeps its speeds.
    move.OverrideSpeed(5.0f);
    // With one more key the saved speeds no longer match the channel entry for entry, so putting
    // them back would give it the wrong size.
    move.GetPath().AddKey({40.0f, 0.0f, 0.0f});
    const std::vector<float> grown = move.GetPath().GetSpeedChannel();
    move.OverrideSpeed(0.0f);
    EXPECT_EQ(move.GetPath().GetSpeedChannel(), grown);
}

using FadeAnimTest = NISletAnimFixture;

TEST_F(FadeAnimTest, AlphaSequenceReachesTheEndAlpha)
{
    FadeAnim* fade = FadeAnim::Create();
    ASSERT_NE(fade, nullptr);
    fade->SetStartAlpha(0.0f);
    fade->SetEndAlpha(1.0f);
    fade->SetDuration(1.0f);
    int finished = 0;
    // Set on the fade itself, so it stays in force through the later Play calls that pass no
    // callback.
    fade->SetCallback({&finished, &Count});
    ASSERT_TRUE(fade->Play({}));
    EXPECT_FALSE(fade->Play({})); // already playing
    EXPECT_EQ(fade->GetAlpha(), 0.0f);
    // The alpha follows (1 - cos(pi * t)) / 2: at a quarter (1 - 0.7071) / 2 = 0.1464, at half
    // 0.5. The first update still shows the start, so a fade of 1 s needs five updates of 0.25 s.
    const float expected[] = {0.0f, 0.14644662f, 0.5f, 0.85355339f, 1.0f};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fade->IsPlaying());
        NISletAnimManager::Instance()->Update(0.25f);
        EXPECT_NEAR(fade->GetAlpha(), expected[i], 1e-5);
    }
    // A fade to black ends black and keeps covering the screen.
    EXPECT_EQ(fade->GetAlpha(), 1.0f);
    EXPECT_FALSE(fade->IsPlaying());
    EXPECT_TRUE(fade->IsVisible());
    EXPECT_EQ(finished, 1);

    // From black, with no duration: done within the play, nothing drawn.
    fade->SetStartAlpha(1.0f);
    fade->SetEndAlpha(0.0f);
    fade->SetDuration(0.0f);
    ASSERT_TRUE(fade->Play({}));
    EXPECT_FALSE(fade->IsPlaying());
    EXPECT_EQ(fade->GetAlpha(), 0.0f);
    EXPECT_FALSE(fade->IsVisible());
    // Finishing inside Play still calls the callback, which brings the count from 1 to 2.
    EXPECT_EQ(finished, 2);

    // Skipping leaves the fade at its end without running it.
    NISletAnim::SetSkipping(true);
    fade->SetEndAlpha(0.75f);
    fade->SetDuration(5.0f);
    ASSERT_TRUE(fade->Play({}));
    EXPECT_FALSE(fade->IsPlaying());
    EXPECT_EQ(fade->GetAlpha(), 0.75f);
    EXPECT_TRUE(fade->IsVisible());
    // A fade skipped at its start does not call the callback, so the count stays at 2.
    EXPECT_EQ(finished, 2);

    // A duration that is no number (a script's 0 / 0) ends the fade at its
    // end alpha at once, skipped or not, rather than never.
    for (bool skipping : {false, true}) {
        SCOPED_TRACE(skipping);
        // Off during Play, as a skipped Play would end the fade right there. The flag under test
        // applies to the update only.
        NISletAnim::SetSkipping(false);
        fade->SetDuration(std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(fade->Play({}));
        NISletAnim::SetSkipping(skipping);
        NISletAnimManager::Instance()->Update(0.25f);
        // A single update is enough here; the end alpha of 0.75 is still the one set for the
        // skipped fade above.
        EXPECT_FALSE(fade->IsPlaying());
        EXPECT_EQ(fade->GetAlpha(), 0.75f);
    }
}

} // namespace
