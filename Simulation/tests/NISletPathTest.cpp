// Spline paths: the Kochanek-Bartels channels, arc lengths and distances,
// look vectors and angles, and the "PATH" chunk with its older forms.
#include "Simulation/NISletPath.h"
#include "Simulation/NISletPathAnim.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// The curve of one segment as the spline's definition gives it, in double.
double ReferenceKB(const double p[4], const double tcb1[3], const double tcb2[3], double t)
{
    // Element 0 is tension, 1 continuity and 2 bias. The set ending in 1 belongs to p[1], where
    // the segment starts, and the set ending in 2 to p[2], where it ends; p[0] and p[3] only shape
    // the tangents.
    const auto [t1, c1, b1] = std::array<double, 3>{tcb1[0], tcb1[1], tcb1[2]};
    const auto [t2, c2, b2] = std::array<double, 3>{tcb2[0], tcb2[1], tcb2[2]};
    // Tangent leaving p[1], a weighted sum of the chords on both sides of it. With all three shape
    // values at 0 both weights are 1/2, so the points 0, 0, 4 give a tangent of (0 + 4) / 2 = 2.
    const double out =
        (1 - t1) * (1 + c1) * (1 + b1) / 2 * (p[1] - p[0]) + (1 - t1) * (1 - c1) * (1 - b1) / 2 * (p[2] - p[1]);
    // Tangent arriving at p[2]. The signs of continuity are swapped against the outgoing formula,
    // so a continuity other than 0 lets the two tangents at one key differ.
    const double in =
        (1 - t2) * (1 - c2) * (1 + b2) / 2 * (p[2] - p[1]) + (1 - t2) * (1 + c2) * (1 - b2) / 2 * (p[3] - p[2]);
    const double t2p = t * t, t3 = t2p * t;
    // Hermite blend of the two points and two tangents. At t = 0 only p[1] has a weight left and
    // at t = 1 only p[2], so neighbouring segments meet at their shared key.
    return (2 * t3 - 3 * t2p + 1) * p[1] + (t3 - 2 * t2p + t) * out + (-2 * t3 + 3 * t2p) * p[2] + (t3 - t2p) * in;
}

PathKey KeyAt(float x, float y, float z)
{
    // Everything but the position keeps the defaults of PathKey; tests that need other values set
    // them on the returned key before inserting it.
    PathKey key;
    key.position = {x, y, z};
    return key;
}

// Three keys on the x axis at 0, 10 and 30: the curve stays on the axis and
// moves forward, so its lengths are exact.
void StraightPath(Path& path)
{
    path.InsertKeyData(0, KeyAt(0.0f, 0.0f, 0.0f));
    path.InsertKeyData(1, KeyAt(10.0f, 0.0f, 0.0f));
    path.InsertKeyData(2, KeyAt(30.0f, 0.0f, 0.0f));
}

// Serialises the path into memory and copies the bytes out, since the stream that owns them ends
// with this function. Tests compare two such results to show that two paths are the same in all
// they store.
std::vector<uint8_t> WritePath(Path& path)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    path.Write(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Counterpart of WritePath. Exceptions thrown while reading pass through to the caller, which the
// tests of refused input count on.
void ReadPath(Path& path, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    path.Read(chunky);
}

TEST(NISletPathTest, ChannelsFollowTheKochanekBartelsDefinition)
{
    // Four keys on y with shaped tension, continuity and bias; u runs the
    // three segments equally.
    const float ys[4] = {0.0f, 4.0f, -2.0f, 6.0f};
    // Rows are keys and columns tension, continuity and bias. Only the two inner keys are shaped,
    // so the middle segment is the one with shaped tangents at both ends.
    const double tcb[4][3] = {{0.0, 0.0, 0.0}, {0.5, -0.3, 0.2}, {-0.4, 0.6, -0.5}, {0.0, 0.0, 0.0}};
    Path path;
    for (int i = 0; i < 4; ++i) {
        PathKey key = KeyAt(static_cast<float>(i), ys[i], 0.0f);
        key.tension = static_cast<float>(tcb[i][0]);
        key.continuity = static_cast<float>(tcb[i][1]);
        key.bias = static_cast<float>(tcb[i][2]);
        path.InsertKeyData(static_cast<size_t>(i), key);
    }
    // Entries: the end entries copy their neighbours.
    const double entries[6] = {ys[0], ys[0], ys[1], ys[2], ys[3], ys[3]};
    // Shape values padded like the positions, so key k sits at index k + 1 in both tables. The
    // outer rows are never picked: the indices used below run from 1 to 4.
    const double tcbEntries[6][3] = {{0, 0, 0},
                                     {tcb[0][0], tcb[0][1], tcb[0][2]},
                                     {tcb[1][0], tcb[1][1], tcb[1][2]},
                                     {tcb[2][0], tcb[2][1], tcb[2][2]},
                                     {tcb[3][0], tcb[3][1], tcb[3][2]},
                                     {0, 0, 0}};
    for (float u : {0.0f, 0.1f, 1.0f / 3.0f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(u);
        // Three equal segments, so the whole part of 3u is the segment and the rest is t within
        // it. At u = 1 the whole part would be 3, one past the last segment; the limit of 2 makes
        // it segment 2 with t = 1.
        const float s = 3.0f * u;
        const int i = std::min(static_cast<int>(s), 2);
        // entries + i starts one key before the segment. For u = 0.8, s is 2.4 and i is 2: the
        // points are 4, -2, 6, 6, the shape values are those of keys 2 and 3, and t is 0.4.
        const double expected = ReferenceKB(entries + i, tcbEntries[i + 1], tcbEntries[i + 2], s - i);
        EXPECT_NEAR(path.GetPosition(u).y, expected, 1e-5);
    }
    // Out of range parameters stay at the ends.
    EXPECT_EQ(path.GetPosition(-1.0f).y, ys[0]);
    EXPECT_EQ(path.GetPosition(2.0f).y, ys[3]);
}

TEST(NISletPathTest, ArcLengthsAndDistances)
{
    Path path;
    StraightPath(path);
    ASSERT_EQ(path.GetKeyCount(), 3u);
    // Key lengths are running totals from the start of the path, not lengths of single segments:
    // 0, then 10, then 10 + 20 = 30.
    EXPECT_EQ(path.GetKeyLength(0), 0.0f);
    EXPECT_NEAR(path.GetKeyLength(1), 10.0f, 1e-4);
    EXPECT_NEAR(path.GetKeyLength(2), 30.0f, 1e-4);

    // On this path the distance travelled equals x, so each row expects its own distance back. The
    // last one lies beyond the total of 30 and must stop at the end key.
    const struct {
        float distance;
        float x; // where the parameter found lies
    } rows[] = {{0.0f, 0.0f}, {5.0f, 5.0f}, {17.5f, 17.5f}, {29.0f, 29.0f}, {100.0f, 30.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.distance);
        // A fresh hint for each row, so that no lookup starts from the segment found by the one
        // before.
        int32_t hint = 0;
        const float u = path.DistanceToParameter(row.distance, &hint);
        EXPECT_NEAR(path.GetPosition(u).x, row.x, 0.01f);
    }
    // A distance equal to a key length gives that key's parameter exactly.
    int32_t hint = 0;
    // The parameter is spread evenly over the segments, not by length: key 1 of three lies at 1/2
    // although only a third of the distance is behind it.
    EXPECT_EQ(path.DistanceToParameter(path.GetKeyLength(1), &hint), 0.5f);
    // The hint is a segment index. A distance that falls on key 1 leaves it at segment 0, which
    // ends there; running off the end below moves it to segment 1, the last.
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(path.DistanceToParameter(1000.0f, &hint), 1.0f);
    EXPECT_EQ(hint, 1);

    // A curved path against a fine polyline.
    Path curve;
    curve.InsertKeyData(0, KeyAt(0.0f, 0.0f, 0.0f));
    curve.InsertKeyData(1, KeyAt(10.0f, 5.0f, 10.0f));
    curve.InsertKeyData(2, KeyAt(0.0f, 0.0f, 20.0f));
    // Sum of 4000 short chords, 2000 for each of the two segments. Chords cut corners, so the sum
    // can only fall short of the true length, here by far less than the tolerance.
    double fine = 0.0;
    for (int i = 1; i <= 4000; ++i)
        fine += (curve.GetPosition(static_cast<float>(i) / 4000.0f) -
                 curve.GetPosition(static_cast<float>(i - 1) / 4000.0f))
                    .Length();
    EXPECT_NEAR(curve.GetKeyLength(2), fine, 0.01);
}

TEST(NISletPathTest, PathsOfNoKeyAndOfOneKey)
{
    Path empty;
    EXPECT_EQ(empty.GetKeyCount(), 0u);
    EXPECT_EQ(empty.GetPosition(0.5f), (Math::Vector3f{0.0f, 0.0f, 0.0f}));
    // The hint is optional and may be null. With no length to divide by, distance 0 gives the
    // start and a positive distance gives the end; the path of one key below must answer alike.
    EXPECT_EQ(empty.DistanceToParameter(0.0f, nullptr), 0.0f);
    EXPECT_EQ(empty.DistanceToParameter(3.0f, nullptr), 1.0f);

    Path one;
    one.AddKey({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(one.GetPosition(0.7f), (Math::Vector3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(one.DistanceToParameter(0.0f, nullptr), 0.0f);
    EXPECT_EQ(one.DistanceToParameter(3.0f, nullptr), 1.0f);
    // Nowhere to look: straight up.
    EXPECT_EQ(one.GetLookVector(0), (Math::Vector3f{0.0f, 1.0f, 0.0f}));
    // AddKey leaves the new key selected, and Clear must drop the selection together with the
    // keys, or it would name a key that is gone.
    EXPECT_EQ(one.GetSelection(), std::vector<size_t>{0});
    one.Clear();
    EXPECT_EQ(one.GetKeyCount(), 0u);
    EXPECT_TRUE(one.GetSelection().empty());
}

TEST(NISletPathTest, AnglesFollowTheLookVectorUnlessStored)
{
    Path path;
    StraightPath(path);
    // Along +x: the look vector of a key reaches its look distance ahead.
    EXPECT_NEAR(path.GetLookVector(0).x, 1.01f, 0.01f);
    // No curve is left ahead of the last key, yet its look vector must still point forward along
    // the path and not shrink to zero, since the angles are derived from it.
    EXPECT_NEAR(path.GetLookVector(2).x, 0.1f, 0.01f);
    // A level look along +x is the zero of both angles on a plain path.
    EXPECT_NEAR(path.GetKeyRotation(0), 0.0f, 1e-5);
    EXPECT_NEAR(path.GetKeyDeclination(0), 0.0f, 1e-5);

    // A stored angle is used as it is, unwrapped against the key before.
    Path stored;
    PathKey key = KeyAt(0.0f, 0.0f, 0.0f);
    stored.InsertKeyData(0, key);
    key.position = {10.0f, 0.0f, 0.0f};
    // Key 0 has a derived rotation of 0, and 7.0 is more than half a turn from it, so one turn
    // comes off: about 0.717. In the same way the declination of -4.0 gains a turn and becomes
    // about 2.283.
    key.rotation = 7.0f;
    key.declination = -4.0f;
    stored.InsertKeyData(1, key);
    EXPECT_NEAR(stored.GetKeyRotation(1), 7.0f - Math::kTwoPi, 1e-5);
    EXPECT_NEAR(stored.GetKeyDeclination(1), -4.0f + Math::kTwoPi, 1e-5);
    PathKey back;
    ASSERT_TRUE(stored.GetKey(1, back));
    EXPECT_EQ(back.rotation, 7.0f); // the base angle stays as given
    // Angles too large for single turns to change still end.
    key.position = {20.0f, 0.0f, 0.0f};
    // Near 1e30 neighbouring floats lie far more than 2pi apart, so subtracting one turn gives the
    // same number back, and infinity does not change either. A loop that takes off single turns
    // until the angle is near would never finish.
    key.rotation = 1e30f;
    key.declination = std::numeric_limits<float>::infinity();
    stored.InsertKeyData(2, key);
    // Getting as far as this check already shows that the unwrapping ended when the key was
    // inserted.
    EXPECT_TRUE(std::isfinite(stored.GetKeyRotation(2)));

    // The camera's hooks: rotation wrapped into [0, 2pi).
    CameraAnim camera;
    camera.GetPath().InsertKeyData(0, KeyAt(0.0f, 0.0f, 0.0f));
    camera.GetPath().InsertKeyData(1, KeyAt(10.0f, 0.0f, 0.0f));
    // The same direction gives 0 on a plain path. The camera's value is a quarter turn below that,
    // -pi/2, brought into range by adding a full turn: 1.5pi.
    EXPECT_NEAR(camera.GetPath().GetKeyRotation(0), 1.5f * Math::kPi, 1e-5);
    EXPECT_NEAR(CameraAnim::WrapAngle(-0.5f * Math::kPi), 1.5f * Math::kPi, 1e-5);
    EXPECT_EQ(CameraAnim::WrapAngle(0.0f), 0.0f);
    // The range is half open: a whole turn back must come out as 0 exactly, not as 2pi.
    EXPECT_EQ(CameraAnim::WrapAngle(-Math::kTwoPi), 0.0f);
}

TEST(NISletPathTest, EditsKeepEveryChannelInStep)
{
    Path path;
    path.AddKey({0.0f, 0.0f, 0.0f});
    path.AddKey({20.0f, 0.0f, 0.0f});
    // Inserting at index 1 moves the old key 1 up to index 2 and selects the new key. The keys now
    // lie at 0, 10 and 20.
    path.InsertKey(1, {10.0f, 0.0f, 0.0f});
    EXPECT_EQ(path.GetSelection(), std::vector<size_t>{1});
    EXPECT_EQ(path.GetKeyPosition(1), (Math::Vector3f{10.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(path.GetKeyLength(2), 20.0f, 1e-4);
    // Moving a key must rebuild the lengths at once, without a further call: the end moves from 20
    // to 40 and the total follows.
    path.SetBasePosition(2, {40.0f, 0.0f, 0.0f});
    EXPECT_NEAR(path.GetKeyLength(2), 40.0f, 1e-4);
    // Leaves the keys at 10 and 40, so the lengths count from the new first key: 40 - 10 = 30. The
    // selection is emptied, as the indices after the removed key have shifted.
    path.RemoveKey(0);
    EXPECT_EQ(path.GetKeyCount(), 2u);
    EXPECT_TRUE(path.GetSelection().empty());
    EXPECT_NEAR(path.GetKeyLength(1), 30.0f, 1e-4);
    path.RemoveKey(5); // no such key
    EXPECT_EQ(path.GetKeyCount(), 2u);
    // Written and read back, the path is the same.
    Path copy;
    ReadPath(copy, WritePath(path));
    ASSERT_EQ(copy.GetKeyCount(), 2u);
    EXPECT_EQ(copy.GetKeyPosition(1), (Math::Vector3f{40.0f, 0.0f, 0.0f}));
}

TEST(NISletPathTest, ChunkRoundTripsEveryKeyValue)
{
    Path path;
    PathKey key = KeyAt(1.0f, 2.0f, 3.0f);
    key.speed = 7.0f;
    key.tension = 0.25f;
    key.lookDistance = 3.0f;
    key.zoomDistance = 50.0f;
    key.roll = 0.5f;
    key.shake = 0.75f;
    // snprintf cuts a long name and still ends it with a zero, so the fixed buffer always holds a
    // proper string.
    std::snprintf(key.name.data(), key.name.size(), "gate");
    // No target locator is set in this test, and the target must come back unchanged; a locator
    // that reports the group as missing makes the read drop it, as the last test shows.
    key.target = {PathTarget::Kind_EGroup, 4};
    key.pathTarget = {9, 1};
    path.InsertKeyData(0, key);
    path.InsertKeyData(1, KeyAt(5.0f, 2.0f, 3.0f));
    const std::vector<uint8_t> bytes = WritePath(path);
    Path copy;
    ReadPath(copy, bytes);
    PathKey back;
    ASSERT_TRUE(copy.GetKey(0, back));
    EXPECT_EQ(back.position, key.position);
    EXPECT_EQ(back.speed, 7.0f);
    EXPECT_EQ(back.tension, 0.25f);
    EXPECT_EQ(back.lookDistance, 3.0f);
    EXPECT_EQ(back.zoomDistance, 50.0f);
    EXPECT_EQ(back.roll, 0.5f);
    EXPECT_EQ(back.shake, 0.75f);
    EXPECT_STREQ(back.name.data(), "gate");
    EXPECT_EQ(back.target, key.target);
    EXPECT_EQ(back.pathTarget, key.pathTarget);
    // Writing the copy again must give the same bytes. This also covers stored values not compared
    // one by one above, such as continuity and bias.
    EXPECT_EQ(WritePath(copy), bytes);
}

// A "PATH" folder of two keys written by hand: each keyed channel may be
// given another count, one float channel a value of its own for its first
// key, and the version chooses the chunks present.
std::vector<uint8_t> HandPath(uint32_t version, const char* shortChannel, uint32_t targetCount = 2,
                              const char* oddChannel = nullptr, float oddValue = 0.0f)
{
    // Names of the float channels in the order they are written. pathLength has to stay first,
    // because a later test works out the position of its count in the bytes.
    static const char* const names[] = {"pathLength", "pathx",     "pathy",    "pathz",   "basepathx",
                                        "basepathy",  "basepathz", "speed",    "tension", "continuity",
                                        "bias",       "time",      "roll",     "decl",    "baseDecl",
                                        "rot",        "baseRot",   "lookDist", "zoomDist"};
    RamStream stream;
    ByteStreamAdapter a(stream);
    Chunky c(a);
    c.WriteFolderChunk(Chunky::MakeID("PATH"), version);
    c.WriteDataChunk(Chunky::MakeID("DATA"), 2004);
    // The data of this chunk takes 4 + 1 + 1 = 6 bytes, a size that the offset in the test of
    // oversized counts relies on.
    a.Write(int32_t{16});
    a.Write(uint8_t{0});
    a.Write(uint8_t{0});
    c.PopChunk();
    // Writes one float channel. Two keys take four entries, as each end has one padding entry; the
    // short form with three entries no longer fits two keys.
    auto floats = [&](const char* name) {
        const bool isShort = shortChannel && std::string(shortChannel) == name;
        const uint32_t count = isShort ? 3 : 4;
        c.WriteDataChunk(Chunky::MakeID("FSPL"), 2000, name);
        a.Write(count);
        const bool isOdd = oddChannel && std::string(oddChannel) == name;
        // Entry i holds the value i, so entry 1, the first key, is 1 and entry 2, the second key,
        // is 2. The odd value goes to entry 1 because entry 0 is only padding.
        for (uint32_t i = 0; i < count; ++i) a.Write(isOdd && i == 1 ? oddValue : static_cast<float>(i));
        c.PopChunk();
    };
    for (const char* name : names) floats(name);
    c.WriteDataChunk(Chunky::MakeID("SSPL"), 2000, "name");
    const bool namesShort = shortChannel && std::string(shortChannel) == "name";
    a.Write(uint32_t{namesShort ? 3u : 4u});
    for (uint32_t i = 0; i < (namesShort ? 3u : 4u); ++i) a.WriteString("k");
    c.PopChunk();
    // Targets are stored once for each key, without padding entries, so the right count here is 2
    // and not 4. Only the GSPL count can be made wrong by the caller.
    for (const char* id : {"GSPL", "PSPL"}) {
        // Skipped before the chunk is opened, so there is nothing to close and the chunk nesting
        // stays balanced.
        if (std::string(id) == "PSPL" && version <= 2004) continue;
        c.WriteDataChunk(Chunky::MakeID(id), 2000);
        const uint32_t count = std::string(id) == "GSPL" ? targetCount : 2;
        a.Write(count);
        for (uint32_t i = 0; i < count; ++i) {
            a.Write(int32_t{0});
            a.Write(int32_t{-1});
        }
        c.PopChunk();
    }
    // Shake comes last and only from version 2006 on, which makes a fault in it the latest one a
    // read can meet.
    if (version >= 2006) floats("shake");
    c.PopChunk();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST(NISletPathTest, ChannelsThatDisagreeWithThePositionsAreRefused)
{
    // The time channel is kept as stored; every other one must match.
    Path kept;
    ReadPath(kept, HandPath(2006, "time"));
    EXPECT_EQ(kept.GetKeyCount(), 2u);
    // Three entries for two keys: the odd count survives the read instead of being trimmed or
    // filled up.
    EXPECT_EQ(kept.GetTimeChannel().size(), 3u);

    for (const char* channel : {"speed", "tension", "bias", "roll", "zoomDist", "shake", "name", "pathy"}) {
        SCOPED_TRACE(channel);
        Path path;
        // Caught by hand instead of with EXPECT_THROW, because the error type has to be checked as
        // well as the throw.
        try {
            ReadPath(path, HandPath(2006, channel));
            ADD_FAILURE() << "read";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
    }
    Path targets;
    // Five targets for two keys. This count is compared with the number of keys, not with the
    // number of padded entries.
    EXPECT_THROW(ReadPath(targets, HandPath(2006, nullptr, 5)), Chunky::Exception);
    // Counts beyond what the chunk holds are refused before anything grows.
    std::vector<uint8_t> huge = HandPath(2006, nullptr);
    // Offset 76 is the count of the first float channel: two headers of 20 with 6 bytes of data
    // between them, then a third header of 20 and the 10 letters of pathLength. Adding or renaming
    // anything before it in HandPath moves this position.
    const size_t at = 20 + 20 + 6 + 20 + 10; // PATH, DATA and its data, first FSPL header
    // Sets the top byte of the count, stored low byte first, turning 4 into 0x7F000004, over two
    // thousand million entries.
    huge[at + 3] = 0x7F;
    Path big;
    EXPECT_THROW(ReadPath(big, huge), Chunky::Exception);
}

TEST(NISletPathTest, ValuesThatAreNotFiniteAndNegativeSpeedsAreRefused)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* channel;
        float value;
        bool refused;
    };
    // The value goes into the first key of the channel. Speed 0 marks the limit that is still
    // accepted. The time channel may have any count, but its values must be finite all the same.
    const Case cases[] = {
        {"pathx", notANumber, true},
        {"speed", -0.5f, true},
        {"speed", infinity, true},
        {"lookDist", -infinity, true},
        {"shake", notANumber, true},
        {"time", notANumber, true},
        {"speed", 0.0f, false},
        {"pathx", -50.0f, false},
        {"zoomDist", -3.0f, false},
        {"roll", -1.0f, false},
        // Rebuilt on reading, so never used as stored.
        {"pathLength", notANumber, false},
        {"decl", infinity, false},
        {"rot", notANumber, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.value));
        Path path;
        if (!c.refused) {
            // The null and the 2 keep all counts right, so the value under test is the only thing
            // unusual in the data.
            ReadPath(path, HandPath(2006, nullptr, 2, c.channel, c.value));
            EXPECT_EQ(path.GetKeyCount(), 2u);
            // Being accepted is not enough: the length and angles must have been rebuilt, or the
            // stored NaN or infinity would show up here.
            EXPECT_TRUE(std::isfinite(path.GetLength()));
            EXPECT_TRUE(std::isfinite(path.GetKeyDeclination(0)) && std::isfinite(path.GetKeyRotation(0)));
            continue;
        }
        try {
            ReadPath(path, HandPath(2006, nullptr, 2, c.channel, c.value));
            ADD_FAILURE() << "read";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
    }
}

TEST(NISletPathTest, AReadThatFailsLeavesThePathAsItWas)
{
    // Each fails only after most channels were read.
    const std::vector<uint8_t> broken[] = {
        HandPath(2006, "shake"),
        HandPath(2006, nullptr, 5),
        HandPath(2006, nullptr, 2, "shake", std::numeric_limits<float>::quiet_NaN()),
    };
    for (size_t i = 0; i < std::size(broken); ++i) {
        SCOPED_TRACE(i);
        Path path;
        StraightPath(path);
        const std::vector<uint8_t> before = WritePath(path);
        EXPECT_THROW(ReadPath(path, broken[i]), Chunky::Exception);
        EXPECT_EQ(path.GetKeyCount(), 3u);
        EXPECT_NEAR(path.GetKeyLength(2), 30.0f, 1e-3);
        // Equal bytes show that no stored channel took a value from the failed read, which the key
        // count and length alone could not.
        EXPECT_EQ(WritePath(path), before);
    }
}

TEST(NISletPathTest, OlderPathsGetPathTargetsAndShake)
{
    // Version 2004 has neither the PSPL nor the shake chunk, version 2005 lacks only shake. Path
    // targets are therefore compared with the default for 2004 alone, while shake must be filled
    // with 1 for both.
    for (uint32_t version : {2004u, 2005u}) {
        SCOPED_TRACE(version);
        Path path;
        ReadPath(path, HandPath(version, nullptr));
        ASSERT_EQ(path.GetKeyCount(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            PathKey key;
            ASSERT_TRUE(path.GetKey(i, key));
            if (version == 2004) {
                EXPECT_EQ(key.pathTarget, PathLookTarget{});
            }
            EXPECT_EQ(key.shake, 1.0f);
            EXPECT_EQ(key.target, PathTarget{});
        }
    }
}

// An old "SPLS" folder of four entries (two keys) per channel: the path
// layout's seven channels and names, or the camera layout's five channels
// and targets. `odd` replaces the first key of channel `oddChannel`;
// without `complete` the last chunk is left out.
std::vector<uint8_t> OldSplines(bool camera, size_t oddChannel, float odd, bool complete)
{
    RamStream stream;
    ByteStreamAdapter a(stream);
    Chunky c(a);
    c.WriteFolderChunk(Chunky::MakeID("SPLS"), 2000);
    // The channels are written without names, so their order alone tells them apart. A channel
    // index that matches none, such as 9, leaves all values regular.
    for (size_t channel = 0; channel < (camera ? 5u : 7u); ++channel) {
        c.WriteDataChunk(Chunky::MakeID("FSPL"), 2000);
        a.Write(uint32_t{4});
        // Entries are 0, 5, 10 and 15, so the two keys between the padding entries hold 5 and 10.
        for (uint32_t i = 0; i < 4; ++i) a.Write(channel == oddChannel && i == 1 ? odd : 5.0f * static_cast<float>(i));
        c.PopChunk();
    }
    if (complete) {
        c.WriteDataChunk(Chunky::MakeID(camera ? "GSPL" : "SSPL"), 2000);
        // Cameras store two targets of two numbers each and paths four padded names. Both come to
        // four writes, which is why one loop serves both while the counts differ.
        a.Write(uint32_t{camera ? 2u : 4u});
        for (uint32_t i = 0; i < 4; ++i) {
            if (camera)
                a.Write(int32_t{0}); // kind or id of two targets
            else
                a.WriteString("k");
        }
        c.PopChunk();
    }
    c.PopChunk();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST(NISletPathTest, OldSplinesAreCheckedAndTakenWhole)
{
    // Both old layouts come in the same kind of folder, so the bytes do not say which one they
    // hold; the caller has to choose the matching reader.
    auto read = [](Path& path, bool camera, const std::vector<uint8_t>& bytes) {
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        camera ? path.ReadOldCameraSplines(chunky) : path.ReadOldSplines(chunky);
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Channels: x, y, z, speed, ...; for cameras look distance, declination,
    // zoom distance, rotation, roll.
    const struct {
        const char* what;
        bool camera;
        std::vector<uint8_t> bytes;
    } broken[] = {
        {"negative speed", false, OldSplines(false, 3, -1.0f, true)},
        {"x no number", false, OldSplines(false, 0, notANumber, true)},
        {"names missing", false, OldSplines(false, 9, 0.0f, false)},
        {"roll no number", true, OldSplines(true, 4, notANumber, true)},
        {"targets missing", true, OldSplines(true, 9, 0.0f, false)},
    };
    // Each case starts from a valid path of three keys and must leave it byte for byte as it was,
    // whether a value is bad or the last chunk is absent.
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        Path path;
        StraightPath(path);
        const std::vector<uint8_t> before = WritePath(path);
        EXPECT_THROW(read(path, b.camera, b.bytes), Chunky::Exception);
        EXPECT_EQ(WritePath(path), before);
    }
    Path path;
    // The path splines come first and give two keys with positions; the camera splines then add
    // their values to those same keys. The positions checked below must therefore survive the
    // second read.
    read(path, false, OldSplines(false, 9, 0.0f, true));
    read(path, true, OldSplines(true, 9, 0.0f, true));
    EXPECT_EQ(path.GetKeyCount(), 2u);
    EXPECT_EQ(path.GetKeyPosition(1), (Math::Vector3f{10.0f, 10.0f, 10.0f}));
}

// Groups by kind and id: EGroup 3 stands at (0, 4, 50), EGroup 5 is empty.
class FixedGroups final : public PathTargetLocator {
public:
    Result Locate(const PathTarget& target, Math::Vector3f& position) const override
    {
        // Kind and id must both match: an SGroup with id 3 is not this group. The position is
        // written only when the result is Result_Found, so callers must look at the result first.
        if (target.kind == PathTarget::Kind_EGroup && target.id == 3) {
            position = {0.0f, 4.0f, 50.0f};
            return Result_Found;
        }
        if (target.kind == PathTarget::Kind_EGroup && target.id == 5) return Result_Empty;
        return Result_NoGroup;
    }
};

TEST(NISletPathTest, KeysAimedAtGroupsFaceThemAndZoom)
{
    NISletAnimManager::Create();
    FixedGroups groups;
    // The manager is given the address of a local object, so groups has to stay alive until
    // Destroy at the end of the test. The locator must be set before keys with targets are
    // inserted, as their placement depends on it.
    NISletAnimManager::Instance()->SetTargetLocator(&groups);
    const struct {
        const char* what;
        PathTarget target;
        float zoom;
        bool faces; // key 0's base angles turned to the group
    } rows[] = {
        {"held the zoom distance (and 4) back from the group", {PathTarget::Kind_EGroup, 3}, 10.0f, true},
        {"no zoom: stays, still faces", {PathTarget::Kind_EGroup, 3}, Path::kNoZoom, true},
        {"empty group", {PathTarget::Kind_EGroup, 5}, 10.0f, false},
        {"missing group", {PathTarget::Kind_SGroup, 3}, 10.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Path path;
        PathKey key = KeyAt(0.0f, 0.0f, 0.0f);
        key.target = row.target;
        key.zoomDistance = row.zoom;
        path.InsertKeyData(0, key);
        path.InsertKeyData(1, KeyAt(10.0f, 0.0f, 0.0f));
        // The group's point is raised by 1.
        const Math::Vector3f dir = Math::Vector3f{0.0f, 5.0f, 50.0f}.Normalised();
        // The raised point is (0, 5, 50), so dir is about (0, 0.0995, 0.995). With a zoom of 10
        // the key moves 10 + 4 = 14 from its own base, straight away from the group, to about (0,
        // -1.39, -13.93).
        const Math::Vector3f expected =
            row.zoom == Path::kNoZoom || !row.faces ? Math::Vector3f{0.0f, 0.0f, 0.0f} : dir * -14.0f;
        // GetKeyPosition gives the place after the zoom, while GetKey below gives the base, which
        // must not move; otherwise each rebuild would push the key further back.
        const Math::Vector3f at = path.GetKeyPosition(0);
        EXPECT_NEAR(at.x, expected.x, 1e-4);
        EXPECT_NEAR(at.y, expected.y, 1e-4);
        EXPECT_NEAR(at.z, expected.z, 1e-4);
        PathKey back;
        ASSERT_TRUE(path.GetKey(0, back));
        EXPECT_EQ(back.position, (Math::Vector3f{0.0f, 0.0f, 0.0f})); // the base stays
        if (row.faces) {
            // The group lies straight along +z, a quarter turn from the +x direction that counts
            // as 0, so the rotation is -pi/2. The declination is the arcsine of the upward part,
            // about 0.1.
            EXPECT_NEAR(back.rotation, std::atan2(0.0f, 1.0f) - Math::kHalfPi, 1e-5);
            EXPECT_NEAR(back.declination, std::asin(dir.y), 1e-5);
        } else {
            // With no group to face, the base angle keeps the marker that asks for it to be
            // derived from the path, so the key goes on following the curve.
            EXPECT_EQ(back.rotation, Path::kDeriveAngle);
        }
    }
    // Read back in a world without the group, the target is dropped.
    Path path;
    PathKey key = KeyAt(0.0f, 0.0f, 0.0f);
    // The locator answers Result_NoGroup for this kind and id, but finds the group given to the
    // next key. One read thus shows that targets are dropped key by key and not all together.
    key.target = {PathTarget::Kind_SGroup, 9};
    path.InsertKeyData(0, key);
    key.target = {PathTarget::Kind_EGroup, 3};
    path.InsertKeyData(1, key);
    Path copy;
    ReadPath(copy, WritePath(path));
    PathKey back;
    ASSERT_TRUE(copy.GetKey(0, back));
    EXPECT_EQ(back.target, PathTarget{});
    ASSERT_TRUE(copy.GetKey(1, back));
    EXPECT_EQ(back.target, (PathTarget{PathTarget::Kind_EGroup, 3}));
    // Ends the manager while groups still exists, and leaves no locator behind that could affect
    // how other tests read their targets.
    NISletAnimManager::Destroy();
}

} // namespace
