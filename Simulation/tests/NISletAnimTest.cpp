// The cinematics table: the manager's ids, running list and pause credit,
// and its folder in the world files.
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Writes the whole table through a chunk writer onto a memory stream and returns a copy of the
// bytes, since the stream ends with the call. With playState false the runs are left out, which is
// the form TableBytes spells out; the saved-game tests pass true to get the "PLAY" chunks.
std::vector<uint8_t> SaveTable(const NISletAnimManager& manager, bool playState = false)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    manager.Write(chunky, playState);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Reads into the manager as it stands, without emptying it first, so loaded entries come after
// those already there. A Chunky::Exception passes straight through to the caller, which
// BrokenTablesAreBadDataAndAddNothing relies on.
void LoadTable(NISletAnimManager& manager, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    manager.Read(chunky);
}

// Takes the animation over and hands it back, so that one can be made, named and given to a
// manager in a single expression.
std::unique_ptr<NISletAnim> Named(std::unique_ptr<NISletAnim> animation, const char* name)
{
    animation->SetName(name);
    return animation;
}

// Little-endian words and raw characters, for expected file bytes.
struct NislBytes {
    std::vector<uint8_t> bytes;
    // Shifts the low byte out first, so 135 (0x87) becomes 87 00 00 00 whatever the byte order of
    // the machine running the test. Returning the object lets a chunk header be written as one
    // chain.
    NislBytes& U(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // Appends the characters only, with neither a length nor a closing zero; a stored string needs
    // its length written with U first.
    NislBytes& S(const char* text)
    {
        while (*text) bytes.push_back(static_cast<uint8_t>(*text++));
        return *this;
    }
};

// An animation that counts its updates and can act on the table meanwhile.
class ProbeAnim final : public NISletAnimTempl<7> {
public:
    // The flag is only pointed at, so it must outlive the probe; null means nobody asks about the
    // deletion.
    explicit ProbeAnim(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~ProbeAnim() override
    {
        if (m_deleted) *m_deleted = true;
    }
    bool Play(const NISletPlayRequest&) override
    {
        SetPlaying(true);
        AddToActive();
        return true;
    }
    // The hook is a member of the probe, so deleting the probe while the hook runs would destroy
    // the function being executed. Removal during an update therefore has to be put off by the
    // manager.
    bool Update(float) override
    {
        ++updates;
        if (onUpdate) onUpdate();
        return false;
    }
    bool Stop() override
    {
        SetPlaying(false);
        RemoveFromActive();
        return true;
    }
    int updates = 0;
    std::function<void()> onUpdate;

private:
    bool* m_deleted;
};

class NISletManagerTest : public ::testing::Test {
protected:
    void SetUp() override { NISletAnimManager::Create(); }
    void TearDown() override { NISletAnimManager::Destroy(); }
    // Valid only between Create and Destroy, as the instance is dereferenced unchecked.
    NISletAnimManager& Manager() { return *NISletAnimManager::Instance(); }
    ProbeAnim* AddProbe(bool* deleted = nullptr)
    {
        auto probe = std::make_unique<ProbeAnim>(deleted);
        // The plain pointer is taken before the move empties the unique_ptr. The manager owns the
        // probe from then on, so the pointer goes stale once the probe is removed or the table
        // destroyed.
        ProbeAnim* raw = probe.get();
        Manager().Add(std::move(probe));
        return raw;
    }
};

TEST_F(NISletManagerTest, RunningListUpdatesEachOnceInStartOrder)
{
    ProbeAnim* first = AddProbe();
    ProbeAnim* second = AddProbe();
    EXPECT_EQ(second->GetID(), first->GetID() + 1);
    EXPECT_EQ(Manager().FindById(second->GetID()), second);
    // Id 0 belongs to no animation, so looking it up finds nothing.
    EXPECT_EQ(Manager().FindById(0), nullptr);

    second->Play({});
    first->Play({});
    Manager().AddActive(first); // already there
    EXPECT_EQ(Manager().GetActiveCount(), 2u);
    // One started during the walk waits for the next frame.
    ProbeAnim* late = AddProbe();
    // The hook starts a third animation while the manager is walking its running list, so the list
    // grows in the middle of the walk.
    second->onUpdate = [&] { late->Play({}); };
    Manager().Update(0.1f);
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(late->updates, 0);
    // Cleared so that the next frame does not play the late probe a second time.
    second->onUpdate = nullptr;
    Manager().Update(0.1f);
    EXPECT_EQ(late->updates, 1);
    first->Stop();
    Manager().Update(0.1f);
    // Two and not three: the first probe ran in the first two frames and was stopped before the
    // third.
    EXPECT_EQ(first->updates, 2);
}

TEST_F(NISletManagerTest, RemoveDuringTheUpdateDeletesOnceTheWalkIsOver)
{
    bool removedDeleted = false;
    bool victimDeleted = false;
    ProbeAnim* self = AddProbe(&removedDeleted);
    ProbeAnim* victim = AddProbe(&victimDeleted);
    self->Play({});
    victim->Play({});
    // The probe removes itself and also a neighbour that is still on the running list. Both must
    // stay in memory until the walk has finished, because the walk and this very function still
    // use them.
    self->onUpdate = [&] {
        Manager().Remove(self);
        Manager().Remove(victim);
        EXPECT_FALSE(removedDeleted); // still running its own update
    };
    Manager().Update(0.1f);
    EXPECT_TRUE(removedDeleted);
    EXPECT_TRUE(victimDeleted);
    // Removal has to clear both the table and the running list; an entry left in the running list
    // would point at a deleted probe in the next frame.
    EXPECT_EQ(Manager().GetCount(), 0u);
    EXPECT_EQ(Manager().GetActiveCount(), 0u);

    // Outside the update the removal deletes at once.
    bool deleted = false;
    Manager().Remove(AddProbe(&deleted));
    EXPECT_TRUE(deleted);
}

TEST_F(NISletManagerTest, PauseCreditAbsorbsPausesAfterResumes)
{
    ProbeAnim* probe = AddProbe();
    // Resuming an animation that is not paused banks one credit when the argument is true. The
    // next Pause spends it (1 to 0) and leaves the animation running; only the Pause after that,
    // with no credit left, takes hold.
    probe->Resume(true);
    EXPECT_EQ(probe->GetPauseCredit(), 1);
    probe->Pause();
    EXPECT_FALSE(probe->IsPaused());
    EXPECT_EQ(probe->GetPauseCredit(), 0);
    probe->Pause();
    EXPECT_TRUE(probe->IsPaused());
    probe->Resume(true); // unpauses, banks nothing
    EXPECT_FALSE(probe->IsPaused());
    EXPECT_EQ(probe->GetPauseCredit(), 0);
    probe->Resume(false);
    EXPECT_EQ(probe->GetPauseCredit(), 0);
}

TEST_F(NISletManagerTest, CreateClearsSkippingAndFadeLeavesWithTheTable)
{
    NISletAnim::SetSkipping(true);
    // SetUp has already made a table, so this also shows that Create may be called over an
    // existing one. The skipping flag is static and would otherwise carry over from one game to
    // the next.
    NISletAnimManager::Create();
    EXPECT_FALSE(NISletAnim::IsSkipping());
    FadeAnim* fade = FadeAnim::Create();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(FadeAnim::Instance(), fade);
    EXPECT_EQ(Manager().GetCount(), 1u);
    FadeAnim::Destroy();
    EXPECT_EQ(FadeAnim::Instance(), nullptr);
    EXPECT_EQ(Manager().GetCount(), 0u);
    // Destroying the table with the fade in it leaves no instance behind.
    FadeAnim::Create();
    NISletAnimManager::Destroy();
    EXPECT_EQ(FadeAnim::Instance(), nullptr);
    // Makes a table again so that TearDown has one to destroy, as after the other tests.
    NISletAnimManager::Create();
}

// A camera path of two keys, playing, after the table's fade fading out.
std::vector<uint8_t> SaveGameWithAFadeAndACamera(NISletAnimManager& manager)
{
    // The fade is created first, so it takes index 0 and the lowest id; the tests below count the
    // other ids from it.
    FadeAnim* fade = FadeAnim::Create();
    fade->SetStartAlpha(0.0f);
    fade->SetEndAlpha(1.0f);
    fade->SetDuration(4.0f);
    fade->Play({});
    auto camera = std::make_unique<CameraAnim>();
    camera->GetPath().AddKey({0.0f, 5.0f, 0.0f});
    camera->GetPath().AddKey({40.0f, 5.0f, 0.0f});
    camera->Play({});
    manager.Add(std::move(camera));
    manager.Add(std::make_unique<MoveAnim>());
    // One frame of 0.5 s puts both runs under way, well short of the fade's 4 s, so the save holds
    // runs in progress.
    manager.Update(0.5f);
    return SaveTable(manager, true);
}

TEST_F(NISletManagerTest, IdsAfterLoadingASavedFadeFollowAsInTheGameThatSaved)
{
    // Ids are counted from each game's fade, the first animation it makes.
    const std::vector<uint8_t> saved = SaveGameWithAFadeAndACamera(Manager());
    // Read before the second Create, which does away with this fade.
    const uint32_t saverFade = FadeAnim::Instance()->GetID();
    // The temporary camera exists only to show the next id. With the fade at f, the camera at f+1
    // and the move at f+2, it gets f+3, a difference of 3.
    const uint32_t saverNext = std::make_unique<CameraAnim>()->GetID() - saverFade;

    NISletAnimManager::Create();
    const uint32_t fade = FadeAnim::Create()->GetID();
    LoadTable(Manager(), saved);
    // Three and not four: the saved fade adds no entry of its own beside the new table's fade, and
    // only the camera and the move are appended.
    ASSERT_EQ(Manager().GetCount(), 3u);
    EXPECT_TRUE(FadeAnim::Instance()->IsPlaying()); // the saved run reached the table's fade
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(Manager().GetAt(i)->GetID() - fade, i);
    // Loading may not use up an id on the saved fade, or this difference would be 4 instead of 3
    // and the ids of the two games would drift apart.
    EXPECT_EQ(std::make_unique<CameraAnim>()->GetID() - fade, saverNext);
}

TEST_F(NISletManagerTest, SavedRunsOfNumbersThatAreNotFiniteLoadAndEnd)
{
    const std::vector<uint8_t> saved = SaveGameWithAFadeAndACamera(Manager());
    // The data of the n-th "PLAY" chunk (the fade's first, then the paths').
    auto playData = [&](int n) {
        const uint32_t id = Chunky::MakeID("PLAY");
        // Tries each byte position, as chunks need not start on a multiple of four. The bound
        // covers the id, version, size and name length, 16 bytes in all, after which the data of
        // an unnamed chunk begins.
        for (size_t at = 0; at + 16 <= saved.size(); ++at) {
            uint32_t word = 0;
            std::memcpy(&word, &saved[at], 4);
            // The counter drops only when the id matches, because the right side is not evaluated
            // otherwise. For n = 1 the first match lowers it to 0 and the second one returns.
            if (word == id && n-- == 0) return at + 16;
        }
        ADD_FAILURE() << "no play chunk";
        return size_t{0};
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        int chunk;
        // Counted in bytes from the start of the chunk's data. Single-byte flags come before some
        // of the floats, so offsets such as 6 and 26 are not multiples of four and the value is
        // put in with memcpy.
        size_t offset;
        float value;
        bool leadIn; // the path put back into its lead-in
    } cases[] = {
        {"fade duration NaN", 0, 6, notANumber, false},
        {"fade elapsed minus infinity", 0, 26, -infinity, false},
        {"path stop distance infinite", 1, 16, infinity, false},
        {"path distance minus infinity", 1, 52, -infinity, false},
        {"path distance NaN", 1, 52, notANumber, false},
        {"path lead-in elapsed minus infinity", 1, 20, -infinity, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = saved;
        // The position is searched in the untouched save, and it holds for the copy too because
        // patching changes no sizes.
        std::memcpy(&bytes[playData(c.chunk) + c.offset], &c.value, 4);
        if (c.leadIn) bytes[playData(1) + 6] = 1;
        NISletAnimManager::Create();
        FadeAnim* fade = FadeAnim::Create();
        LoadTable(Manager(), bytes);
        ASSERT_EQ(Manager().GetCount(), 3u);
        const NISletAnim* camera = Manager().GetAt(1);
        // Both runs must have been taken up from the file; if they were not playing, the checks
        // for their end below would pass without showing anything.
        ASSERT_TRUE(fade->IsPlaying() && camera->IsPlaying());
        // The limit of 20 frames turns a run that never ends into a failed check instead of an
        // endless test.
        for (int frame = 0; frame < 20 && (fade->IsPlaying() || camera->IsPlaying()); ++frame) Manager().Update(1.0f);
        EXPECT_FALSE(fade->IsPlaying());
        EXPECT_FALSE(camera->IsPlaying());
    }
}

TEST(NISletAnimTest, TableRoundTripsPathAnimationsAndPassesOverTheRest)
{
    NISletAnimManager source;
    source.Add(std::make_unique<FadeAnim>());
    source.Add(Named(std::make_unique<MoveAnim>(), "march"));
    // Seventy characters are more than a name can hold; it keeps the first 63.
    source.Add(Named(std::make_unique<CameraAnim>(), std::string(70, 'c').c_str()));
    source.Add(Named(std::make_unique<PathAnim>(9), "unknown kind"));
    source.Add(Named(std::make_unique<ObjAnim>(), "crate"));
    EXPECT_EQ(std::string(source.GetAt(2)->GetName()), std::string(63, 'c'));
    const std::vector<uint8_t> bytes = SaveTable(source);

    // Loading appends; ids are not stored, the new ones follow on.
    NISletAnimManager loaded;
    // An entry of its own before loading shows that the table is extended and not replaced.
    loaded.Add(Named(std::make_unique<MoveAnim>(), "kept"));
    const uint32_t lastId = loaded.GetAt(0)->GetID();
    LoadTable(loaded, bytes);
    ASSERT_EQ(loaded.GetCount(), 4u);
    const struct {
        const char* name;
        int32_t kind;
    } expected[] = {{"kept", 2},
                    {"march", 2},
                    {"ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", 3},
                    {"crate", 4}};
    for (size_t i = 0; i < loaded.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const NISletAnim* animation = loaded.GetAt(i);
        EXPECT_STREQ(animation->GetName(), expected[i].name);
        ASSERT_EQ(animation->GetType(), NISletAnim::Type_Path);
        EXPECT_EQ(static_cast<const PathAnim*>(animation)->GetKind(), expected[i].kind);
        // Ids run on without a gap: the stored fade and the animation of kind 9 are passed over
        // and use up none.
        EXPECT_EQ(animation->GetID(), lastId + i);
    }
    // The kind alone could be right on a plain PathAnim; the cast checks that the proper class was
    // built for it.
    EXPECT_NE(dynamic_cast<const ObjAnim*>(loaded.GetAt(3)), nullptr);
    EXPECT_EQ(loaded.FindByName("crate"), loaded.GetAt(3));
    EXPECT_EQ(loaded.FindByName("Crate"), nullptr);

    // An empty table: a count of 0 and an empty ANMS folder.
    NISletAnimManager empty;
    LoadTable(empty, SaveTable(NISletAnimManager()));
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST(NISletAnimTest, TableBytes)
{
    NISletAnimManager manager;
    manager.Add(Named(std::make_unique<FadeAnim>(), "cam"));
    constexpr uint32_t kFold = 0x464F4C44;
    constexpr uint32_t kData = 0x44415441;
    NislBytes expected;
    // A chunk header is five words: folder or data, id, version, size and name length. The size
    // leaves out the chunk's own 20-byte header. From the inside: 7 bytes of name data, BASE
    // 20+7=27, ANIM (20+4)+(20+27)=71, ANMS 20+71=91, table (20+4)+(20+91)=135.
    expected.U(kFold).U(0x004E414D).U(2000).U(135).U(0);
    expected.U(kData).U(Chunky::MakeID("DATA")).U(2000).U(4).U(0).U(1);
    expected.U(kFold).U(Chunky::MakeID("ANMS")).U(2000).U(91).U(0);
    expected.U(kFold).U(Chunky::MakeID("ANIM")).U(2004).U(71).U(0);
    expected.U(kData).U(Chunky::MakeID("TYPE")).U(2004).U(4).U(0).U(2);
    expected.U(kFold).U(Chunky::MakeID("BASE")).U(2000).U(27).U(0);
    expected.U(kData).U(Chunky::MakeID("DATA")).U(2000).U(7).U(0).U(3).S("cam");
    EXPECT_EQ(SaveTable(manager), expected.bytes);
}

TEST(NISletAnimTest, BrokenTablesAreBadDataAndAddNothing)
{
    // A table of one entry, with what may be wrong in it.
    struct Case {
        const char* what;
        // The count as stored; the loop below always writes exactly one entry, so 2 promises one
        // that is not there.
        uint32_t count;
        std::vector<uint32_t> typeWords;
        uint32_t nameLength; // as stored; the name itself is "cam"
    };
    const Case cases[] = {
        {"more entries counted than stored", 2, {2}, 3},
        {"path type without its kind", 1, {3}, 3},
        {"empty type chunk", 1, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RamStream stream;
        ByteStreamAdapter a(stream);
        Chunky w(a);
        w.WriteFolderChunk(NISletAnimManager::TableID(), 2000);
        w.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
        a.Write(c.count);
        w.PopChunk();
        w.WriteFolderChunk(Chunky::MakeID("ANMS"), 2000);
        w.WriteFolderChunk(Chunky::MakeID("ANIM"), 2004);
        w.WriteDataChunk(Chunky::MakeID("TYPE"), 2004);
        // With no words this writes nothing and leaves a TYPE chunk of size 0.
        for (uint32_t word : c.typeWords) a.Write(word);
        w.PopChunk();
        w.WriteFolderChunk(Chunky::MakeID("BASE"), 2000);
        w.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
        a.Write(c.nameLength);
        a.WriteGenericStruct("cam", 3);
        // Five chunks are open here and are closed from the inside out: the name data, BASE, ANIM,
        // ANMS and the table.
        w.PopChunk();
        w.PopChunk();
        w.PopChunk();
        w.PopChunk();
        w.PopChunk();
        NISletAnimManager manager;
        try {
            LoadTable(manager, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData) << e.what();
        }
        // A load that fails may leave nothing behind in the table.
        EXPECT_EQ(manager.GetCount(), 0u);
    }

    // Every shortened copy of a good table is refused the same way.
    NISletAnimManager source;
    auto camera = std::make_unique<CameraAnim>();
    camera->SetName("cam");
    camera->GetPath().AddKey({1.0f, 2.0f, 3.0f});
    camera->GetPath().AddKey({4.0f, 2.0f, 3.0f});
    source.Add(std::move(camera));
    const std::vector<uint8_t> good = SaveTable(source);
    // Starts with an empty file and stops short of the full one. As 7 and the word size of 4 have
    // no common factor, the cuts fall at each position within a word, inside headers as well as
    // data.
    for (size_t size = 0; size < good.size(); size += 7) {
        SCOPED_TRACE(size);
        NISletAnimManager manager;
        try {
            LoadTable(manager, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData) << e.what();
        }
        EXPECT_EQ(manager.GetCount(), 0u);
    }
}

} // namespace
