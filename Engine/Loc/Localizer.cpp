/*
 * Keeps the loaded string tables in one mutex-guarded list and answers id lookups from copies of
 * their texts, so unloading a table cannot pull a text from under a caller. Loading reads and
 * parses the files into local tables first and takes the lock just to append them. Lookups trace
 * nothing themselves: the formatting and "$<id>" paths call TraceMissing after GetString has
 * released the lock, because TraceMissing takes the same non-recursive mutex.
 */
#include "Engine/Loc/Localizer.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Win/Text.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

struct StringTable {
    // The path exactly as FindFiles gave it, which ResUnload matches on. Two tables share it when
    // a folder is loaded twice.
    std::string file;
    std::unordered_map<uint32_t, std::u16string> strings;
};

// The loaded tables, oldest first; a lookup asks the newest first.
struct LocalizerState {
    std::mutex lock;
    std::vector<StringTable> tables;
    // Ids already reported missing: a screen asks for its texts every
    // frame, so each missing id is traced once (until ResUnloadAll). Capped
    // so a stream of distinct bad ids cannot grow it without end.
    std::unordered_set<uint32_t> reportedMissing;
    bool reportCapHit = false;
};

constexpr size_t kMaxReportedMissing = 1024;

LocalizerState& State()
{
    // Built on the first call, and by one thread only, so the order in which globals are
    // constructed does not matter.
    static LocalizerState state;
    return state;
}

// Decimal id of 1 to 10 digits that fits 32 bits.
bool ParseId(std::string_view text, uint32_t& id)
{
    // 4294967295 has ten digits, so ten at most keep the value far inside 64 bits. 4294967296
    // passes here and fails the range check below; leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

// Traces a missing id the first time it is asked for.
void TraceMissing(uint32_t id)
{
    LocalizerState& state = State();
    std::unique_lock guard(state.lock);
    if (state.reportedMissing.count(id) != 0) return;
    if (state.reportedMissing.size() >= kMaxReportedMissing) {
        if (state.reportCapHit) return;
        state.reportCapHit = true;
        guard.unlock();
        dbTracef("LOC -- Too many missing strings; no further ones are reported");
        return;
    }
    // Recorded before the lock is dropped, so a second thread asking for the same id stays quiet.
    // The trace itself runs unlocked and holds up no lookup.
    state.reportedMissing.insert(id);
    guard.unlock();
    dbTracef("LOC -- Missing string %u", id);
}

// Works left to right and consumes both characters of an escape, so two backslashes followed by n
// give one backslash and an n, not a line break. A lone backslash at the end is kept.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void ParseTable(const std::string& bytes, StringTable& table)
{
    std::string_view rest(bytes);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    int lineNumber = 0;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed takes all that is left, which ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNumber;
        // Done before the empty test, or a blank line ending in "\r\n" would be reported as
        // malformed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        uint32_t id = 0;
        if (tab == std::string_view::npos || !ParseId(line.substr(0, tab), id)) {
            dbTracef("LOC -- %s(%d): malformed line skipped", table.file.c_str(), lineNumber);
            continue;
        }
        // Only the first tab separates, so later ones belong to the text. An id repeated in the
        // file keeps its last text, and nothing after the tab still makes an entry, with an empty
        // text.
        table.strings[id] = Win::Utf8ToUtf16(Unescape(line.substr(tab + 1)));
    }
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Read);
    if (!stream) return false;
    const uint64_t length = stream->GetLength();
    bytes.resize(static_cast<size_t>(length));
    return stream->Read(bytes.data(), bytes.size()) == bytes.size();
}

// The caller must hold the state's lock. Newest first is what makes a later table override an
// earlier one without changing it.
bool Find(const LocalizerState& state, uint32_t id, std::u16string& out)
{
    for (auto table = state.tables.rbegin(); table != state.tables.rend(); ++table) {
        const auto found = table->strings.find(id);
        if (found != table->strings.end()) {
            out = found->second;
            return true;
        }
    }
    return false;
}

} // namespace

Localizer::ResourceList Localizer::ResLoadFolder(const char* folder)
{
    ResourceList loaded;
    if (!folder || !*folder) {
        dbTracef("LOC -- No folder given for string tables");
        return loaded;
    }
    std::string pattern(folder);
    const char last = pattern.back();
    if (last != '/' && last != '\\' && last != ':') pattern += '/';
    pattern += "*.loc";

    std::vector<StringTable> tables;
    for (const std::string& file : FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Files)) {
        std::string bytes;
        if (!ReadFile(file, bytes)) {
            dbTracef("LOC -- Cannot read string table '%s'", file.c_str());
            continue;
        }
        StringTable table;
        table.file = file;
        ParseTable(bytes, table);
        tables.push_back(std::move(table));
        loaded.push_back(file);
    }
    if (loaded.empty()) {
        dbTracef("LOC -- No string tables in '%s'", folder);
        return loaded;
    }
    LocalizerState& state = State();
    std::lock_guard guard(state.lock);
    // Appended under a single lock, so no lookup sees half a folder.
    for (StringTable& table : tables) state.tables.push_back(std::move(table));
    return loaded;
}

void Localizer::ResUnload(const ResourceList& list)
{
    LocalizerState& state = State();
    std::lock_guard guard(state.lock);
    for (const std::string& file : list) {
        for (auto table = state.tables.rbegin(); table != state.tables.rend(); ++table) {
            if (table->file == file) {
                // erase needs a forward iterator, and base() points one element past its reverse
                // iterator; stepping on first makes it name this table. The erase invalidates the
                // loop's iterators, hence the break.
                state.tables.erase(std::next(table).base());
                break;
            }
        }
    }
}

void Localizer::ResUnloadAll()
{
    LocalizerState& state = State();
    std::lock_guard guard(state.lock);
    state.tables.clear();
    state.reportedMissing.clear();
    state.reportCapHit = false;
}

bool Localizer::HasString(uint32_t id)
{
    LocString unused;
    return GetString(id, unused);
}

// A missing id and a present but empty text look the same here; HasString tells them apart.
LocString Localizer::GetString(uint32_t id)
{
    LocString text;
    GetString(id, text);
    return text;
}

bool Localizer::GetString(uint32_t id, LocString& out)
{
    LocalizerState& state = State();
    std::lock_guard guard(state.lock);
    std::u16string text;
    if (!Find(state, id, text)) return false;
    out.text = std::move(text);
    return true;
}

LocString Localizer::FormatTextArgs(uint32_t id, const std::u16string_view* args, size_t count)
{
    LocString format;
    if (!GetString(id, format)) {
        TraceMissing(id);
        return LocString(u"$" + Win::Utf8ToUtf16(std::to_string(id)));
    }
    return LocString(Substitute(format.text, args, count));
}

std::u16string Localizer::Substitute(std::u16string_view format, const std::u16string_view* args, size_t count)
{
    std::u16string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        // "%N%" with N from 1 to 4 and an argument for it.
        if (format[i] == u'%' && i + 2 < format.size() && format[i + 2] == u'%' && format[i + 1] >= u'1' &&
            format[i + 1] <= u'4') {
            const size_t index = static_cast<size_t>(format[i + 1] - u'1');
            if (index < count) {
                out += args[index];
                // With the loop's own step this passes the three units of the marker. An unfilled
                // marker is copied unit by unit, so its closing '%' can open the next: "%2%1%"
                // with the single argument x gives "%2x".
                i += 2;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

LocString Localizer::ConvertLocIDToString(std::u16string_view text)
{
    if (text.size() >= 2 && text[0] == u'$') {
        std::string digits;
        for (char16_t c : text.substr(1)) {
            // Checked before the narrowing cast, which could turn U+0131 into the digit '1'.
            if (c > 0x7F) return LocString(text);
            digits += static_cast<char>(c);
        }
        uint32_t id = 0;
        if (ParseId(digits, id)) {
            LocString found;
            if (GetString(id, found)) return found;
            // Falls through to return the text as given, so a missing "$007" stays "$007", whereas
            // FormatText would show "$7".
            TraceMissing(id);
        }
    }
    return LocString(text);
}

LocString Localizer::ConvertLocIDToString(std::string_view utf8)
{
    return ConvertLocIDToString(Win::Utf8ToUtf16(utf8));
}
