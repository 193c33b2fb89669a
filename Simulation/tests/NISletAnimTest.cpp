// The cinematics table and its folder in the world files.
#include "Simulation/NISletAnim.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> SaveTable(const NISletAnimManager& manager)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    manager.Save(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

void LoadTable(NISletAnimManager& manager, const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    manager.Load(chunky);
}

std::unique_ptr<NISletAnim> Path(int32_t kind, const char* name)
{
    auto animation = std::make_unique<PathAnim>(kind);
    animation->SetName(name);
    return animation;
}

// Little-endian words and raw characters, for expected file bytes.
struct NislBytes {
    std::vector<uint8_t> bytes;
    NislBytes& U(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    NislBytes& S(const char* text)
    {
        while (*text) bytes.push_back(static_cast<uint8_t>(*text++));
        return *this;
    }
};

TEST(NISletAnimTest, TableRoundTripsPathAnimationsAndPassesOverTheRest)
{
    NISletAnimManager source;
    source.Add(std::make_unique<FadeAnim>());
    source.Add(Path(PathAnim::Kind_Move, "march"));
    source.Add(Path(PathAnim::Kind_Camera, std::string(70, 'c').c_str()));
    source.Add(Path(9, "unknown kind"));
    source.Add(Path(PathAnim::Kind_Object, "crate"));
    EXPECT_EQ(std::string(source.GetAt(2)->GetName()), std::string(63, 'c'));
    const std::vector<uint8_t> bytes = SaveTable(source);

    // Loading appends; ids are not stored, the new ones follow on.
    NISletAnimManager loaded;
    loaded.Add(Path(PathAnim::Kind_Move, "kept"));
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
        EXPECT_EQ(animation->GetID(), lastId + i);
    }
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
    manager.Add(Path(PathAnim::Kind_Camera, "cam"));
    constexpr uint32_t kFold = 0x464F4C44;
    constexpr uint32_t kData = 0x44415441;
    NislBytes expected;
    expected.U(kFold).U(0x004E414D).U(2000).U(139).U(0);
    expected.U(kData).U(Chunky::MakeID("DATA")).U(2000).U(4).U(0).U(1);
    expected.U(kFold).U(Chunky::MakeID("ANMS")).U(2000).U(95).U(0);
    expected.U(kFold).U(Chunky::MakeID("ANIM")).U(2004).U(75).U(0);
    expected.U(kData).U(Chunky::MakeID("TYPE")).U(2004).U(8).U(0).U(3).U(3);
    expected.U(kFold).U(Chunky::MakeID("BASE")).U(2000).U(27).U(0);
    expected.U(kData).U(Chunky::MakeID("DATA")).U(2000).U(7).U(0).U(3).S("cam");
    EXPECT_EQ(SaveTable(manager), expected.bytes);
}

TEST(NISletAnimTest, BrokenTablesAreBadDataAndAddNothing)
{
    // A table of one entry, with what may be wrong in it.
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<uint32_t> typeWords;
        uint32_t nameLength; // as stored; the name itself is "cam"
    };
    const Case cases[] = {
        {"more entries counted than stored", 2, {3, 3}, 3},
        {"path type without its kind", 1, {3}, 3},
        {"empty type chunk", 1, {}, 3},
        {"name longer than its chunk", 1, {3, 3}, 4},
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
        for (uint32_t word : c.typeWords) a.Write(word);
        w.PopChunk();
        w.WriteFolderChunk(Chunky::MakeID("BASE"), 2000);
        w.WriteDataChunk(Chunky::MakeID("DATA"), 2000);
        a.Write(c.nameLength);
        a.WriteGenericStruct("cam", 3);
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
        EXPECT_EQ(manager.GetCount(), 0u);
    }

    // Every shortened copy of a good table is refused the same way.
    NISletAnimManager source;
    source.Add(Path(PathAnim::Kind_Camera, "cam"));
    const std::vector<uint8_t> good = SaveTable(source);
    for (size_t size = 0; size < good.size(); ++size) {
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
