// Anims: key sampling over the five key lists, the small key array, the
// key list limits, the warehouse type and the cursor sets.
#include "Cross/RenderAnim/Anim.h"

#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Rotation keys carry v as a turn of v * kTurn radians about z, so slerp
// between two of them turns by the interpolated v (all turns stay well
// inside the shorter arc).
constexpr float kTurn = 0.02f;

// A key before it is turned into a position, rotation or scalar key. The time is a fraction of the
// anim's duration, not seconds.
struct TimedValue {
    float time;
    float value;
};

Math::Quatf TurnZ(float angle)
{
    // A unit quaternion for a turn about z, in the order x, y, z, w, holding the sine and cosine
    // of half the angle.
    return {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
}

// One anim whose bone channel 0, camera channel 0 and control channel 0
// hold the same keys as positions (v, 2v, -v), rotations and scalars.
// Duration 2 s: sampling at 2t seconds searches time t.
std::unique_ptr<Anim> MakeAnim(const std::vector<TimedValue>& keys)
{
    auto anim = std::make_unique<Anim>();
    // Sampling scales seconds by the reciprocal of the duration, here 0.5. A duration other than 1
    // makes a sampler that forgets the scaling fail.
    anim->SetDuration(2.0f);
    anim->ResizeBoneChannels(1);
    anim->ResizeCameraChannels(1);
    anim->ResizeControlChannels(1);
    auto bonePositions = AnimStaticNew<PositionKeyArray>();
    auto boneRotations = AnimStaticNew<RotationKeyArray>();
    auto cameraPositions = AnimStaticNew<SmallPositionKeys>();
    auto cameraRotations = AnimStaticNew<SmallRotationKeys>();
    auto scalars = AnimStaticNew<SmallScalarKeys>();
    for (const TimedValue& k : keys) {
        // The components are different multiples of the value, so swapped or repeated components
        // do not pass.
        const PositionKey p{k.time, k.value, 2.0f * k.value, -k.value};
        // The largest value in the tables, 40, gives 40 * 0.02 = 0.8 radians.
        const Math::Quatf q = TurnZ(k.value * kTurn);
        const RotationKey r{k.time, q.x, q.y, q.z, q.w};
        bonePositions->push_back(p);
        boneRotations->push_back(r);
        // The small arrays can refuse a key and report it, unlike push_back on the bone lists, so
        // the result is checked.
        EXPECT_TRUE(cameraPositions->PushBack(p));
        EXPECT_TRUE(cameraRotations->PushBack(r));
        EXPECT_TRUE(scalars->PushBack({k.time, k.value}));
    }
    // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(anim->SetBonePositionKeys(0, std::move(bonePositions)));
    EXPECT_TRUE(anim->SetBoneRotationKeys(0, std::move(boneRotations)));
    EXPECT_TRUE(anim->SetCameraPositionKeys(0, std::move(cameraPositions)));
    EXPECT_TRUE(anim->SetCameraRotationKeys(0, std::move(cameraRotations)));
    EXPECT_TRUE(anim->SetControlChannel(0, ControlDesc{2, 0, 0, 0}, std::move(scalars)));
    return anim;
}

void ExpectPosition(const Math::Vector3f& p, float v)
{
    EXPECT_NEAR(p.x, v, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f * v, 1e-4f);
    EXPECT_NEAR(p.z, -v, 1e-4f);
}

void ExpectRotation(const Math::Quatf& q, float v)
{
    // The components are compared directly. The negated quaternion is the same rotation but would
    // fail here, so the sampler's sign matters too.
    const Math::Quatf e = TurnZ(v * kTurn);
    EXPECT_NEAR(q.x, e.x, 1e-5f);
    EXPECT_NEAR(q.y, e.y, 1e-5f);
    EXPECT_NEAR(q.z, e.z, 1e-5f);
    EXPECT_NEAR(q.w, e.w, 1e-5f);
}

const std::vector<TimedValue> kThree = {{0.0f, 0.0f}, {0.5f, 10.0f}, {1.0f, 20.0f}};
const std::vector<TimedValue> kLateStart = {{0.2f, 5.0f}, {1.0f, 15.0f}};
// The middle segment has no length; interpolating across it would divide by zero.
const std::vector<TimedValue> kSameTime = {{0.0f, 0.0f}, {0.5f, 10.0f}, {0.5f, 30.0f}, {1.0f, 40.0f}};
const std::vector<TimedValue> kSameStart = {{0.0f, 5.0f}, {0.0f, 7.0f}, {1.0f, 9.0f}};
const std::vector<TimedValue> kSingle = {{0.3f, 8.0f}};

TEST(Anim, SamplingTablesForEveryKeyList)
{
    struct Case {
        const char* what;
        const std::vector<TimedValue>* keys;
        // The time as a fraction of the duration. The loop doubles it to get seconds.
        float t;
        // Decides what happens to a time past the end, and to one that lies before the cursor.
        bool wrap;
        // The key index where the search begins, normally left over from the previous sample.
        int16_t cursorIn;
        float expected;
        // The index of the segment's first key after the sample. It is the last key's index when
        // that key was held because no segment matched.
        int16_t cursorOut;
    };
    // Worked rows: with three keys, 1.3 wraps to 0.3, and 0.3 / 0.5 * 10 = 6. With the late start,
    // time 0.6 is (0.6 - 0.2) / 0.8 = half-way from 5 to 15, so 10. Without wrap, a cursor at key
    // 1 finds no segment ahead that holds 0.25, so the last key, 20, is held and the cursor moves
    // to 2.
    const Case cases[] = {
        {"between keys", &kThree, 0.25f, false, 0, 5.0f, 0},
        {"second segment", &kThree, 0.75f, false, 0, 15.0f, 1},
        {"on a key: the segment's end, not interpolated", &kThree, 0.5f, false, 0, 10.0f, 0},
        {"time 0", &kThree, 0.0f, false, 0, 0.0f, 0},
        {"negative time samples as 0", &kThree, -0.4f, true, 0, 0.0f, 0},
        {"no wrap: past the end holds the last key", &kThree, 1.5f, false, 0, 20.0f, 2},
        {"no wrap: the cursor never goes back", &kThree, 0.25f, false, 1, 20.0f, 2},
        {"wrap: 1.3 samples as 0.3", &kThree, 1.3f, true, 0, 6.0f, 0},
        {"wrap: 2.0 samples as 0", &kThree, 2.0f, true, 1, 0.0f, 0},
        {"wrap: 1.0 is the last key", &kThree, 1.0f, true, 0, 20.0f, 1},
        {"wrap: before the cursor restarts at key 0", &kThree, 0.25f, true, 1, 5.0f, 0},
        {"a cursor outside the list starts at 0", &kThree, 0.25f, false, 7, 5.0f, 0},
        {"before a late first key: the last key", &kLateStart, 0.1f, false, 0, 15.0f, 1},
        {"after a late first key", &kLateStart, 0.6f, false, 0, 10.0f, 0},
        {"two keys at one time give the earlier", &kSameTime, 0.5f, false, 1, 10.0f, 1},
        {"two first keys at one time give the earlier", &kSameStart, 0.0f, false, 0, 5.0f, 0},
        {"a single key at any time", &kSingle, 0.9f, true, 3, 8.0f, 0},
        {"a single key before its time", &kSingle, 0.0f, false, 0, 8.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto anim = MakeAnim(*c.keys);
        const float seconds = 2.0f * c.t;
        // Bone and camera channels sample a position and a rotation with a
        // cursor pair.
        const auto expectPair = [&](const char* kind, auto sample) {
            SCOPED_TRACE(kind);
            Math::Vector3f position;
            Math::Quatf rotation;
            // Both halves start equal. The position and rotation keys share their times, so both
            // searches must end on the same index.
            int32_t cursors = MakeCursorPair(c.cursorIn, c.cursorIn);
            sample(position, rotation, cursors);
            ExpectPosition(position, c.expected);
            ExpectRotation(rotation, c.expected);
            EXPECT_EQ(PositionCursor(cursors), c.cursorOut);
            EXPECT_EQ(RotationCursor(cursors), c.cursorOut);
        };
        expectPair("bone", [&](Math::Vector3f& p, Math::Quatf& q, int32_t& cursors) {
            EXPECT_TRUE(anim->SampleBone(0, seconds, c.wrap, p, q, cursors));
        });
        expectPair("camera", [&](Math::Vector3f& p, Math::Quatf& q, int32_t& cursors) {
            anim->SampleCamera(0, seconds, c.wrap, p, q, cursors);
        });
        {
            SCOPED_TRACE("control");
            // A control has one list and so a plain 16-bit cursor, not a pair. It is copied
            // because the case is const.
            int16_t cursor = c.cursorIn;
            EXPECT_NEAR(anim->SampleControl(0, seconds, c.wrap, cursor), c.expected, 1e-4f);
            EXPECT_EQ(cursor, c.cursorOut);
        }
    }
}

TEST(Anim, RotationsTakeTheShorterArcAndEmptyListsAreNeutral)
{
    // The second key is the negated quaternion of a half-radian turn: the
    // same rotation, so half-way is a quarter-radian turn, not a long way
    // round through the opposite side.
    const Math::Quatf half = TurnZ(0.5f);
    // The two quaternions have a negative dot product. Slerp has to flip one of them, or it would
    // travel the long way round.
    const RotationKey keys[2] = {{0.0f, 0, 0, 0, 1}, {1.0f, -half.x, -half.y, -half.z, -half.w}};
    int16_t cursor = 0;
    const Math::Quatf q = KeyList::Sample(keys, 2, 0.5f, false, cursor);
    const Math::Quatf e = TurnZ(0.25f);
    // The result is compared with its sign: it stays on the side of the first key, with w near +1.
    EXPECT_NEAR(q.z, e.z, 1e-5f);
    EXPECT_NEAR(q.w, e.w, 1e-5f);

    // No keys: a neutral value, nothing read.
    cursor = 4;
    EXPECT_EQ(KeyList::Sample(static_cast<const RotationKey*>(nullptr), 0, 0.5f, true, cursor), Math::Quatf());
    EXPECT_EQ(KeyList::Sample(static_cast<const ScalarKey*>(nullptr), 0, 0.5f, true, cursor), 0.0f);
    EXPECT_EQ(cursor, 0);
}

TEST(Anim, CursorHalvesMoveApartAndAbsentKeysLeaveOutputsAlone)
{
    auto anim = std::make_unique<Anim>();
    anim->SetDuration(1.0f);
    // Channel 0 gets both lists, channel 1 gets rotations alone and channel 2 stays without keys.
    anim->ResizeBoneChannels(3);
    auto positions = AnimStaticNew<PositionKeyArray>();
    positions->assign({{0.0f, 0, 0, 0}, {0.5f, 1, 0, 0}, {1.0f, 2, 0, 0}});
    ASSERT_TRUE(anim->SetBonePositionKeys(0, std::move(positions)));
    auto rotations = AnimStaticNew<RotationKeyArray>();
    rotations->assign({{0.0f, 0, 0, 0, 1}, {1.0f, 0, 0, 0, 1}});
    ASSERT_TRUE(anim->SetBoneRotationKeys(0, std::move(rotations)));
    auto onlyRotation = AnimStaticNew<RotationKeyArray>();
    onlyRotation->assign({{0.0f, 0, 1, 0, 0}});
    ASSERT_TRUE(anim->SetBoneRotationKeys(1, std::move(onlyRotation)));

    Math::Vector3f position;
    Math::Quatf rotation;
    int32_t cursors = 0;
    ASSERT_TRUE(anim->SampleBone(0, 0.9f, false, position, rotation, cursors));
    // At 0.9 the position lies in the segment from 0.5 to 1, so its cursor is 1. The rotations
    // have a single segment, so theirs stays 0. Writing one half of the packed value must not
    // disturb the other.
    EXPECT_EQ(PositionCursor(cursors), 1);
    EXPECT_EQ(RotationCursor(cursors), 0);

    const Math::Vector3f untouched(7, 8, 9);
    position = untouched;
    cursors = 0;
    // One list with keys is enough for true. The missing one leaves its output as the caller had
    // it, which lets the caller supply a default beforehand.
    EXPECT_TRUE(anim->SampleBone(1, 0.5f, false, position, rotation, cursors));
    EXPECT_EQ(position, untouched);
    EXPECT_EQ(rotation, Math::Quatf(0, 1, 0, 0));

    // Back to the identity, so that a write by one of the failing calls below would show.
    rotation = Math::Quatf();
    EXPECT_FALSE(anim->SampleBone(2, 0.5f, false, position, rotation, cursors)); // no keys at all
    EXPECT_FALSE(anim->SampleBone(3, 0.5f, false, position, rotation, cursors)); // no such channel
    EXPECT_FALSE(anim->SampleBone(-1, 0.5f, false, position, rotation, cursors));
    EXPECT_EQ(position, untouched);
    EXPECT_EQ(rotation, Math::Quatf());

    anim->ResizeControlChannels(1);
    int16_t cursor = 0;
    EXPECT_EQ(anim->SampleControl(0, 0.5f, true, cursor), 0.0f); // a control without keys adds nothing
    EXPECT_EQ(anim->GetCameraPositionKeys(0), nullptr);          // past the end
}

TEST(Anim, KeyListsHoldOneTo32768Keys)
{
    auto anim = std::make_unique<Anim>();
    anim->ResizeBoneChannels(1);
    anim->ResizeControlChannels(1);

    // With 32768 keys the last index is 32767, the largest value an int16_t cursor can hold. One
    // more key could not be addressed.
    auto full = AnimStaticNew<PositionKeyArray>(static_cast<size_t>(kMaxAnimKeys));
    EXPECT_TRUE(anim->SetBonePositionKeys(0, std::move(full)));
    auto tooMany = AnimStaticNew<PositionKeyArray>(static_cast<size_t>(kMaxAnimKeys) + 1);
    EXPECT_FALSE(anim->SetBonePositionKeys(0, std::move(tooMany)));
    ASSERT_NE(anim->GetBonePositionKeys(0), nullptr); // keeps what it had
    EXPECT_EQ(anim->GetBonePositionKeys(0)->size(), static_cast<size_t>(kMaxAnimKeys));
    // An empty list is refused, while a null one is accepted and clears the channel. Callers that
    // want to remove keys must pass null.
    EXPECT_FALSE(anim->SetBoneRotationKeys(0, AnimStaticNew<RotationKeyArray>())); // empty
    EXPECT_EQ(anim->GetBoneRotationKeys(0), nullptr);
    EXPECT_TRUE(anim->SetBonePositionKeys(0, nullptr)); // clears
    EXPECT_EQ(anim->GetBonePositionKeys(0), nullptr);

    // The small array never grows past the limit either.
    auto small = AnimStaticNew<SmallScalarKeys>();
    // A refused size changes nothing, as the count of 0 below shows.
    EXPECT_FALSE(small->Resize(kMaxAnimKeys + 1));
    EXPECT_FALSE(small->Resize(-1));
    EXPECT_EQ(small->GetCount(), 0);
    ASSERT_TRUE(small->Resize(kMaxAnimKeys));
    EXPECT_FALSE(small->PushBack({1.0f, 1.0f}));
    EXPECT_EQ(small->GetCount(), kMaxAnimKeys);

    // A refused control list leaves the channel without keys, descriptor kept.
    EXPECT_FALSE(anim->SetControlChannel(0, ControlDesc{0, 5, 3, 4}, AnimStaticNew<SmallScalarKeys>()));
    EXPECT_EQ(anim->GetControlKeys(0), nullptr);
    EXPECT_EQ(anim->GetControlDesc(0).textureChannel, 3);
    EXPECT_EQ(anim->GetControlDesc(0).reserved, 0);
}

TEST(Anim, SmallKeyArrayKeepsOneKeyInsideAndAllMemoryInTheStaticPool)
{
    // The baseline for the whole test. The inner block destroys what it made before the count is
    // compared again.
    const size_t before = AnimStaticPool()->GetStats().liveAllocations;
    {
        auto keys = AnimStaticNew<SmallPositionKeys>();
        EXPECT_TRUE(keys->IsInline());
        EXPECT_EQ(keys->GetCapacity(), 1);
        ASSERT_TRUE(keys->PushBack({0.0f, 1, 2, 3}));
        EXPECT_TRUE(keys->IsInline());
        // Taken with one key stored. The array object itself is already counted, so the difference
        // below is the key block alone.
        const size_t withOne = AnimStaticPool()->GetStats().liveAllocations;
        ASSERT_TRUE(keys->PushBack({1.0f, 4, 5, 6}));
        EXPECT_FALSE(keys->IsInline());
        EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, withOne + 1);
        // Key 0 was stored inside the object and must have been carried over into the new block.
        EXPECT_EQ((*keys)[0].x, 1.0f);
        EXPECT_EQ((*keys)[1].z, 6.0f);
        keys->Clear();
        EXPECT_TRUE(keys->IsInline());
        // Clear gives the block back at once instead of keeping it for later keys.
        EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, withOne);

        // A whole anim: channels, lists and the object itself.
        auto anim = MakeAnim(kThree);
        anim->SetName("Walk");
        EXPECT_EQ(anim->GetNameKey(), KeyFromName("Walk").value);
        // The anim is now deleted through a pointer to its base, so the destructor must be virtual
        // for its lists and its own memory to return to the pool.
        std::unique_ptr<Inv::NamedResource> asResource = std::move(anim);
    }
    EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, before);
}

TEST(Anim, CursorRunsHoldAFewInPlaceAndMoreInADynamicBlock)
{
    using Run = AnimCursorRun<int32_t, 4>;
    const auto live = [] { return AnimDynamicPool()->GetStats().liveAllocations; };
    // Checks the length first, so a run of the wrong size fails without being indexed.
    const auto holds = [](const Run& run, size_t count, int32_t value) {
        if (run.size() != count) return false;
        for (size_t i = 0; i < count; ++i) {
            if (run[i] != value) return false;
        }
        return true;
    };
    const size_t before = live();
    // Every change from one size to another, across the place's four.
    const size_t sizes[] = {0, 3, 4, 5, 40};
    for (size_t from : sizes) {
        for (size_t to : sizes) {
            SCOPED_TRACE(testing::Message() << from << " to " << to);
            Run run(from, 7);
            // For example, 5 and 40 cursors add one live block, while 0, 3 and 4 add none.
            EXPECT_EQ(live(), before + (from > 4 ? 1 : 0));
            EXPECT_TRUE(holds(run, from, 7));
            Run copy(run);
            if (from > 0) copy[from - 1] = 8; // the copy's own cursors
            EXPECT_TRUE(holds(run, from, 7));
            Run other(to, 9);
            other = run;
            // The assignment must replace whatever `other` held, whether that was in place or in a
            // block.
            EXPECT_EQ(other, run);
            Run moved(std::move(copy));
            // Reading the moved-from run is intended: its type leaves it empty, not in an
            // unspecified state.
            EXPECT_EQ(copy.size(), 0u);
            EXPECT_EQ(moved.size(), from);
            // The old block, if there was one, has to be freed here. A leak would show in the live
            // count after the loops.
            moved = Run(to, 5);
            EXPECT_TRUE(holds(moved, to, 5));
            run.assign(to, 6);
            EXPECT_TRUE(holds(run, to, 6));
            run.clear();
            EXPECT_TRUE(run.empty());
        }
    }
    EXPECT_EQ(live(), before);
}

TEST(Anim, CursorSetTablesPutEverySetOnALineOfItsOwn)
{
    const size_t before = AnimDynamicPool()->GetStats().liveAllocations;
    {
        // An ordinary allocator may return less strict alignment than the 64 bytes checked below,
        // hence the aligned one.
        std::vector<AnimCursorSet, AlignedPoolAllocator<AnimCursorSet, &AnimDynamicPool>> sets;
        for (size_t count = 1; count <= 9; ++count) {
            // Growth can move the existing sets to a new address, so the loop checks the whole
            // table again and not just the new set.
            sets.resize(count); // a new table at every growth
            // Set number n holds n cursors of value n. From the fifth set on they no longer fit in
            // place, so moving the table has to carry their blocks along.
            sets.back().bones.assign(count, static_cast<int32_t>(count));
            for (const AnimCursorSet& set : sets) {
                // For this to hold beyond the first element, the size of a set must also be a
                // multiple of 64.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(&set) % 64, 0u);
            }
        }
        for (size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(sets[i].bones, AnimBoneCursors(i + 1, static_cast<int32_t>(i + 1)));
        }
    }
    EXPECT_EQ(AnimDynamicPool()->GetStats().liveAllocations, before);
}

TEST(Anim, ChannelsAreFoundByNameFromTheFirst)
{
    Anim anim;
    EXPECT_EQ(anim.GetNameKey(), Dictionary::Key::INVALID.value);
    EXPECT_EQ(anim.GetReciprocalDuration(), 1.0f);
    anim.SetDuration(4.0f);
    EXPECT_EQ(anim.GetReciprocalDuration(), 0.25f);
    anim.SetDuration(0.0f); // no length: every time samples the start
    // Dividing by the zero duration would give infinity, and multiplying a time of 0 by that gives
    // NaN.
    EXPECT_EQ(anim.GetReciprocalDuration(), 0.0f);

    anim.ResizeBoneChannels(3);
    anim.ResizeCameraChannels(2);
    anim.ResizeControlChannels(2);
    EXPECT_EQ(anim.GetBoneChannelName(2), Dictionary::Key::INVALID.value);
    anim.SetBoneChannelName(0, 5);
    anim.SetBoneChannelName(1, 6);
    // Channels 1 and 2 share a name on purpose: the search must return the lower index.
    anim.SetBoneChannelName(2, 6);
    anim.SetCameraChannelName(1, 5);
    anim.SetControlChannelName(0, 6);
    EXPECT_EQ(anim.FindBoneChannel(6), 1);
    EXPECT_EQ(anim.FindBoneChannel(9), -1);
    EXPECT_EQ(anim.FindCameraChannel(5), 1);
    EXPECT_EQ(anim.FindControlChannel(6), 0);
    // Name 5 exists among the bones and cameras, but the three kinds of channel are searched
    // separately.
    EXPECT_EQ(anim.FindControlChannel(5), -1);

    AnimCursorSet cursors;
    // Wrong in both length and content, so Reset has to resize to the anim's 3 channels and also
    // zero the cursors that were there.
    cursors.bones.assign(7, 3);
    cursors.Reset(anim);
    EXPECT_EQ(cursors.bones, decltype(cursors.bones)(3, 0));
    EXPECT_EQ(cursors.cameras, decltype(cursors.cameras)(2, 0));
    EXPECT_EQ(cursors.controls, decltype(cursors.controls)(2, 0));

    anim.Clear();
    EXPECT_EQ(anim.GetBoneChannelCount(), 0);
    EXPECT_EQ(anim.GetCameraChannelCount(), 0);
    EXPECT_EQ(anim.GetControlChannelCount(), 0);
}

class AnimWarehouseTest : public ::testing::Test {
protected:
    // A new warehouse for each test, so names registered by one are not found by the next.
    // TearDown runs after the test body, which therefore has to release its references itself.
    void SetUp() override { Inv::Warehouse::Setup(); }
    void TearDown() override { Inv::Warehouse::Shutdown(); }
};

// The number of bones serves as a mark that tells two anims of the same name apart.
std::unique_ptr<Anim> NamedAnim(const char* name, int32_t bones)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    anim->ResizeBoneChannels(bones);
    return anim;
}

TEST_F(AnimWarehouseTest, AnimsAreSharedByLowerCaseNameAndTheFirstWins)
{
    const AnimTypeInfo& type = AnimTypeInfo::Instance();
    EXPECT_STREQ(type.GetTypeName(), "Anim");
    EXPECT_FALSE(type.GetFlag());
    // This type neither loads an anim by name nor makes a substitute; both answer null, so a
    // caller has to handle a missing anim.
    EXPECT_EQ(type.LoadByName("walk"), nullptr);
    EXPECT_EQ(type.CreateSubstitute("walk"), nullptr);
    char translated[Inv::kMaxResourceName];
    type.TranslateName(translated, "Art\\Units//Walk");
    EXPECT_STREQ(translated, "art\\units//walk"); // no path handling

    Inv::Resource* holder = nullptr;
    // The holder is passed by reference: it receives the resource and keeps one reference to it.
    Inv::Resource* walk = AddAnimToWarehouse(holder, NamedAnim("Walk", 3));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(holder, walk);
    EXPECT_EQ(walk->GetRefCount(), 1u);
    // The lookup adds no reference: the count checked further down is 2, for `holder` and `other`.
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("walk", type), walk);

    // The same name again keeps the first anim; the holder changes from run.
    Inv::Resource* other = nullptr;
    ASSERT_NE(AddAnimToWarehouse(other, NamedAnim("Run", 1)), nullptr);
    Inv::Resource* run = other;
    // "WALK" becomes "walk", which is already registered, so the new anim is dropped and the old
    // resource returned. The holder lets go of the run anim and takes a reference to the walk one.
    EXPECT_EQ(AddAnimToWarehouse(other, NamedAnim("WALK", 1)), walk);
    EXPECT_EQ(other, walk);
    EXPECT_EQ(walk->GetRefCount(), 2u);
    // Three bones, not one, show that the first anim was kept.
    EXPECT_EQ(walk->GetDataAs<Anim>()->GetBoneChannelCount(), 3);
    // Without references the resource still exists in the warehouse until a flush, so it may be
    // read here.
    EXPECT_EQ(run->GetRefCount(), 0u);

    Inv::Resource* none = nullptr;
    // An anim without a name or a null anim is refused, and the holder stays as it was.
    EXPECT_EQ(AddAnimToWarehouse(none, NamedAnim("", 1)), nullptr);
    EXPECT_EQ(AddAnimToWarehouse(none, nullptr), nullptr);
    EXPECT_EQ(none, nullptr);

    holder->Release();
    other->Release();
    // Both anims are unreferenced after the two releases, so the flush removes two. A reference
    // left behind would lower this count.
    EXPECT_EQ(Inv::Warehouse::Instance().Flush(type), 2u);
}

} // namespace
