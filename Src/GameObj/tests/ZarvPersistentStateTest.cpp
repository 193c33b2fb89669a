/*
 * Checks ZarvPersistentState, which keeps terrain effects and minimap pings under persistent ids,
 * against an animator and a minimap that live in memory. The fakes hand out their own handles, so
 * a test can compare the records in the state with the marks that are really running. Saves go
 * through Chunky into a RamStream, written either by the state or by hand, and are read back from
 * a new stream. Loading fills in records and id counters only; Restore must follow before the
 * loaded marks exist in the fakes.
 */
#include "Src/GameObj/ZarvPersistentState.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/tests/NullTerrainAnimator.h"
#include "Src/GameObj/MinimapPingTarget.h"

namespace {

// Starts any effect whose name is not in `refused`, numbering them from 100.
class FakeAnimator final : public NullTerrainAnimator {
public:
    std::set<std::string> refused;
    std::map<uint32_t, std::string> running;
    uint32_t nextHandle = 100;

    uint32_t CreateAtPosition(const char* eventFile, const Math::Vector3f&) override
    {
        // A handle of 0 tells the state that the effect did not start, so real handles must stay
        // nonzero.
        if (refused.count(eventFile) != 0) return 0;
        running[nextHandle] = eventFile;
        return nextHandle++;
    }
    void Remove(uint32_t id) override { running.erase(id); }
};

class FakeMinimap final : public MinimapPingTarget {
public:
    struct Ping {
        float x, z, lifetime;
        std::string picture;
    };
    std::map<int32_t, Ping> pings;
    // Far from the persistent ids, which start at 1, so removing by the persistent id instead of
    // this handle would erase nothing and fail the size checks.
    int32_t nextId = 65535;

    int32_t AddPing(float x, float z, float lifetime, const char* pictureName) override
    {
        pings[nextId] = Ping{x, z, lifetime, pictureName};
        return nextId++;
    }
    void RemovePing(int32_t id) override { pings.erase(id); }
};

class ZarvPersistentStateTest : public ::testing::Test {
protected:
    FakeAnimator animator;
    FakeMinimap minimap;
    bool hasScreen = true;
    // The lambda reads `hasScreen` at each call, so a test can take the minimap away after the
    // state was built. It captures the fixture, which must outlive every state given this source.
    ZarvPersistentState::MinimapSource Source()
    {
        return [this]() -> MinimapPingTarget* { return hasScreen ? &minimap : nullptr; };
    }
    // Declared last because its initializer uses the members above; it is also destroyed first,
    // while both fakes still exist.
    ZarvPersistentState state{&animator, Source()};
};

RamStream SaveOf(const ZarvPersistentState& state)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    state.Save(writer);
    return stream;
}

// Reads through a second stream over the same bytes, so the result does not depend on the position
// at which writing left `saved`.
void LoadInto(ZarvPersistentState& state, RamStream& saved)
{
    RamStream stream(saved.GetData(), static_cast<size_t>(saved.GetLength()));
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    state.Load(reader);
}

// A "ZLDS" written by hand: the events and pings of the given ids.
RamStream SaveWithIds(const std::vector<int32_t>& eventIds, const std::vector<int32_t>& pingIds)
{
    RamStream stream;
    ByteStreamAdapter out(stream);
    Chunky writer(out);
    writer.WriteFolderChunk(Chunky::MakeID("ZLDS"), 1);
    writer.WriteFolderChunk(Chunky::MakeID("ZLTE"), 1);
    // A TEVT record is the id, three floats of position and the name. The ids are written
    // unchecked, which lets tests produce duplicates, zero or negative values.
    for (const int32_t id : eventIds) {
        writer.WriteDataChunk(Chunky::MakeID("TEVT"), 1);
        out.Write(id);
        for (int i = 0; i < 3; ++i) out.Write(1.0f);
        out.WriteString("fx/loop");
        writer.PopChunk();
    }
    writer.PopChunk();
    writer.WriteFolderChunk(Chunky::MakeID("ZLMP"), 1);
    // An MPNG record has two floats where an event has three, then the picture name.
    for (const int32_t id : pingIds) {
        writer.WriteDataChunk(Chunky::MakeID("MPNG"), 1);
        out.Write(id);
        out.Write(2.0f);
        out.Write(3.0f);
        out.WriteString("ping.tga");
        writer.PopChunk();
    }
    writer.PopChunk();
    // Closes the outer ZLDS; the pop before it closed ZLMP. Each chunk opened needs its own pop.
    writer.PopChunk();
    return stream;
}

TEST_F(ZarvPersistentStateTest, IdsStartAtOneAndAreNeverReused)
{
    EXPECT_EQ(state.AddTerrainEvent("fx/a", {1, 2, 3}), 1);
    EXPECT_EQ(state.AddMinimapPing("a.tga", 4, 5), 1);
    // Events and pings count separately: this is event 2 although a ping took id 1 in between.
    EXPECT_EQ(state.AddTerrainEvent("fx/b", {}), 2);
    state.RemoveTerrainEvent(2);
    state.RemoveMinimapPing(1);
    // Id 2 was the highest and is free again, yet the next event gets 3, so the counter does not
    // follow the records that remain.
    EXPECT_EQ(state.AddTerrainEvent("fx/c", {}), 3);
    EXPECT_EQ(state.AddMinimapPing("b.tga", 0, 0), 2);

    EXPECT_EQ(animator.running.size(), 2u);
    ASSERT_EQ(minimap.pings.size(), 1u);
    // Recorded pings are made with lifetime -1, a value PlayTimedPing turns down.
    EXPECT_EQ(minimap.pings.begin()->second.lifetime, -1.0f);
    EXPECT_EQ(minimap.pings.begin()->second.picture, "b.tga");
}

TEST_F(ZarvPersistentStateTest, RefusedOrUnshownMarksAreNotRecorded)
{
    animator.refused.insert("fx/bad");
    EXPECT_EQ(state.AddTerrainEvent("fx/bad", {}), 0);
    EXPECT_TRUE(state.GetTerrainEvents().empty());
    EXPECT_EQ(state.AddTerrainEvent("fx/good", {}), 1); // the refusal used no id

    // From here the source answers null, and adding a ping must give 0 and leave no record.
    hasScreen = false;
    EXPECT_EQ(state.AddMinimapPing("a.tga", 0, 0), 0);
    EXPECT_TRUE(state.GetMinimapPings().empty());
}

TEST_F(ZarvPersistentStateTest, RemovingStopsTheMarkAndUnknownIdsDoNothing)
{
    const int32_t event = state.AddTerrainEvent("fx/a", {});
    const int32_t ping = state.AddMinimapPing("a.tga", 0, 0);
    // Only id 1 exists, so 6 is unknown and both marks must survive these two calls.
    state.RemoveTerrainEvent(event + 5);
    state.RemoveMinimapPing(ping + 5);
    EXPECT_EQ(animator.running.size(), 1u);
    EXPECT_EQ(minimap.pings.size(), 1u);
    state.RemoveTerrainEvent(event);
    state.RemoveMinimapPing(ping);
    EXPECT_TRUE(animator.running.empty());
    EXPECT_TRUE(minimap.pings.empty());
    EXPECT_TRUE(state.GetTerrainEvents().empty());
    EXPECT_TRUE(state.GetMinimapPings().empty());
}

TEST_F(ZarvPersistentStateTest, SaveAndLoadRoundTrip)
{
    const std::string longName(1023, 'n');
    state.AddTerrainEvent("fx/a", {1.5f, -2.0f, 3.25f});
    state.AddTerrainEvent(longName.c_str(), {4, 5, 6});
    // Leaves only id 2 in the save, so the loaded state must keep that id rather than number its
    // records afresh from 1.
    state.RemoveTerrainEvent(1);
    state.AddMinimapPing("ping.tga", 7.5f, -8.5f);
    RamStream saved = SaveOf(state);

    ZarvPersistentState loaded(&animator, Source());
    LoadInto(loaded, saved);
    ASSERT_EQ(loaded.GetTerrainEvents().size(), 1u);
    const auto& event = loaded.GetTerrainEvents().at(2);
    EXPECT_EQ(event.name, longName);
    EXPECT_EQ(event.position.x, 4.0f);
    EXPECT_EQ(event.position.y, 5.0f);
    EXPECT_EQ(event.position.z, 6.0f);
    // Handles are not carried over by a save: 0 marks a record whose effect has not been started
    // by Restore.
    EXPECT_EQ(event.handle, 0u);
    ASSERT_EQ(loaded.GetMinimapPings().size(), 1u);
    const auto& ping = loaded.GetMinimapPings().at(1);
    EXPECT_EQ(ping.name, "ping.tga");
    EXPECT_EQ(ping.x, 7.5f);
    EXPECT_EQ(ping.z, -8.5f);
    EXPECT_EQ(ping.handle, 0);
    // One past the highest saved id, 2, although just one event was loaded.
    EXPECT_EQ(loaded.GetNextTerrainEventId(), 3);
    EXPECT_EQ(loaded.GetNextMinimapPingId(), 2);
}

// Walks the chunks by hand in the order they must be written: ZLDS outside, then ZLTE and ZLMP
// inside it, both present even when empty.
TEST_F(ZarvPersistentStateTest, SavingNothingWritesTheThreeFoldersOnly)
{
    RamStream saved = SaveOf(state);
    RamStream stream(saved.GetData(), static_cast<size_t>(saved.GetLength()));
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    Chunky::ChunkHeader header = reader.ReadFolderChunk(Chunky::MakeID("ZLDS"), 1);
    EXPECT_STREQ(header.GetName(), "ZarvPersistentState");
    for (const char* id : {"ZLTE", "ZLMP"}) {
        SCOPED_TRACE(id);
        header = reader.ReadFolderChunk(Chunky::MakeID(id), 1);
        EXPECT_EQ(header.GetSize(), 0u);
        reader.PopChunk();
    }
    // ZLDS is still open here, so this proves that no further chunk follows the two inner folders.
    EXPECT_FALSE(reader.PeekNextChunk(header));
}

TEST_F(ZarvPersistentStateTest, LoadingMovesTheCountersPastTheSavedIds)
{
    RamStream saved = SaveWithIds({4, 9}, {7});
    LoadInto(state, saved);
    // The saved events 4 and 9 put the next id at 10; the single ping 7 puts its own counter at 8.
    EXPECT_EQ(state.AddTerrainEvent("fx/a", {}), 10);
    EXPECT_EQ(state.AddMinimapPing("a.tga", 0, 0), 8);
}

TEST_F(ZarvPersistentStateTest, BadIdsInASaveThrow)
{
    // The ping case {5, 1, 5} keeps the equal ids apart, so a check against the previous record
    // alone would miss it.
    const struct {
        const char* name;
        std::vector<int32_t> events, pings;
        const char* message;
    } cases[] = {
        {"duplicate event", {3, 3}, {}, "Error loading persistent terrain event id"},
        {"duplicate ping", {}, {5, 1, 5}, "Error loading persistent minimap ping id"},
        {"event id 0", {0}, {}, "Error loading persistent terrain event id"},
        {"negative ping id", {}, {-1}, "Error loading persistent minimap ping id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so records loaded before an earlier throw cannot collide with
        // the ids of this one.
        ZarvPersistentState fresh(&animator, Source());
        RamStream saved = SaveWithIds(c.events, c.pings);
        try {
            LoadInto(fresh, saved);
            // Without this line a load that accepts the bad id would pass the test unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ZarvPersistentStateTest, ACutRecordThrows)
{
    RamStream stream;
    ByteStreamAdapter out(stream);
    Chunky writer(out);
    writer.WriteFolderChunk(Chunky::MakeID("ZLDS"), 1);
    writer.WriteFolderChunk(Chunky::MakeID("ZLTE"), 1);
    writer.WriteDataChunk(Chunky::MakeID("TEVT"), 1);
    out.Write(int32_t{1});
    out.Write(1.0f);
    // The record ends after the id and one float, but its chunk is closed properly. The failure
    // therefore comes from reading past the data, as a ByteStream exception and not a Chunky one.
    writer.PopChunk();
    writer.PopChunk();
    writer.PopChunk();
    EXPECT_THROW(LoadInto(state, stream), ByteStream::Exception);
}

TEST_F(ZarvPersistentStateTest, ASavedIdAtIntMaxExhaustsTheCounterWithoutWrapping)
{
    // INT_MAX has no successor, so the event counter is exhausted at once. The ping counter moves
    // to INT_MAX, which can still be given out one time.
    RamStream saved = SaveWithIds({INT_MAX}, {INT_MAX - 1});
    LoadInto(state, saved);
    EXPECT_EQ(state.GetNextTerrainEventId(), ZarvPersistentState::kIdsExhausted);
    // Must exist before the call whose log line it is to catch.
    db::CaptureSink log;
    EXPECT_EQ(state.AddTerrainEvent("fx/a", {}), 0);
    EXPECT_TRUE(animator.running.empty()); // no effect left running without a record
    EXPECT_TRUE(log.Contains("No persistent terrain event id left"));

    EXPECT_EQ(state.AddMinimapPing("a.tga", 0, 0), INT_MAX);
    EXPECT_EQ(state.AddMinimapPing("b.tga", 0, 0), 0);
    // Only the ping added above is shown; the loaded one has a record but no mark, as Restore was
    // not called. Hence one ping here and two records below.
    EXPECT_EQ(minimap.pings.size(), 1u);
    EXPECT_EQ(state.GetTerrainEvents().size(), 1u);
    EXPECT_EQ(state.GetMinimapPings().size(), 2u);
}

TEST_F(ZarvPersistentStateTest, RestoreRecreatesEveryMarkUnderItsId)
{
    RamStream saved = SaveWithIds({2, 6}, {3, 4});
    LoadInto(state, saved);
    state.Restore();
    ASSERT_EQ(state.GetTerrainEvents().size(), 2u);
    EXPECT_NE(state.GetTerrainEvents().at(2).handle, 0u);
    EXPECT_NE(state.GetTerrainEvents().at(6).handle, 0u);
    EXPECT_EQ(animator.running.size(), 2u);
    ASSERT_EQ(minimap.pings.size(), 2u);
    for (const auto& [id, ping] : state.GetMinimapPings()) {
        SCOPED_TRACE(id);
        // The handle in the record must be the one the minimap gave out, or a later removal would
        // miss the ping.
        ASSERT_EQ(minimap.pings.count(ping.handle), 1u);
        EXPECT_EQ(minimap.pings.at(ping.handle).lifetime, -1.0f);
    }
    // Removing after a restore reaches the re-created marks.
    state.RemoveTerrainEvent(6);
    state.RemoveMinimapPing(3);
    EXPECT_EQ(animator.running.size(), 1u);
    EXPECT_EQ(minimap.pings.size(), 1u);
}

TEST_F(ZarvPersistentStateTest, RestoreWarnsAndForgetsEffectsThatCannotStart)
{
    state.AddTerrainEvent("fx/kept", {});
    state.AddTerrainEvent("fx/gone", {});
    state.AddTerrainEvent("fx/kept", {});
    RamStream saved = SaveOf(state);
    ZarvPersistentState loaded(&animator, Source());
    LoadInto(loaded, saved);
    // Refused only after saving, so the effect could be recorded first and fails when restored.
    animator.refused.insert("fx/gone");
    db::CaptureSink log;
    loaded.Restore();
    EXPECT_TRUE(log.Contains("Error restoring terrain event fx/gone with persistent id 2"));
    // Id 2 is dropped while 1 and 3 keep their ids, and the next event gets 4. The animator is
    // shared with `state`, whose own effects still run, so its count is not checked here.
    ASSERT_EQ(loaded.GetTerrainEvents().size(), 2u);
    EXPECT_EQ(loaded.GetTerrainEvents().count(1), 1u);
    EXPECT_EQ(loaded.GetTerrainEvents().count(3), 1u);
    EXPECT_EQ(loaded.AddTerrainEvent("fx/kept", {}), 4);
}

} // namespace

namespace {

TEST_F(ZarvPersistentStateTest, OneShotEffectsAndTimedPingsAreMadeButNotRecorded)
{
    animator.refused = {"art/events/nothing"};
    EXPECT_TRUE(state.PlayTerrainEvent("art/events/flash", {1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(state.PlayTerrainEvent("art/events/nothing", {1.0f, 2.0f, 3.0f}));
    // The effect keeps running in the fake because nothing removes it; the state has no record and
    // has used no id.
    EXPECT_EQ(animator.running.size(), 1u);
    EXPECT_TRUE(state.GetTerrainEvents().empty());
    EXPECT_EQ(state.GetNextTerrainEventId(), 1);

    struct Case {
        float seconds;
        bool made;
    };
    // Zero is a valid duration. NaN needs its own case because every ordered comparison with it is
    // false, so a plain test for `seconds < 0` would let it through.
    const Case cases[] = {{0.0f, true}, {5.0f, true}, {-1.0f, false}, {-0.5f, false}, {std::nanf(""), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Drops the ping of the previous case, so the count below is that of this case alone.
        minimap.pings.clear();
        state.PlayTimedPing("ping.tga", 4.0f, -6.0f, c.seconds);
        ASSERT_EQ(minimap.pings.size(), c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_EQ(minimap.pings.begin()->second.lifetime, c.seconds);
            EXPECT_EQ(minimap.pings.begin()->second.x, 4.0f);
            EXPECT_EQ(minimap.pings.begin()->second.z, -6.0f);
        }
    }
    EXPECT_TRUE(state.GetMinimapPings().empty());
    // With no minimap the call must do nothing.
    hasScreen = false;
    minimap.pings.clear();
    state.PlayTimedPing("ping.tga", 0.0f, 0.0f, 2.0f);
    EXPECT_TRUE(minimap.pings.empty());
}

} // namespace
