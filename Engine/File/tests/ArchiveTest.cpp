/*
 * Tests archives from packing to unloading: ArchiveWriter builds a file, ArchiveManager loads and
 * maps it, and FilePath reads it through the "data" alias. The fixture starts the manager for each
 * test and clears the shared alias table afterwards. One test pins the exact bytes of the format,
 * and the refusal tests bend hand-built bytes of that same layout. Loading and mapping are
 * separate steps, so tests that read content have to do both.
 */
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/ArchiveWriter.h"
#include "Engine/File/FilePath.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ArchiveManager::Startup(); }
    void TearDown() override
    {
        // Both the manager and the aliases are reached through static calls, so whatever a test
        // leaves there would carry over into the next one.
        ArchiveManager::Shutdown();
        FilePath::RemoveAllAliases();
    }

    std::string Path(const std::string& relative) const { return m_folder.File(relative); }
    void Put(const std::string& relative, const std::string& text) { m_folder.Write(relative, text); }
    void PutBytes(const std::string& relative, const Bytes& bytes) { m_folder.WriteBytes(relative, bytes); }
    Bytes GetBytes(const std::string& relative) const
    {
        // Binary mode keeps the bytes exactly as stored, which the layout comparison depends on.
        std::ifstream in(m_folder / relative, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::string ReadAll(const char* path)
    {
        ByteStreamProxy proxy = FilePath::OpenStream(path, FilePath::Mode_Read);
        // The marker tells a path that does not open from an empty file, which gives an empty
        // string.
        if (!proxy) return "<none>";
        std::string text(static_cast<size_t>(proxy->GetLength()), '\0');
        proxy->Read(text.data(), text.size());
        return text;
    }
    static std::vector<std::string> Find(const char* pattern, bool recurse, int type = FilePath::Search_Files)
    {
        const FilePath::FileSet set = FilePath::FindFiles(pattern, recurse, type);
        // Copied into a vector so that a comparison checks order and count as well as names.
        return std::vector<std::string>(set.begin(), set.end());
    }

    TempFolder m_folder{"archive"};
};

// Little-endian builders for hand-made archives.
void U16(Bytes& out, uint64_t v)
{
    // Lowest byte first: 33 becomes 33, 0.
    for (int i = 0; i < 2; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void U32(Bytes& out, uint64_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void U64(Bytes& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Text(Bytes& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
}

TEST_F(ArchiveTest, PackLoadMapReadFindAndUnload)
{
    Put("src/Art/UI/Icon.tga", "icon bytes");
    Put("src/scripts/main.lua", "return 1");
    Put("src/readme.txt", "from archive");
    Put("src/empty.dat", "");
    Put("loose/readme.txt", "from folder");
    Put("loose/scripts/extra.lua", "extra");

    ArchiveWriter writer;
    ASSERT_TRUE(writer.AddFolder(Path("src")));
    // Four files, the empty one included; the folders Art, Art/UI and scripts are not counted.
    EXPECT_EQ(writer.GetCount(), 4u);
    ASSERT_TRUE(writer.Write(Path("pack.sga")));
    // No temporary file may remain beside the finished archive.
    EXPECT_FALSE(stdfs::exists(Path("pack.sga.tmp")));

    const ArchiveID id = ArchiveManager::LoadArchive(Path("pack.sga").c_str(), "Pack");
    ASSERT_NE(id, InvalidArchiveID);
    // Loaded is not yet visible.
    EXPECT_EQ(FilePath::GetFileType("data:readme.txt"), FilePath::Type_None);
    ASSERT_TRUE(ArchiveManager::MapArchiveFilePath(id, 200));
    EXPECT_FALSE(ArchiveManager::MapArchiveFilePath(id, 200)); // once only
    // Both sources sit under the same alias and both hold readme.txt, so the priorities decide
    // which one is read.
    ASSERT_TRUE(FilePath::AddAlias("data", "loose", 150, FilePathHD::Create(Path("loose").c_str(), 1)));

    // Case-blind, either separator; the archive (200) hides the folder (150).
    EXPECT_EQ(ReadAll("DATA:art\\ui\\ICON.TGA"), "icon bytes");
    EXPECT_EQ(ReadAll("data:Scripts/Main.lua"), "return 1");
    EXPECT_EQ(ReadAll("data:readme.txt"), "from archive");
    EXPECT_EQ(ReadAll("data:empty.dat"), "");
    EXPECT_EQ(ReadAll("data:scripts/extra.lua"), "extra");
    EXPECT_EQ(ReadAll("data:nothere.txt"), "<none>");
    EXPECT_FALSE(FilePath::OpenStream("data:readme.txt", FilePath::Mode_Write)); // read-only

    EXPECT_EQ(FilePath::GetFileType("data:art/ui/icon.tga"), FilePath::Type_File);
    EXPECT_EQ(FilePath::GetFileType("data:ART/Ui"), FilePath::Type_Folder);
    // "art/u" is merely the beginning of "art/ui"; a lookup by plain text prefix would wrongly
    // report a folder.
    EXPECT_EQ(FilePath::GetFileType("data:art/u"), FilePath::Type_None);
    EXPECT_NE(FilePath::GetFileTime("data:readme.txt"), 0u);

    // Merged over both sources, one entry per name.
    EXPECT_EQ(Find("data:*.*", false), (std::vector<std::string>{"data:empty.dat", "data:readme.txt"}));
    EXPECT_EQ(Find("data:scripts/*.lua", false),
              (std::vector<std::string>{"data:scripts/extra.lua", "data:scripts/main.lua"}));
    EXPECT_EQ(Find("data:*.lua", true), (std::vector<std::string>{"data:scripts/extra.lua", "data:scripts/main.lua"}));
    // The part typed in the pattern comes back as typed ("art"), while the names found keep their
    // stored case ("UI").
    EXPECT_EQ(Find("data:art\\*", true, FilePath::Search_All),
              (std::vector<std::string>{"data:art\\UI", "data:art\\UI\\Icon.tga"}));
    // The scripts folder exists in both sources and is merged too.
    EXPECT_EQ(Find("data:*", false, FilePath::Search_Folders), (std::vector<std::string>{"data:Art", "data:scripts"}));

    // A stream outlives its archive.
    ByteStreamProxy open = FilePath::OpenStream("data:readme.txt", FilePath::Mode_Read);
    ASSERT_TRUE(open);
    // Unloading also takes the archive's source out of the alias, so the folder's readme.txt shows
    // through and main.lua, which only the archive had, is gone.
    ArchiveManager::UnLoadArchive(id);
    EXPECT_EQ(ArchiveManager::GetLoadedCount(), 0u);
    EXPECT_EQ(ReadAll("data:readme.txt"), "from folder");
    EXPECT_EQ(ReadAll("data:scripts/main.lua"), "<none>");
    char buffer[12] = {};
    // The stream opened before the unload still delivers the archive's text, all 12 characters of
    // it.
    EXPECT_EQ(open->Read(buffer, sizeof buffer), 12u);
    EXPECT_EQ(std::string(buffer, 12), "from archive");

    // Reloading under the same name works once the first is gone; a second
    // archive of that name is refused while it is loaded.
    const ArchiveID again = ArchiveManager::LoadArchive(Path("pack.sga").c_str(), "pack");
    EXPECT_NE(again, InvalidArchiveID);
    EXPECT_NE(again, id);
    // Archive names are compared without regard to case: "PACK" collides with the loaded "pack".
    EXPECT_EQ(ArchiveManager::LoadArchive(Path("pack.sga").c_str(), "PACK"), InvalidArchiveID);
    // The reloaded archive got a new id, so the old one must not reach it.
    EXPECT_FALSE(ArchiveManager::MapArchiveFilePath(id, 1)); // stale id
}

TEST_F(ArchiveTest, ShutdownRemovesMappedSources)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.AddBytes("a.txt", Bytes{'a'}));
    ASSERT_TRUE(writer.Write(Path("a.sga")));
    const ArchiveID id = ArchiveManager::LoadArchive(Path("a.sga").c_str(), "A");
    ASSERT_TRUE(ArchiveManager::MapArchiveFilePath(id, 10));
    EXPECT_EQ(ReadAll("data:a.txt"), "a");
    // TearDown shuts the manager down once more, so this test also relies on a repeated Shutdown
    // being harmless.
    ArchiveManager::Shutdown();
    EXPECT_EQ(ReadAll("data:a.txt"), "<none>");
    // The archive was the alias's sole source, so the alias goes with it.
    EXPECT_FALSE(FilePath::HasAliasNamed("data"));
}

TEST_F(ArchiveTest, TinyArchiveHasFixedBytes)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.AddBytes("a\\B.txt", Bytes{'h', 'i'}));
    ASSERT_TRUE(writer.Write(Path("tiny.sga")));
    // The path is stored with a forward slash and its case kept. The data offset is 33: 8 bytes of
    // header, 2 of path length, 7 of path and 16 for offset and size.
    const Bytes expected = {'S', 'G', 'A', '0', 1,   0,   0,   0,                             // signature, one entry
                            7,   0,   'a', '/', 'B', '.', 't', 'x', 't',                      // path
                            33,  0,   0,   0,   0,   0,   0,   0,   2,   0, 0, 0, 0, 0, 0, 0, // offset, size
                            'h', 'i'};
    EXPECT_EQ(GetBytes("tiny.sga"), expected);

    // Hand-made bytes of the same layout load too.
    PutBytes("hand.sga", expected);
    const ArchiveID id = ArchiveManager::LoadArchive(Path("hand.sga").c_str(), "hand");
    ASSERT_TRUE(ArchiveManager::MapArchiveFilePath(id, 1));
    // Lookup ignores case although the stored path is "a/B.txt".
    EXPECT_EQ(ReadAll("data:A/b.TXT"), "hi");
}

TEST_F(ArchiveTest, WriterRefusesUnsafePathsAndKeepsTargetOnFailure)
{
    ArchiveWriter writer;
    // Covers an empty path, climbing out (even after entering a folder), absolute and drive paths,
    // empty and "." components, a trailing slash and a control character.
    for (const char* bad : {"", "../x", "a/../../x", "/abs", "C:/x", "a//b", "./a", "a/", "a\tb"})
        EXPECT_FALSE(writer.AddBytes(bad, Bytes{})) << bad;
    ASSERT_TRUE(writer.AddBytes("Same.txt", Bytes{}));
    // Lookups ignore case, so two names differing only in case could not be told apart.
    EXPECT_FALSE(writer.AddBytes("same.TXT", Bytes{}));
    EXPECT_EQ(writer.GetCount(), 1u);

    // A listed file that vanishes fails the write and leaves the old archive.
    Put("old.sga", "old");
    Put("gone.txt", "soon gone");
    // AddFile succeeds while the file exists; its content is needed again at Write, which is why
    // removing it in between makes Write fail.
    ASSERT_TRUE(writer.AddFile("gone.txt", Path("gone.txt")));
    stdfs::remove(Path("gone.txt"));
    EXPECT_FALSE(writer.Write(Path("old.sga")));
    // The target's old bytes need not be an archive; they serve to show that it was left
    // untouched.
    EXPECT_EQ(GetBytes("old.sga"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(stdfs::exists(Path("old.sga.tmp")));
    EXPECT_FALSE(writer.AddFolder(Path("no such folder")));
}

// One good entry "a.txt" at offset 23 holding "x": the base the hostile
// cases bend.
Bytes Archive(uint32_t count, uint16_t pathLength, const std::string& path, uint64_t offset, uint64_t size,
              const std::string& data = "x")
{
    // The arguments are not checked against each other, so a case can claim a path length, offset
    // or size that the bytes do not back up.
    Bytes out;
    Text(out, "SGA0");
    U32(out, count);
    U16(out, pathLength);
    Text(out, path);
    U64(out, offset);
    U64(out, size);
    Text(out, data);
    return out;
}

TEST_F(ArchiveTest, HostileArchivesAreRefused)
{
    // The header takes 8 bytes and an entry 18 plus its path, so the data starts at 31 and the
    // whole file is 32 bytes long.
    const uint64_t dataAt = 8 + 18 + 5; // after a table with "a.txt"
    Bytes twoSame = Archive(2, 5, "a.txt", 0, 1);
    // Drops the data byte so a second entry can follow the first. Each entry is 23 bytes, which
    // moves the data to 8 + 46 = 54.
    twoSame.resize(8 + 23);
    U16(twoSame, 5);
    Text(twoSame, "A.TXT");
    U64(twoSame, 8 + 46);
    U64(twoSame, 1);
    Text(twoSame, "x");
    // Patching the low byte is enough because the offset was built as 0 and 54 fits in one byte.
    twoSame[8 + 2 + 5] = 8 + 46; // first entry's offset
    // "a" would have to be a file and also the folder holding "a/b". Entries of 19 and 21 bytes
    // put the data offset at 48, so the clash of names is what is left to refuse.
    Bytes fileAndFolder = Archive(2, 1, "a", 0, 0);
    fileAndFolder.resize(8 + 19);
    U16(fileAndFolder, 3);
    Text(fileAndFolder, "a/b");
    U64(fileAndFolder, 8 + 19 + 21);
    U64(fileAndFolder, 0);
    fileAndFolder[8 + 2 + 1] = 8 + 19 + 21;

    Bytes badSignature = Archive(1, 5, "a.txt", dataAt, 1);
    badSignature[3] = '1';
    Bytes cut = Archive(1, 5, "a.txt", dataAt, 1);
    // 12 bytes hold the header, the path length and 2 of the path's 5 characters.
    cut.resize(12);
    // A long first entry lets a count of two pass the size bound; the
    // second entry then runs off the end of the file.
    const Bytes noSecond = Archive(2, 30, std::string(30, 'p'), 0, 0, "");
    Bytes secondCut = noSecond;
    U16(secondCut, 3);
    Text(secondCut, "abc");

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The rows with bad paths all use 5 characters, so dataAt stays right and the path alone is at
    // fault. In the overflow row, 31 + UINT64_MAX wraps to 30, which a plain check of the sum
    // against 32 would accept.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"short header", {'S', 'G', 'A'}},
        {"bad signature", badSignature},
        {"count beyond the file", Archive(2, 5, "a.txt", dataAt, 1)},
        {"absurd count", Archive(0xFFFFFFFFu, 5, "a.txt", dataAt, 1)},
        {"table cut in a path", cut},
        {"second entry missing", noSecond},
        {"second entry cut after its path", secondCut},
        {"zero path length", Archive(1, 0, "", 8 + 18, 1)},
        {"path length past the end", Archive(1, 0xFFFF, "a.txt", dataAt, 1)},
        {"offset past the end", Archive(1, 5, "a.txt", dataAt + 100, 1)},
        {"size past the end", Archive(1, 5, "a.txt", dataAt, 2)},
        {"offset and size overflow", Archive(1, 5, "a.txt", dataAt, UINT64_MAX)},
        {"huge offset", Archive(1, 5, "a.txt", UINT64_MAX, 1)},
        {"data inside the table", Archive(1, 5, "a.txt", 4, 1)},
        {"climbing path", Archive(1, 5, "../ax", dataAt, 1)},
        {"nested climbing path", Archive(1, 5, "a/../", dataAt, 1)},
        {"absolute path", Archive(1, 5, "/a.tx", dataAt, 1)},
        {"drive path", Archive(1, 5, "C:a.t", dataAt, 1)},
        {"backslash path", Archive(1, 5, "a\\b.t", dataAt, 1)},
        {"empty component", Archive(1, 5, "a//bc", dataAt, 1)},
        {"NUL in path", Archive(1, 5, std::string("a\0txt", 5), dataAt, 1)},
        {"same path twice", twoSame},
        {"file and folder", fileAndFolder},
    };
    // The base itself is sound.
    PutBytes("good.sga", Archive(1, 5, "a.txt", dataAt, 1));
    // Without this check, a mistake in the builder could make each bad case fail for the wrong
    // reason.
    const ArchiveID good = ArchiveManager::LoadArchive(Path("good.sga").c_str(), "good");
    ASSERT_NE(good, InvalidArchiveID);
    ArchiveManager::UnLoadArchive(good);

    for (const Case& c : cases) {
        PutBytes("bad.sga", c.bytes);
        // A new sink for each case keeps a line logged by an earlier one from satisfying the
        // check.
        db::CaptureSink sink;
        EXPECT_EQ(ArchiveManager::LoadArchive(Path("bad.sga").c_str(), "bad"), InvalidArchiveID) << c.what;
        const bool traced = HasLineStarting(sink, "FILE -- ");
        EXPECT_TRUE(traced) << c.what;
    }
    db::CaptureSink sink;
    EXPECT_EQ(ArchiveManager::LoadArchive(Path("missing.sga").c_str(), "m"), InvalidArchiveID);
    EXPECT_TRUE(sink.Contains("FILE -- Archive '" + Path("missing.sga") + "' not found"));
    // Refused loads must not leave a half-loaded archive behind.
    EXPECT_EQ(ArchiveManager::GetLoadedCount(), 0u);
}

} // namespace
