#pragma once
// A fresh folder of the test's own under the test temporary folder
// (::testing::TempDir(), which follows TEST_TMPDIR), removed with everything
// below it when the object goes. The name holds the process id and a
// counter (and the running test's name, for whoever looks), and the folder
// is made only when no folder of that name was there: two tests of one
// program, or two ctest runs of one build at once, never share one.
//
// The current folder is left alone: TempWorkingFolder and the fixture
// WorkingFolderTest move into theirs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
public:
    // `prefix` starts the folder name: say what made it ("archive", "cfg").
    explicit TempFolder(const std::string& prefix = "tmp");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }
    // The path of `relative` below the folder, as text for the APIs that take it.
    std::string File(const std::string& relative) const { return (m_path / relative).string(); }

    // Write and WriteBytes make the file's folders first; Read gives "" for
    // a missing file.
    void Write(const std::string& relative, const std::string& text) const;
    void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    void MakeFolder(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// A TempFolder that is the current folder while it lives (the previous one
// comes back before the folder goes), for tests of code that uses relative
// paths. Fixtures use WorkingFolderTest.
class TempWorkingFolder : public TempFolder {
public:
    explicit TempWorkingFolder(const std::string& prefix = "work");
    ~TempWorkingFolder();

private:
    std::filesystem::path m_previous;
};
