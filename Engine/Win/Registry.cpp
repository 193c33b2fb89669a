/*
 * Keeps typed values in an ini-style text file that is parsed anew for each lookup and rewritten
 * whole for each change. The typed getters and setters check or add the "sz:" and "dword:"
 * prefixes around Get and Set, which find sections by the name SectionName builds. One State holds
 * the path and the change watch, and its mutex is held through file access. The mutex is not
 * recursive, so helpers that run under it must not call a public function that locks it again.
 */
#include "Engine/Win/Registry.h"

#include "Engine/Win/AsciiText.h"
#include "Engine/Win/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace Win::Registry {

namespace {

struct Value {
    std::string name;
    std::string data; // "sz:..." or "dword:..."
};

struct Section {
    std::string name;
    std::vector<Value> values;
};

// What the change watch saw of the file when it last looked.
struct FileStamp {
    std::string path;
    bool exists = false;
    struct stat info {};

    // When both files are missing, info is not compared, as stat did not fill it. Inode and ctime
    // can reveal a replaced or edited file even if its size and mtime match.
    bool operator==(const FileStamp& other) const
    {
        if (path != other.path || exists != other.exists) return false;
        if (!exists) return true;
        const struct stat& a = info;
        const struct stat& b = other.info;
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }
};

struct State {
    std::mutex lock;
    std::string path;
    // Change watch.
    WatchClock clock = nullptr;
    bool looked = false; // false: look at the next FileGeneration
    std::chrono::steady_clock::time_point lookTime;
    FileStamp stamp;
    // Starts at 1 and only grows, so a caller can keep 0 for nothing read yet.
    uint64_t generation = 1;
};

State& GetStateObj()
{
    static State state;
    return state;
}

std::string DefaultPath()
{
    // An empty variable counts as unset; without either one the path is relative to the current
    // folder.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/gravetide/registry.ini";
}

std::string SectionName(Root root, const std::string& key)
{
    // "Software/Game" under CurrentUser gives "HKCU\Software\Game"; case is kept, as the
    // comparisons ignore it.
    std::string k = key;
    std::replace(k.begin(), k.end(), '/', '\\');
    return (root == Root::LocalMachine ? "HKLM\\" : "HKCU\\") + k;
}

// A missing file gives no sections. Lines before the first section or without '=' are skipped, and
// so are gone once Set rewrites the file. The first '=' splits a line: "a=sz:b=c" has the name "a"
// and the data "sz:b=c".
std::vector<Section> ReadFile(const std::string& path)
{
    std::vector<Section> sections;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!sections.empty()) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) sections.back().values.push_back({line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return sections;
}

bool WriteFile(const std::string& path, const std::vector<Section>& sections)
{
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string text;
    for (const Section& s : sections) {
        text.append(1, '[').append(s.name).append("]\n");
        for (const Value& v : s.values) text.append(v.name).append(1, '=').append(v.data).append(1, '\n');
    }
    return WriteFileAtomically(path, text.data(), text.size()).Ok();
}

// The first match wins, and a repeated section is searched too when the earlier one lacks the
// name. The pointer refers into sections, so that vector must outlive it unchanged.
const Value* Find(const std::vector<Section>& sections, const std::string& section, const std::string& name)
{
    for (const Section& s : sections)
        if (EqualsNoCase(s.name, section))
            for (const Value& v : s.values)
                if (EqualsNoCase(v.name, name)) return &v;
    return nullptr;
}

bool Set(Root root, const std::string& key, const std::string& name, const std::string& data)
{
    State& st = GetStateObj();
    // Held from reading to writing, so two threads of this process setting different values cannot
    // drop each other's.
    std::lock_guard guard(st.lock);
    const std::string path = st.path.empty() ? DefaultPath() : st.path;
    std::vector<Section> sections = ReadFile(path);
    const std::string sectionName = SectionName(root, key);
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const Section& s) { return EqualsNoCase(s.name, sectionName); });
    if (it == sections.end()) {
        sections.push_back({sectionName, {}});
        // push_back may have moved the elements, so the iterator is taken again.
        it = sections.end() - 1;
    }
    auto v =
        std::find_if(it->values.begin(), it->values.end(), [&](const Value& x) { return EqualsNoCase(x.name, name); });
    if (v == it->values.end())
        it->values.push_back({name, data});
    else
        v->data = data;
    // Even a failed write may have left the file changed.
    ++st.generation;
    // Makes the next FileGeneration take a new stamp without comparing, so this write is not
    // counted twice.
    st.looked = false;
    return WriteFile(path, sections);
}

bool Get(Root root, const std::string& key, const std::string& name, std::string& data)
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    const std::string path = st.path.empty() ? DefaultPath() : st.path;
    const auto sections = ReadFile(path);
    const Value* v = Find(sections, SectionName(root, key), name);
    if (!v) return false;
    data = v->data;
    return true;
}

} // namespace

void SetFilePath(const std::string& path)
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    st.path = path;
    ++st.generation;
    st.looked = false;
}

std::string GetFilePath()
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    return st.path.empty() ? DefaultPath() : st.path;
}

bool KeyExists(Root root, const std::string& key)
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    const auto sections = ReadFile(st.path.empty() ? DefaultPath() : st.path);
    const std::string name = SectionName(root, key);
    return std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return EqualsNoCase(s.name, name); });
}

bool GetString(Root root, const std::string& key, const std::string& name, std::string& out)
{
    std::string data;
    if (!Get(root, key, name, data) || data.compare(0, 3, "sz:") != 0) return false;
    out = data.substr(3);
    return true;
}

bool GetDword(Root root, const std::string& key, const std::string& name, uint32_t& out)
{
    std::string data;
    if (!Get(root, key, name, data) || data.compare(0, 6, "dword:") != 0) return false;
    const std::string digits = data.substr(6);
    // Digits are checked first because strtoull would accept a sign or leading blanks, and turn
    // "-1" into a huge number.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    // 4294967295 passes and 4294967296 does not; strtoull saturates on overflow, so still larger
    // numbers end here too.
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value)
{
    // One value per line: a line break inside the text would split the file.
    if (value.find_first_of("\r\n") != std::string::npos || name.find_first_of("=\r\n") != std::string::npos)
        return false;
    return Set(root, key, name, "sz:" + value);
}

bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value)
{
    // The data is digits only, so just the name can break the line.
    if (name.find_first_of("=\r\n") != std::string::npos) return false;
    return Set(root, key, name, "dword:" + std::to_string(value));
}

uint64_t FileGeneration()
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    const auto now = st.clock ? st.clock() : std::chrono::steady_clock::now();
    // After a look at 0 ms, a call at 99 ms returns the old number without touching the file; one
    // at 100 ms looks again.
    if (st.looked && now - st.lookTime < kFileLookInterval) return st.generation;
    FileStamp stamp;
    stamp.path = st.path.empty() ? DefaultPath() : st.path;
    stamp.exists = ::stat(stamp.path.c_str(), &stamp.info) == 0;
    // The first look only records a stamp, having nothing to compare with.
    if (st.looked && !(stamp == st.stamp)) ++st.generation;
    st.looked = true;
    st.lookTime = now;
    st.stamp = std::move(stamp);
    return st.generation;
}

void SetWatchClock(WatchClock clock)
{
    State& st = GetStateObj();
    std::lock_guard guard(st.lock);
    st.clock = clock;
    // The stored lookTime came from the previous clock and must not be compared with the new one.
    st.looked = false;
}

} // namespace Win::Registry
