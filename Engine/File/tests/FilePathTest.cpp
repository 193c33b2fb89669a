/*
 * Exercises the alias file system against real folders in a temporary directory, from opening and
 * writing to searching, access listeners and path splitting. The fixture writes a small tree and
 * then mounts three of its folders behind one alias at different priorities, so each fixture test
 * starts from the same layering. Aliases are registered through static calls and not held by the
 * fixture, which is why they are removed after each test. Put and std::filesystem go round the
 * alias layer, so a test can compare what is on disk with what the layer reports.
 */
#include "Engine/File/FilePath.h"
#include "Engine/File/ByteStreamAdapter.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// Three folders on disk behind the alias "Data": "high" (priority 200,
// read-only), "low" (100, read-only) and "user" (50, writable).
class FilePathTest : public ::testing::Test {
protected:
    // The files are written before the aliases are added, because a read-only source cannot be
    // created for a folder that does not exist. The three spellings of the alias, with and without
    // a colon, must all join one alias, or the priority tests would see only part of the tree.
    void SetUp() override
    {
        Put("low/a.txt", "low a");
        Put("low/b.txt", "low b");
        Put("low/Sub/c.txt", "low c");
        Put("high/A.TXT", "high a");
        Put("high/d.txt", "high d");
        Put("high/sub/e.dat", "high e");
        Put("high/Art/UI/Icon.TGA", "icon");
        Put("user/keep.txt", "user keep");
        // Lies beside the source folders, one level up from each, so a path that climbs out of any
        // source by a single ".." would reach it.
        Put("secret.txt", "outside every source");
        ASSERT_TRUE(FilePath::AddAlias("Data", "high", 200, FilePathHD::Create(Path("high").c_str(), 1)));
        ASSERT_TRUE(FilePath::AddAlias("DATA:", "low", 100, FilePathHD::Create(Path("low").c_str(), 1)));
        ASSERT_TRUE(FilePath::AddAlias("data", "user", 50, FilePathHD::Create(Path("user").c_str(), 3)));
    }
    void TearDown() override { FilePath::RemoveAllAliases(); }

    std::string Path(const std::string& relative) const { return m_folder.File(relative); }
    void Put(const std::string& relative, const std::string& text) { m_folder.Write(relative, text); }
    static std::string ReadAll(const char* path)
    {
        ByteStreamProxy proxy = FilePath::OpenStream(path, FilePath::Mode_Read);
        if (!proxy) return "<none>";
        std::string text(static_cast<size_t>(proxy->GetLength()), '\0');
        proxy->Read(text.data(), text.size());
        return text;
    }

    // Must stay declared before m_root, which is initialised from it; members are built in the
    // order of their declaration.
    TempFolder m_folder{"filepath"};
    const stdfs::path m_root = m_folder.Path();
};

} // namespace

TEST_F(FilePathTest, ReadsWalkSourcesByPriorityWithCaseBlindAliasesAndPaths)
{
    EXPECT_EQ(ReadAll("Data:a.txt"), "high a"); // high's A.TXT, found without regard to case
    EXPECT_EQ(ReadAll("data:B.txt"), "low b");
    EXPECT_EQ(ReadAll("DATA:art\\ui\\icon.tga"), "icon");
    EXPECT_EQ(ReadAll("dAtA:/Art/UI/Icon.TGA"), "icon"); // a leading separator is the alias root
    EXPECT_EQ(ReadAll("data:keep.txt"), "user keep");
    EXPECT_EQ(ReadAll("data:none.txt"), "<none>");

    ByteStreamProxy proxy = FilePath::OpenStream("data:d.txt", FilePath::Mode_Read);
    ASSERT_TRUE(proxy);
    // The stream is named by the aliased path that was asked for, not by the file's place on disk.
    EXPECT_EQ(proxy->GetStreamName(), "data:d.txt");

    EXPECT_EQ(FilePath::GetFileType("data:art/UI"), FilePath::Type_Folder);
    // The high source has a "sub" folder as well, but without c.txt, so a match on the folder
    // alone must not end the search before it gets to low's Sub/c.txt.
    EXPECT_EQ(FilePath::GetFileType("data:SUB/C.TXT"), FilePath::Type_File);
    EXPECT_EQ(FilePath::GetFileType("data:missing"), FilePath::Type_None);
    EXPECT_GT(FilePath::GetFileTime("data:a.txt"), 0u);

    // Removing the higher source ("Data" added, "data" removed) uncovers the lower file.
    EXPECT_TRUE(FilePath::RemoveAlias("DATA", "HIGH"));
    // The same source cannot be removed twice: the first call already took it out, although the
    // alias itself lives on through "low" and "user".
    EXPECT_FALSE(FilePath::RemoveAlias("data", "high"));
    EXPECT_EQ(ReadAll("data:a.txt"), "low a");
}

TEST_F(FilePathTest, AddAliasRefusesDuplicatesAndMissingSources)
{
    // Source names are compared without regard to case too, so "LOW" clashes with "low" even
    // though its folder and priority differ.
    EXPECT_FALSE(FilePath::AddAlias("data", "LOW", 300, FilePathHD::Create(Path("high").c_str(), 1)));
    EXPECT_FALSE(FilePath::AddAlias("data", "other", 300, nullptr));
    EXPECT_FALSE(FilePathHD::Create(Path("nowhere").c_str(), 1));    // read-only folders must exist
    // Backslashes and a trailing separator are accepted, and both missing levels are created, not
    // just the last one.
    auto made = FilePathHD::Create(Path("made\\here\\").c_str(), 3); // writable ones are made
    EXPECT_TRUE(made);
    EXPECT_TRUE(stdfs::is_directory(m_root / "made" / "here"));
    // Equal priorities keep the order of adding; "low" still ranks below "high".
    EXPECT_TRUE(FilePath::AddAlias("data", "second200", 200, FilePathHD::Create(Path("low").c_str(), 1)));
    // second200 serves the low folder at priority 200, so this read would give "low a" if a later
    // source went ahead of an equal one.
    EXPECT_EQ(ReadAll("data:a.txt"), "high a");
}

TEST_F(FilePathTest, WritesGoToTheFirstWritableSource)
{
    {
        // Neither New nor Deep exists under user, so the open itself has to create them. The inner
        // scopes in this test drop each proxy before its file is checked, so that no check runs
        // against a stream that is still open.
        ByteStreamProxy proxy = FilePath::OpenStream("data:New/Deep/file.bin", FilePath::Mode_Write);
        ASSERT_TRUE(proxy);
        ByteStreamAdapter(proxy.Get()).Write(uint32_t{0x11223344});
    }
    EXPECT_TRUE(stdfs::is_regular_file(m_root / "user" / "New" / "Deep" / "file.bin"));
    EXPECT_EQ(FilePath::GetFileType("data:new/deep/FILE.bin"), FilePath::Type_File);

    // Writing a name a read-only source holds still lands in the writable one.
    {
        ByteStreamProxy proxy = FilePath::OpenStream("data:d.txt", FilePath::Mode_Write);
        ASSERT_TRUE(proxy);
        proxy->Write("user d", 6);
    }
    EXPECT_TRUE(stdfs::is_regular_file(m_root / "user" / "d.txt"));
    EXPECT_EQ(ReadAll("data:d.txt"), "high d"); // reads still prefer the higher source

    // Read-write keeps what is there.
    {
        ByteStreamProxy proxy = FilePath::OpenStream("data:keep.txt", FilePath::Mode_ReadWrite);
        ASSERT_TRUE(proxy);
        // The text "user keep" is 9 bytes long, so the write goes in at offset 9. The 10
        // characters read back afterwards show that the open cut nothing off.
        ASSERT_TRUE(proxy->Seek(proxy->GetLength()));
        proxy->Write("!", 1);
    }
    EXPECT_EQ(ReadAll("data:keep.txt"), "user keep!");

    // An alias without a writable source refuses writes.
    ASSERT_TRUE(FilePath::AddAlias("movies", "hd", 150, FilePathHD::Create(Path("low").c_str(), 1)));
    EXPECT_FALSE(FilePath::OpenStream("movies:x.bin", FilePath::Mode_Write));
    // The refused open must not leave an empty file behind in the read-only folder.
    EXPECT_FALSE(stdfs::exists(m_root / "low" / "x.bin"));

    // RemoveFile only touches the writable source.
    EXPECT_TRUE(FilePath::RemoveFile("data:D.TXT"));
    EXPECT_FALSE(stdfs::exists(m_root / "user" / "d.txt"));
    // The name can still be read through the alias, from high, but a file that is only in a
    // read-only source counts as nothing to remove.
    EXPECT_FALSE(FilePath::RemoveFile("data:d.txt")); // only the read-only copy is left
    EXPECT_TRUE(stdfs::exists(m_root / "high" / "d.txt"));
}

TEST_F(FilePathTest, ReplaceFileMovesACompleteFileOverItsTarget)
{
    Put("user/save.tmp", "new save");
    Put("user/save.dat", "old save");
    // The target is spelled unlike the file on disk and must still be matched to save.dat.
    // Otherwise a file system that tells case apart would end up with two files.
    EXPECT_TRUE(FilePath::ReplaceFile("data:save.tmp", "data:SAVE.dat"));
    EXPECT_EQ(ReadAll("data:save.dat"), "new save");
    EXPECT_FALSE(stdfs::exists(m_root / "user" / "save.tmp"));
    // Nothing to move, or a target outside the alias: the target stays.
    EXPECT_FALSE(FilePath::ReplaceFile("data:missing.tmp", "data:save.dat"));
    // The source of this move exists, so the refusal comes from the target alone. The read that
    // follows also shows that a refused move leaves its source in place.
    EXPECT_FALSE(FilePath::ReplaceFile("data:save.dat", "data:../secret.txt"));
    EXPECT_EQ(ReadAll("data:save.dat"), "new save");
    EXPECT_FALSE(FilePath::ReplaceFile(nullptr, "data:save.dat"));
}

TEST_F(FilePathTest, ConvertFromAliasNamesTheHoldingOrCreatingSource)
{
    std::string path = "data:a.txt";
    // For reading, the path becomes that of an existing file, taken from the first source by
    // priority that holds it.
    ASSERT_TRUE(FilePath::ConvertFromAlias(path, FilePath::Mode_Read));
    EXPECT_EQ(path, Path("high/A.TXT")); // the name on disk

    char buffer[FilePath::kMaxPath] = "DATA:new/file.txt";
    // For writing, the file need not exist: the result names the place where it would be created,
    // in the writable source and with the spelling asked for. The buffer is rewritten in place.
    ASSERT_TRUE(FilePath::ConvertFromAlias(buffer, FilePath::Mode_Write));
    EXPECT_EQ(std::string(buffer), Path("user/new/file.txt"));

    path = "data:missing.txt";
    // A failed conversion leaves the string as it was, so the caller can still report the path it
    // asked for.
    EXPECT_FALSE(FilePath::ConvertFromAlias(path, FilePath::Mode_Read));
    EXPECT_EQ(path, "data:missing.txt");
    path = "nosuchalias:a.txt";
    EXPECT_FALSE(FilePath::ConvertFromAlias(path, FilePath::Mode_Read));
    path = "plain/os/path.txt";
    // A path without an alias counts as converted already: the call succeeds, changes nothing and
    // does not ask whether the file exists.
    EXPECT_TRUE(FilePath::ConvertFromAlias(path, FilePath::Mode_Read));
    EXPECT_EQ(path, "plain/os/path.txt");
}

TEST_F(FilePathTest, FindFilesMergesSourcesAndHigherOnesHideLower)
{
    // Copies the set in its own order, so the comparisons below check the sorting as well as the
    // contents.
    auto list = [](const char* pattern, bool recurse, int type) {
        const FilePath::FileSet set = FilePath::FindFiles(pattern, recurse, type);
        return std::vector<std::string>(set.begin(), set.end());
    };
    using V = std::vector<std::string>;
    // high's A.TXT hides low's a.txt; sorted without regard to case.
    EXPECT_EQ(list("Data:*.txt", false, FilePath::Search_Files),
              (V{"Data:A.TXT", "Data:b.txt", "Data:d.txt", "Data:keep.txt"}));
    // Recursion goes through Sub in low and sub in high as if they were one folder. Sorting
    // disregards case, so "Sub/c.txt" comes before "sub/e.dat" because c precedes e once the
    // folder names compare equal.
    EXPECT_EQ(list("data:*.*", true, FilePath::Search_Files),
              (V{"data:A.TXT", "data:Art/UI/Icon.TGA", "data:b.txt", "data:d.txt", "data:keep.txt", "data:Sub/c.txt",
                 "data:sub/e.dat"})); // each folder as its source spells it
    // The folder is matched without regard to case in every source, and the
    // pattern's own spelling and separator are kept.
    EXPECT_EQ(list("DATA:SUB\\*", false, FilePath::Search_Files), (V{"DATA:SUB\\c.txt", "DATA:SUB\\e.dat"}));
    // The pattern is matched against the file name within each folder, not against the whole path:
    // "?" takes the single letter e, and the folder part appears only in the result.
    EXPECT_EQ(list("data:?.dat", true, FilePath::Search_Files), (V{"data:sub/e.dat"}));
    // Folders hide each other as files do: high's "sub" and low's "Sub" give one entry, in the
    // spelling of the higher source.
    EXPECT_EQ(list("data:*", false, FilePath::Search_Folders), (V{"data:Art", "data:sub"}));
    EXPECT_TRUE(list("data:nothing/*", true, FilePath::Search_Files).empty());
    EXPECT_TRUE(list("unknown:*", true, FilePath::Search_Files).empty());

    std::vector<std::string> sorted = {"b", "A", "a", "C"};
    // Plain byte order would give A, C, a, b; disregarding case puts both forms of a before b and
    // C.
    std::sort(sorted.begin(), sorted.end(), FilePath::FileSet::StrAlpha);
    EXPECT_EQ(sorted, (V{"A", "a", "b", "C"}));
}

// The part after an alias never reaches outside the source's folder.
TEST_F(FilePathTest, PathsThatLeaveTheAliasFolderAreRefused)
{
    // Some of these climb straight away, with either separator. Others go down first and then
    // climb further: "sub/../../" goes down one level and up two, "Art/UI/../../../" down two and
    // up three. The last two hold a second colon after the alias.
    const char* escapes[] = {
        "data:../secret.txt",
        "data:..\\secret.txt",
        "data:sub/../../secret.txt",
        "data:./../secret.txt",
        "data:Art/UI/../../../secret.txt",
        "data:C:/secret.txt",
        "data:other:secret.txt",
    };
    // Has to exist before the loop, since the refusal message checked further down is issued
    // during these calls.
    db::CaptureSink sink;
    for (const char* path : escapes) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FilePath::OpenStream(path, FilePath::Mode_Read));
        EXPECT_FALSE(FilePath::OpenStream(path, FilePath::Mode_Write));
        EXPECT_EQ(FilePath::GetFileType(path), FilePath::Type_None);
        std::string converted = path;
        EXPECT_FALSE(FilePath::ConvertFromAlias(converted, FilePath::Mode_Write));
        EXPECT_FALSE(FilePath::RemoveFile(path));
    }
    EXPECT_TRUE(FilePath::FindFiles("data:../*", true, FilePath::Search_All).empty());
    EXPECT_TRUE(sink.Contains("FILE -- Refused path 'data:../secret.txt': it leaves its alias folder"));
    EXPECT_TRUE(stdfs::exists(m_root / "secret.txt"));
    // An iterator unequal to the end iterator means that user still holds an entry, so the refused
    // calls did not empty the folder.
    EXPECT_EQ(stdfs::directory_iterator(m_root / "user") != stdfs::directory_iterator(), true);
    EXPECT_FALSE(stdfs::exists(m_root / "user" / "secret.txt"));
    // ".." that stays inside is fine.
    EXPECT_EQ(ReadAll("data:sub/../b.txt"), "low b");
}

TEST_F(FilePathTest, ListenersHearEveryOpen)
{
    // Turns each access into one line, with the fields in the order alias, source, path, mode and
    // outcome, so a single comparison checks the content and order of the calls.
    struct Recorder : FilePath::Listener {
        std::vector<std::string> lines;
        void OnFileAccess(const FilePath::FileAccess& a) override
        {
            lines.push_back(std::string(a.alias) + "|" + a.sourceName + "|" + a.path + "|" + std::to_string(a.mode) +
                            (a.opened ? "|ok" : "|missing"));
        }
    } recorder;
    ASSERT_TRUE(FilePath::AddListener("app listener", &recorder));
    // A listener name can be taken only once. If the second call were accepted, each open could be
    // recorded twice.
    EXPECT_FALSE(FilePath::AddListener("app listener", &recorder));
    FilePath::OpenStream("DATA:b.txt", 1);
    FilePath::OpenStream("data:nope", 1);
    // FilePath was given a plain pointer to a local object, so the listener has to be removed
    // before the test returns. The open after this line must leave no record.
    FilePath::RemoveListener("app listener");
    FilePath::OpenStream("data:b.txt", 1);
    // The alias is reported as it was first added, "Data", while the path keeps the caller's
    // spelling. The source name is empty for "data:nope" because no source held the file.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"Data|low|DATA:b.txt|1|ok", "Data||data:nope|1|missing"}));
}

TEST_F(FilePathTest, RawPathsBypassAliasesButNotTheCaseRetry)
{
    // The file on disk is Art/UI/Icon.TGA, so each call with this path has to find it without
    // regard to case, even where the file system itself tells case apart.
    const std::string lowerCase = Path("high/art/ui/icon.tga");
    EXPECT_EQ(FilePathHDRaw::UnaliasedFileType(lowerCase.c_str()), FilePath::Type_File);
    EXPECT_EQ(FilePathHDRaw::UnaliasedFileType(Path("high/ART").c_str()), FilePath::Type_Folder);
    EXPECT_EQ(FilePathHDRaw::UnaliasedFileType(Path("high/none").c_str()), FilePath::Type_None);
    EXPECT_GT(FilePathHDRaw::UnaliasedFileTime(lowerCase.c_str()), 0u);
    // A time of 0 stands for a missing file.
    EXPECT_EQ(FilePathHDRaw::UnaliasedFileTime(Path("high/none").c_str()), 0u);
    ByteStreamProxy proxy = FilePathHDRaw::UnaliasedFileOpen(lowerCase.c_str(), FilePath::Mode_Read);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->GetLength(), 4u);
    EXPECT_EQ(ReadAll(Path("secret.txt").c_str()), "outside every source"); // an OS path is not sandboxed
}

TEST(FilePathText, SplitAndMakePaths)
{
    struct Case {
        const char* path;
        const char* alias;
        const char* folder;
        const char* file;
        const char* ext;
    };
    // The parts keep their marks: the colon stays with the alias, the last separator with the
    // folder and the dot with the extension. Only the last dot of the file name starts the
    // extension, so "unit.v1.mgd" splits into "unit.v1" and ".mgd", while the dot in
    // "folder/sub.d/noext" belongs to a folder and gives none.
    const Case cases[] = {
        {"DATA:Art/Badges/skull.tga", "DATA:", "Art/Badges/", "skull", ".tga"},
        {"data:art\\ebps\\unit.v1.mgd", "data:", "art\\ebps\\", "unit.v1", ".mgd"},
        {"playback:temp.rec", "playback:", "", "temp", ".rec"},
        {"folder/sub.d/noext", "", "folder/sub.d/", "noext", ""},
        {"plain", "", "", "plain", ""},
        {"/abs/x.y", "", "/abs/", "x", ".y"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char alias[FilePath::kMaxPath], folder[FilePath::kMaxPath], file[FilePath::kMaxPath], ext[FilePath::kMaxPath];
        FilePath::SplitPath(c.path, alias, folder, file, ext);
        EXPECT_STREQ(alias, c.alias);
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(file, c.file);
        EXPECT_STREQ(ext, c.ext);
        char joined[FilePath::kMaxPath];
        // Because the parts kept their marks, joining them must give back the path exactly,
        // without a doubled or missing separator.
        FilePath::MakePath(joined, alias, folder, file, ext);
        EXPECT_STREQ(joined, c.path);
    }
    char out[FilePath::kMaxPath];
    // Bare parts get the missing colon, separator and dot added. The separator follows the
    // folder's own style, so "Art\\UI" in the next call is continued with a backslash, and a null
    // extension adds no dot.
    FilePath::MakePath(out, "DATA", "Art/Badges", "skull", "tga");
    EXPECT_STREQ(out, "DATA:Art/Badges/skull.tga");
    FilePath::MakePath(out, "DATA", "Art\\UI", "x", nullptr);
    EXPECT_STREQ(out, "DATA:Art\\UI\\x");
    // Each part is cut to 259 characters, never past the buffer.
    const std::string longName(400, 'n');
    char file[FilePath::kMaxPath];
    // Outputs that are not wanted may be null. The 400-letter name is cut to 259, which leaves
    // room for the terminator.
    FilePath::SplitPath((longName + ".ext").c_str(), nullptr, nullptr, file, nullptr);
    EXPECT_EQ(std::string(file), std::string(FilePath::kMaxPath - 1, 'n'));
    // The full text would take 5 + 400 + 1 + 400 + 4 = 810 characters, so the joined result has to
    // be cut as well, to 259 and a terminator.
    FilePath::MakePath(out, "DATA", longName.c_str(), longName.c_str(), "ext");
    EXPECT_EQ(std::strlen(out), FilePath::kMaxPath - 1);

    EXPECT_TRUE(fs::HasAlias("DATA:x"));
    EXPECT_TRUE(fs::HasAlias("LCWATCHER:\\"));
    // An alias needs at least one character before its colon and no folder separator ahead of it,
    // so "folder/a:b" is an ordinary path.
    EXPECT_FALSE(fs::HasAlias(":x"));
    EXPECT_FALSE(fs::HasAlias("folder/a:b"));
    EXPECT_FALSE(fs::HasAlias("plain"));
    EXPECT_FALSE(fs::HasAlias(nullptr));
}
