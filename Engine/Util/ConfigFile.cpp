/*
 * Holds an ini file as raw lines grouped by section, with the keys picked out of them, so that
 * edits disturb nothing else in the text. Parse splits the content into Section and Line records,
 * lookups and edits work on those records, and Serialise joins them again for Save. The current
 * section is kept as a name and looked up at each access, which lets it name a section that does
 * not exist. Edits stay in memory until Save is called.
 */
#include "Engine/Util/ConfigFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/Util/FileWrite.h"
#include "Engine/Win/AsciiText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Trim(const std::string& text)
{
    return std::string(Win::TrimAscii(text));
}

// Copies at most size - 1 characters and always terminates: "hello" into a buffer of 4 gives
// "hel". A null or zero-sized buffer is skipped, which lets SetSection pass its optional buffer
// straight on.
void CopyTruncated(const std::string& text, char* buf, size_t size)
{
    if (!buf || size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

// Refuses names that Parse would cut short: a header's name ends at the first ']', and a line
// break would split the header in two.
bool ValidSectionName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p == ']' || *p == '\n' || *p == '\r') return false;
    return true;
}

// Accepts a key only if Parse would read it back the same. Outer whitespace would be trimmed off
// on reload, a leading ';' or '#' makes the line a comment, '[' can make it a header, and '='
// would end the key early.
bool ValidKey(const std::string& key)
{
    if (key.empty() || Trim(key) != key) return false;
    if (key[0] == '[' || key[0] == ';' || key[0] == '#') return false;
    for (char c : key)
        if (c == '=' || c == '\n' || c == '\r') return false;
    return true;
}

// Values are stored trimmed and on one line: what a reload reads back is
// exactly what was set.
std::string CleanValue(const char* value)
{
    std::string text = value ? value : "";
    // Breaks become spaces before the trim, so one at either end goes away altogether: "a\n" is
    // stored as "a".
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return Trim(text);
}

struct Line {
    // Stays false for headers, blank lines, comments and repeated keys, which is what hides a
    // repeated key from lookups and counts while its text is still saved.
    bool isKey = false;
    std::string text;      // the raw line without its ending
    std::string eol;       // "\n", "\r\n", or "" on a last line without one
    std::string key;       // keys only
    std::string value;     // keys only, trimmed
    size_t valueStart = 0; // keys only: where the value begins in text
};

struct Section {
    std::string name;
    bool hasHeader = false; // false only for the unnamed section
    Line header;
    std::vector<Line> lines;

    // The pointer returned points into lines, so it is good only until a line is inserted or the
    // section is moved or erased.
    const Line* FindKey(const char* key) const
    {
        for (const Line& line : lines)
            if (line.isKey && Win::EqualsNoCase(line.key, key)) return &line;
        return nullptr;
    }
    Line* FindKey(const char* key) { return const_cast<Line*>(static_cast<const Section*>(this)->FindKey(key)); }
    bool HasKeys() const
    {
        for (const Line& line : lines)
            if (line.isKey) return true;
        return false;
    }
};

} // namespace

struct ConfigFile::Impl {
    // Reset leaves this alone, so the path outlives the content it was loaded with.
    std::string path;
    // A name and not a pointer, because the section may not exist yet and sections move when the
    // vector grows.
    std::string current;
    bool bom = false;
    bool damaged = false;          // see HasDamagedText
    std::string newline = "\n";    // ending of new lines: the file's first one
    std::vector<Section> sections; // [0] is always the unnamed section

    Impl() { Reset(); }

    void Reset()
    {
        current.clear();
        bom = false;
        damaged = false;
        newline = "\n";
        sections.clear();
        // Puts the unnamed section back at once; Parse, Listed and RemoveSection use sections[0]
        // without checking that it is there.
        sections.emplace_back();
    }

    Section* Find(const char* name)
    {
        for (Section& s : sections)
            if (Win::EqualsNoCase(s.name, name)) return &s;
        return nullptr;
    }
    const Section* Find(const char* name) const { return const_cast<Impl*>(this)->Find(name); }
    const Section* Current() const { return Find(current.c_str()); }

    // Does not look for an existing section or check the name: AddSection and SetString do both
    // first, which keeps names unique. The reference is good until sections next changes.
    Section& Create(const char* name)
    {
        Section s;
        s.name = name;
        s.hasHeader = true;
        s.header.text = "[" + s.name + "]";
        s.header.eol = newline;
        sections.push_back(std::move(s));
        return sections.back();
    }

    // The sections as callers number them. While the unnamed section has no keys, entry 0 here is
    // sections[1], so these indices must not be used on sections directly.
    std::vector<const Section*> Listed() const
    {
        std::vector<const Section*> out;
        for (size_t i = 0; i < sections.size(); ++i)
            if (i > 0 || sections[0].HasKeys()) out.push_back(&sections[i]);
        return out;
    }

    void Parse(const std::string& content);
    std::string Serialise() const;
};

void ConfigFile::Impl::Parse(const std::string& content)
{
    Reset();
    size_t pos = 0;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom = true;
        pos = 3;
    }
    for (size_t i = pos; i < content.size() && !damaged; ++i) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        // Bytes from 0x80 up pass, so UTF-8 text is not damage. The unsigned cast matters: as a
        // signed char they would be negative and count as control bytes.
        damaged = (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
    }
    bool sawEnding = false;
    Section* section = &sections[0];
    while (pos < content.size()) {
        Line line;
        const size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            line.text = content.substr(pos, nl - pos);
            line.eol = "\n";
            pos = nl + 1;
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.eol = "\r\n";
            }
            // The first ending found sets the style for new lines, even if later lines differ.
            // Each parsed line keeps its own.
            if (!sawEnding) {
                newline = line.eol;
                sawEnding = true;
            }
        }

        const std::string trimmed = Trim(line.text);
        if (!trimmed.empty() && trimmed[0] == '[' && trimmed.find(']') != std::string::npos) {
            // For "[ Video ] x" the ']' is at 8, so the 7 characters after '[' are taken and
            // trimmed to "Video". A '[' line without any ']' is not a header and goes on to the
            // key handling below.
            const std::string name = Trim(trimmed.substr(1, trimmed.find(']') - 1));
            if (Section* existing = Find(name.c_str())) {
                section = existing; // a repeated header continues the first
                continue;
            }
            Section s;
            s.name = name;
            s.hasHeader = true;
            s.header = std::move(line);
            sections.push_back(std::move(s));
            // Taken again after push_back, which may have moved all the sections and left the old
            // pointer dangling.
            section = &sections.back();
            continue;
        }
        const size_t eq = line.text.find('=');
        const bool remark = trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#';
        if (!remark && (eq == std::string::npos || Trim(line.text.substr(0, eq)).empty())) damaged = true;
        if (!remark && eq != std::string::npos) {
            const std::string key = Trim(line.text.substr(0, eq));
            if (!key.empty() && !section->FindKey(key.c_str())) {
                line.isKey = true;
                line.key = key;
                size_t start = eq + 1;
                while (start < line.text.size() && Win::IsAsciiSpace(line.text[start])) ++start;
                // In "  Key = a b " the '=' is at 6 and the value starts at 8, so SetString can
                // keep the first 8 characters and replace the rest.
                line.valueStart = start;
                line.value = Trim(line.text.substr(start));
            }
        }
        section->lines.push_back(std::move(line));
    }
}

std::string ConfigFile::Impl::Serialise() const
{
    // Headers and lines are put in one list first, because whether a line is the file's last
    // depends on the sections after it.
    std::vector<const Line*> all;
    for (const Section& s : sections) {
        if (s.hasHeader) all.push_back(&s.header);
        for (const Line& line : s.lines) all.push_back(&line);
    }
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < all.size(); ++i) {
        out += all[i]->text;
        // Only the file's last line may go without an ending; a line that
        // was last before an edit gets one.
        if (!all[i]->eol.empty() || i + 1 < all.size()) out += all[i]->eol.empty() ? newline : all[i]->eol;
    }
    return out;
}

ConfigFile::ConfigFile() : m_impl(std::make_unique<Impl>()) {}
// The destructor and the moves are defined here because unique_ptr needs the complete Impl to
// delete it.
ConfigFile::~ConfigFile() = default;
// A moved-from object has a null m_impl, so it may only be destroyed or assigned to.
ConfigFile::ConfigFile(ConfigFile&&) noexcept = default;
ConfigFile& ConfigFile::operator=(ConfigFile&&) noexcept = default;

bool ConfigFile::Load(const std::string& path)
{
    m_impl->Reset();
    m_impl->path = path;
    std::string content;
    if (!UtilFile::ReadAll(path, content)) return false;
    m_impl->Parse(content);
    return true;
}

bool ConfigFile::Save(const std::string& path) const
{
    // An object that was never loaded has an empty path, so Save() with no path given ends here.
    if (path.empty()) return false;
    const std::string text = m_impl->Serialise();
    if (const AtomicWrite::Result saved = AtomicWrite::WriteOSFile(path, text.data(), text.size()); !saved) {
        dbTracef("CONFIG -- Failed to save '%s': %s", path.c_str(), saved.Reason().c_str());
        return false;
    }
    return true;
}

bool ConfigFile::Save() const
{
    return Save(m_impl->path);
}

const std::string& ConfigFile::GetPath() const
{
    return m_impl->path;
}

bool ConfigFile::HasDamagedText() const
{
    return m_impl->damaged;
}

bool ConfigFile::SetSection(const char* name, char* prevBuf, size_t size)
{
    // Copied before the next line overwrites it. A caller that passes the buffer back later to
    // return to this section needs it large enough, since a truncated name is a different name.
    CopyTruncated(m_impl->current, prevBuf, size);
    m_impl->current = name ? name : "";
    return m_impl->Find(m_impl->current.c_str()) != nullptr;
}

const std::string& ConfigFile::GetSection() const
{
    return m_impl->current;
}

bool ConfigFile::AddSection(const char* name)
{
    if (!name || !ValidSectionName(name)) return false;
    if (!m_impl->Find(name)) m_impl->Create(name);
    return true;
}

bool ConfigFile::GetString(const char* key, char* buf, size_t size) const
{
    std::string value;
    if (!GetString(key, value)) return false;
    CopyTruncated(value, buf, size);
    return true;
}

bool ConfigFile::GetString(const char* key, std::string& out) const
{
    if (!key) return false;
    const Section* section = m_impl->Current();
    const Line* line = section ? section->FindKey(key) : nullptr;
    if (!line) return false;
    out = line->value;
    return true;
}

bool ConfigFile::GetInt(const char* key, int& out) const
{
    std::string text;
    if (!GetString(key, text) || text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign alone is not a number.
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Lets 2147483648 through, since "-2147483648" is a valid int; without the minus the range
        // check below refuses it. Stopping here also keeps value small enough that the next
        // multiplication by 10 cannot overflow.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

bool ConfigFile::SetString(const char* key, const char* value)
{
    // Checked before the section is looked up, so a refused key does not leave a new empty section
    // behind.
    if (!key || !ValidKey(key)) return false;
    Section* section = m_impl->Find(m_impl->current.c_str());
    if (!section) {
        if (!ValidSectionName(m_impl->current.c_str())) return false;
        section = &m_impl->Create(m_impl->current.c_str());
    }
    const std::string clean = CleanValue(value);
    if (Line* line = section->FindKey(key)) {
        // Indentation, key spelling and spacing around '=' are kept: setting "c" on "  Key = a b "
        // gives "  Key = c". The line's ending is not touched.
        line->text = line->text.substr(0, line->valueStart) + clean;
        line->value = clean;
        return true;
    }
    Line line;
    line.isKey = true;
    line.key = key;
    line.value = clean;
    line.text = line.key + "=" + clean;
    line.valueStart = line.key.size() + 1;
    line.eol = m_impl->newline;
    // After the section's last key; in a section without keys after its
    // last non-blank line, so that blank lines keep separating it from the
    // next header.
    size_t at = 0;
    bool keyFound = false;
    // With the lines key, comment, key, blank, the new key goes in at 3. With a comment and a
    // blank and no key, it goes in at 1. An empty section leaves it at 0.
    for (size_t i = 0; i < section->lines.size(); ++i) {
        if (section->lines[i].isKey) {
            at = i + 1;
            keyFound = true;
        } else if (!keyFound && !Trim(section->lines[i].text).empty()) {
            at = i + 1;
        }
    }
    section->lines.insert(section->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

bool ConfigFile::SetInt(const char* key, int value)
{
    return SetString(key, std::to_string(value).c_str());
}

size_t ConfigFile::GetSectionCount() const
{
    return m_impl->Listed().size();
}

// The index holds only while the list stays the same: removing a section shifts the later ones
// down, and the first key in the unnamed section shifts the others up by one.
std::string ConfigFile::GetSectionName(size_t index) const
{
    const auto listed = m_impl->Listed();
    return index < listed.size() ? listed[index]->name : std::string();
}

bool ConfigFile::RemoveSection(const char* name)
{
    if (!name) return false;
    auto& sections = m_impl->sections;
    if (*name == '\0') {
        const bool had = sections[0].HasKeys();
        // Comment lines go too, even when there was no key and the answer is false.
        sections[0].lines.clear();
        return had;
    }
    // The first match is enough, as Parse merges repeated headers. The current name is left alone,
    // so if it named this section, reads find nothing and the next SetString creates it anew at
    // the end.
    for (size_t i = 1; i < sections.size(); ++i) {
        if (Win::EqualsNoCase(sections[i].name, name)) {
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

size_t ConfigFile::GetKeyCount() const
{
    const Section* section = m_impl->Current();
    size_t count = 0;
    if (section)
        for (const Line& line : section->lines) count += line.isKey ? 1 : 0;
    return count;
}

bool ConfigFile::GetKeyAt(size_t index, std::string& key, std::string& value) const
{
    const Section* section = m_impl->Current();
    if (!section) return false;
    for (const Line& line : section->lines) {
        if (!line.isKey) continue;
        // Counts down on key lines alone, so indices match GetKeyCount and skip comments, blanks
        // and repeated keys.
        if (index-- == 0) {
            key = line.key;
            value = line.value;
            return true;
        }
    }
    return false;
}
