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

struct State {
    std::mutex lock;
    std::string path;
};

State& GetStateObj()
{
    static State state;
    return state;
}

std::string DefaultPath()
{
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
    std::string k = key;
    std::replace(k.begin(), k.end(), '/', '\\');
    return (root == Root::LocalMachine ? "HKLM\\" : "HKCU\\") + k;
}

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
    std::lock_guard guard(st.lock);
    const std::string path = st.path.empty() ? DefaultPath() : st.path;
    std::vector<Section> sections = ReadFile(path);
    const std::string sectionName = SectionName(root, key);
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const Section& s) { return EqualsNoCase(s.name, sectionName); });
    if (it == sections.end()) {
        sections.push_back({sectionName, {}});
        it = sections.end() - 1;
    }
    auto v =
        std::find_if(it->values.begin(), it->values.end(), [&](const Value& x) { return EqualsNoCase(x.name, name); });
    if (v == it->values.end())
        it->values.push_back({name, data});
    else
        v->data = data;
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
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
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
    if (name.find_first_of("=\r\n") != std::string::npos) return false;
    return Set(root, key, name, "dword:" + std::to_string(value));
}

} // namespace Win::Registry
