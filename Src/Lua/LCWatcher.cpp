/*
 * Keeps a set of watched script states and turns the selected one into rows of text on a debug
 * display. Script calls enter through the function table near the end and change filters, the
 * selection or the active flag on one global watcher. Update carries the data: Refresh reads
 * variables into entries, each entry caches its finished row, MakeRows collects the rows and Draw
 * sends them out. Update does nothing without a selection and the active flag, and Draw also needs
 * a target.
 */
#include "Src/Lua/LCWatcher.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Win/AsciiText.h"

namespace {

// Both pointers are null before Create and after Destroy, so users of Instance() must allow for
// null.
std::unique_ptr<LCWatcher> g_watcher;
std::unique_ptr<LuaLCWatcherLib> g_watcherLib;

// The printf-style text cut to at most `limit` bytes, backing off to the
// start of a UTF-8 sequence so that a cut never leaves half a character for
// the text renderer.
std::string FormatCut(size_t limit, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf uses up the list it is given, so measuring works on a copy and leaves args fresh
    // for the real formatting.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        // The extra byte is for the terminator vsnprintf writes, and the second resize drops it
        // again. A zero or negative length leaves the text empty.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    if (text.size() > limit) {
        // text[cut] is the first byte dropped. With limit 127 and a two-byte character at 126 and
        // 127, text[127] is a continuation byte, so cut steps back to 126 and the whole character
        // goes.
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

// The watcher's entry kind of a variable kind of the state's iterator, or
// -1 for the kinds it ignores.
int EntryKindOf(int variableType)
{
    switch (variableType) {
    case LuaConfig::TypeBoolean: return LCWatcher::KindBoolean;
    case LuaConfig::TypeNumber: return LCWatcher::KindNumber;
    case LuaConfig::TypeString: return LCWatcher::KindString;
    default: return -1;
    }
}

// Updates the last value and the cached row together; MakeRows later copies the row without
// touching the script state.
void ReadEntry(const LuaConfig& config, LCWatcher::Entry& entry)
{
    const char* name = entry.name.c_str();
    switch (entry.kind) {
    case LCWatcher::KindString:
        // A value that no longer reads as text keeps the last one.
        config.GetString(name, entry.lastString);
        entry.line = FormatCut(LCWatcher::kMaxEntryLine, "%s :\t%s", name, entry.lastString.c_str());
        break;
    case LCWatcher::KindNumber:
        entry.lastNumber = config.GetNumber(name);
        entry.line = FormatCut(LCWatcher::kMaxEntryLine, "%s :\t%.4f", name, entry.lastNumber);
        break;
    default:
        entry.lastBoolean = config.GetBoolean(name);
        entry.line = FormatCut(LCWatcher::kMaxEntryLine, "%s : %s", name, entry.lastBoolean ? "true" : "false");
        break;
    }
}

} // namespace

// --- LCWatcher::State ---------------------------------------------------------

const LCWatcher::Filter* LCWatcher::State::FindFilter(const std::string& name) const
{
    // The result points into the vector, so adding or removing a filter can leave it dangling. Use
    // it at once and don't store it.
    for (const Filter& filter : m_filters) {
        if (filter.name == name) return &filter;
    }
    return nullptr;
}

void LCWatcher::State::AddFilter(const std::string& prefix)
{
    // Names compare exactly although variables match without case, so "hp" and "HP" are two
    // filters with the same entries. Testing this before the limit means a repeated name is
    // ignored without a trace.
    if (FindFilter(prefix) != nullptr) return;
    if (m_filters.size() >= kMaxFilters) {
        dbTracefAux("already %d filters", static_cast<int>(m_filters.size()));
        return;
    }
    Filter filter;
    filter.name = prefix;
    for (auto it = m_config->IterateBegin(); it != m_config->IterateEnd(); ++it) {
        const int kind = EntryKindOf(it.GetType());
        if (kind < 0 || !Win::StartsWithNoCase(it.GetName(), prefix)) continue;
        Entry entry;
        entry.kind = kind;
        entry.name = it.GetName();
        // Only the value is stored here. The row stays empty, so a new filter's entries draw as
        // blank rows until Refresh runs.
        switch (kind) {
        case KindString: m_config->GetString(entry.name.c_str(), entry.lastString); break;
        case KindNumber: entry.lastNumber = m_config->GetNumber(entry.name.c_str()); break;
        default: entry.lastBoolean = m_config->GetBoolean(entry.name.c_str()); break;
        }
        filter.entries.push_back(std::move(entry));
    }
    m_filters.push_back(std::move(filter));
}

// AddFilter keeps names unique, so erasing the first match is enough. An unknown name changes
// nothing.
void LCWatcher::State::RemoveFilter(const std::string& name)
{
    auto found = std::find_if(m_filters.begin(), m_filters.end(), [&](const Filter& f) { return f.name == name; });
    if (found != m_filters.end()) m_filters.erase(found);
}

void LCWatcher::State::Refresh()
{
    // One walk of the variables serves every filter: only entries whose
    // variable is still a boolean, number or string are read again.
    std::set<std::string, std::less<>> readable;
    for (auto it = m_config->IterateBegin(); it != m_config->IterateEnd(); ++it) {
        if (EntryKindOf(it.GetType()) >= 0) readable.insert(it.GetName());
    }
    for (Filter& filter : m_filters) {
        for (Entry& entry : filter.entries) {
            // Being in the set only shows that the variable has some watched type now. One that
            // has become a table is skipped and keeps its old row.
            if (readable.count(entry.name) != 0) ReadEntry(*m_config, entry);
        }
    }
}

// --- LCWatcher ----------------------------------------------------------------

LCWatcher::LCWatcher()
{
    ScriptStateWatcher::Set(this);
}

LCWatcher::~LCWatcher()
{
    // The slot is cleared only if it still holds this watcher, so another one registered since is
    // left in place.
    if (ScriptStateWatcher::Get() == this) ScriptStateWatcher::Set(nullptr);
}

void LCWatcher::Create()
{
    // A new watcher has no drawing target yet: the first one it is given
    // is told to hide the display (SetDebugRender).
    g_watcher.reset();
    // The old watcher is already gone here, so its destructor runs before the new constructor
    // registers itself.
    g_watcher = std::make_unique<LCWatcher>();
}

void LCWatcher::Destroy()
{
    g_watcher.reset();
}

LCWatcher* LCWatcher::Instance()
{
    return g_watcher.get();
}

void LCWatcher::AddState(const std::string& name, LuaConfig& config)
{
    // The first state of a name wins: its filters stay and the config passed now is ignored.
    if (FindState(name) != nullptr) return;
    // States are allocated one by one, so m_selected and pointers from FindState stay valid when
    // the vector grows.
    m_states.push_back(std::make_unique<State>(name, config));
}

void LCWatcher::RemoveState(const std::string& name)
{
    // m_selected is a raw pointer to an object owned by m_states, so it must be cleared before the
    // erase below.
    if (m_selected != nullptr && m_selected->GetName() == name) {
        m_selected = nullptr;
        SetActive(false);
    }
    auto found = std::find_if(m_states.begin(), m_states.end(),
                              [&](const std::unique_ptr<State>& state) { return state->GetName() == name; });
    if (found != m_states.end()) m_states.erase(found);
}

LCWatcher::State* LCWatcher::FindState(const std::string& name)
{
    for (const std::unique_ptr<State>& state : m_states) {
        if (state->GetName() == name) return state.get();
    }
    return nullptr;
}

void LCWatcher::SelectState(const std::string& name)
{
    // An unknown name keeps the old selection, which Update still redraws if the watcher is
    // active.
    if (State* state = FindState(name)) m_selected = state;
    Update();
}

// Switching on draws nothing by itself; rows appear with the next Update or Draw.
void LCWatcher::SetActive(bool on)
{
    ShowDisplay(on);
    m_active = on;
}

void LCWatcher::Update()
{
    if (m_selected == nullptr || !m_active) return;
    m_selected->Refresh();
    Draw();
}

std::vector<std::string> LCWatcher::MakeRows() const
{
    std::vector<std::string> rows;
    if (m_selected == nullptr) return rows;
    const LuaConfig& config = m_selected->GetConfig();
    rows.push_back(FormatCut(kMaxTitleLine, "LCWATCHER:\"%s\" Mem:%d Limit:%d", m_selected->GetName().c_str(),
                             config.GetGcCount(), config.GetGcThreshold()));
    rows.emplace_back(32, '=');
    for (const Filter& filter : m_selected->GetFilters()) {
        rows.push_back(FormatCut(kMaxTitleLine, "FILTER:\"%s\"", filter.name.c_str()));
        for (const Entry& entry : filter.entries) rows.push_back(entry.line);
        rows.emplace_back();
    }
    return rows;
}

void LCWatcher::Draw()
{
    // Without a target no rows are built, though Update has already refreshed the entries.
    if (m_debugRender == nullptr) return;
    const std::vector<std::string> rows = MakeRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        DebugRender::Text2D record;
        record.x = kLeft;
        // Counting from one leaves a row's height free at the top: row 0 lies at 0.025 and row 3
        // at 0.1.
        record.y = static_cast<float>(i + 1) * kRowHeight;
        // Going through "%s" copies a percent sign in a script's string as plain text instead of
        // reading it as a format.
        std::snprintf(record.text, sizeof(record.text), "%s", rows[i].c_str());
        record.colour = kColour;
        m_debugRender->AddText2D(record, kDisplay);
    }
}

void LCWatcher::SetDebugRender(DebugRenderProxy* proxy)
{
    if (proxy == m_debugRender) return;
    m_debugRender = proxy;
    // SetActive reaches no display while there is no target, so the remembered flag is passed on
    // here.
    ShowDisplay(m_active);
}

void LCWatcher::ShowDisplay(bool shown)
{
    if (m_debugRender != nullptr) m_debugRender->SetShown(kDisplay, shown);
}

// --- The library --------------------------------------------------------------

namespace LCWatcherLua {
namespace {

// Null stands for both no watcher and no such state, so callers need a single test.
LCWatcher::State* FindState(const char* name)
{
    LCWatcher* watcher = LCWatcher::Instance();
    return watcher != nullptr ? watcher->FindState(name) : nullptr;
}

void Activate(bool on)
{
    if (LCWatcher* watcher = LCWatcher::Instance()) watcher->SetActive(on);
}

void AddFilter(const char* stateName, const char* prefix)
{
    if (LCWatcher::State* state = FindState(stateName)) state->AddFilter(prefix);
}

void RemoveFilter(const char* stateName, const char* filterName)
{
    if (LCWatcher::State* state = FindState(stateName)) state->RemoveFilter(filterName);
}

bool SelectState(const char* stateName)
{
    // The watcher's own SelectState reports nothing for an unknown name, hence the test first. A
    // state found also proves that Instance() is not null below.
    if (FindState(stateName) == nullptr) return false;
    LCWatcher::Instance()->SelectState(stateName);
    return true;
}

bool IsActive()
{
    LCWatcher* watcher = LCWatcher::Instance();
    return watcher != nullptr && watcher->IsActive();
}

bool FilterExists(const char* stateName, const char* filterName)
{
    const LCWatcher::State* state = FindState(stateName);
    return state != nullptr && state->FindFilter(filterName) != nullptr;
}

const LuaBinding::Function kWatcherTable[] = {
    {"LCWatcher_Activate", &Activate},         {"LCWatcher_AddFilter", &AddFilter},
    {"LCWatcher_RemoveFilter", &RemoveFilter}, {"LCWatcher_SelectState", &SelectState},
    {"LCWatcher_IsActive", &IsActive},         {"LCWatcher_FilterExists", &FilterExists},
};

} // namespace
} // namespace LCWatcherLua

LuaLCWatcherLib* LuaLCWatcherLib::Create()
{
    // The old library must take its name out of LuaLibMan before the new one is added under the
    // same name.
    Destroy();
    LCWatcher::Create();
    g_watcherLib = std::make_unique<LuaLCWatcherLib>(CreateKey());
    LuaLibMan::AddLibrary(kName, g_watcherLib.get());
    return g_watcherLib.get();
}

LuaLCWatcherLib* LuaLCWatcherLib::Instance()
{
    return g_watcherLib.get();
}

void LuaLCWatcherLib::Destroy()
{
    // The library goes before the watcher its functions use. Both steps do nothing when nothing
    // exists, so Create can call this the first time.
    g_watcherLib.reset();
    LCWatcher::Destroy();
}

LuaLCWatcherLib::~LuaLCWatcherLib()
{
    // unique_ptr::reset clears the pointer before deleting, so Instance() already returns null
    // here.
    LuaLibMan::RemLibrary(kName, this);
}

bool LuaLCWatcherLib::Register(LuaConfig& config)
{
    // The bound functions hold no watcher pointer but look it up at each call, so replacing the
    // watcher needs no new binding.
    LuaBinding::BindFunctions(*this, config, LCWatcherLua::kWatcherTable);
    return true;
}

bool LuaLCWatcherLib::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}
