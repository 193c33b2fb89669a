#include "Cross/RenderAnim/EventSink.h"

#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Util/Inventory.h"
#include "math/MathPrim.h"
#include "math/NumberParse.h"
#include "math/Vector3f.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Appends up to `length` characters of `text` at `used` in the buffer,
// cutting what does not fit before the terminator.
size_t AppendCut(char* buffer, size_t size, size_t used, const char* text, size_t length)
{
    const size_t room = size - 1 - used;
    const size_t n = std::min(length, room);
    std::memcpy(buffer + used, text, n);
    return used + n;
}

double ParamNumber(const EventTrigger::Param& param)
{
    return param.text ? ParseDoubleStrict(param.text) : 0.0;
}

} // namespace

// --- ra::EventSink -----------------------------------------------------------------------

namespace ra {

EventSink::EventSink() = default;
EventSink::~EventSink() = default;

void EventSink::SetVariable(Dictionary::Key key, const char* text)
{
    const auto at = std::lower_bound(m_variables.begin(), m_variables.end(), key,
                                     [](const Variable& v, Dictionary::Key k) { return v.key.value < k.value; });
    if (at != m_variables.end() && at->key == key) {
        at->text = text ? text : "";
        return;
    }
    m_variables.insert(at, Variable{key, text ? text : ""});
}

const char* EventSink::GetVariable(Dictionary::Key key) const
{
    const auto at = std::lower_bound(m_variables.begin(), m_variables.end(), key,
                                     [](const Variable& v, Dictionary::Key k) { return v.key.value < k.value; });
    if (at == m_variables.end() || at->key != key || at->text.empty()) return nullptr;
    return at->text.c_str();
}

const char* EventSink::GetVariableByName(const char* name) const
{
    // A name the dictionary does not hold names no variable (and looking it
    // up must not add every text an event file carries).
    const Dictionary::Key key = SharedNameDictionary().FindKey(name);
    return key == Dictionary::Key::INVALID ? nullptr : GetVariable(key);
}

const char* EventSink::GetVariableBySubstring(const char* text, size_t length) const
{
    if (!text || length > kMaxVariableName) return nullptr;
    const std::string name(text, strnlen(text, length));
    return GetVariableByName(name.c_str());
}

} // namespace ra

// --- EventTrigger ------------------------------------------------------------------------

EventTrigger::~EventTrigger()
{
    Release();
}

void EventTrigger::Init(ra::EventSink* sink, Inv::Resource* event)
{
    if (event) event->AddRef();
    Release();
    m_sink = sink;
    m_event = event;

    const Param detail = ResolveParam(EventParamKey(EventParam_DetailLevel));
    m_detail = static_cast<double>(GetEventDetailLevel()) >= ParamNumber(detail);

    // "fx_weather" at all, whatever its value; else a number, so that a
    // word such as "yes" counts as 0.
    m_alwaysSpawn = ResolveParam(EventParamKey(EventParam_FxWeather)).tag != Tag_Absent;
    if (!m_alwaysSpawn)
        m_alwaysSpawn = ParamNumber(ResolveParam(EventParamKey(EventParam_SpawnOutsideCameraView))) != 0.0;

    const Param radius = ResolveParam(EventParamKey(EventParam_SpawnRadius));
    m_spawnRadius = radius.tag == Tag_Absent ? 1.0f : static_cast<float>(ParamNumber(radius));
}

void EventTrigger::Release()
{
    if (m_event) m_event->Release();
    m_event = nullptr;
}

const ra::EventData* EventTrigger::GetEvent() const
{
    return m_event ? m_event->GetDataAs<ra::EventData>() : nullptr;
}

bool EventTrigger::IsVisible(const Math::Vector3f& position) const
{
    if (m_alwaysSpawn) return true;
    const EventFileDB* database = EventFileDB::Instance();
    if (!database) return true; // no volume: the zero planes hold every point
    MathPrim::Spheref sphere;
    sphere.centre = position;
    sphere.radius = m_spawnRadius;
    return database->GetCameraVolume().IntersectsSphere5(sphere);
}

EventTrigger::Param EventTrigger::ResolveParam(Dictionary::Key key)
{
    const ra::EventData* event = GetEvent();
    const int32_t index = event ? event->FindParam(key) : -1;
    if (index < 0) return {};
    const char* stored = event->GetParamValueText(index);
    const char* open = std::strchr(stored, '%');
    if (!open) return {stored, Tag_Stored};

    const char* nameStart = open + 1;
    const char* close = std::strchr(nameStart, '%');
    const size_t nameLength = close ? static_cast<size_t>(close - nameStart) : std::strlen(nameStart);
    const char* value = m_sink ? m_sink->GetVariableBySubstring(nameStart, nameLength) : nullptr;
    if (!value) value = "";

    // Before the first '%', the value, after the second: each cut to what
    // the buffer still holds, so no text from a file can overrun it.
    size_t used = AppendCut(m_substitution, kSubstitutionSize, 0, stored, static_cast<size_t>(open - stored));
    used = AppendCut(m_substitution, kSubstitutionSize, used, value, std::strlen(value));
    if (close) used = AppendCut(m_substitution, kSubstitutionSize, used, close + 1, std::strlen(close + 1));
    m_substitution[used] = '\0';
    return {m_substitution, Tag_Substituted};
}

// --- CallbackList ------------------------------------------------------------------------

void CallbackList::Add(const Function& function)
{
    if (function) m_functions.push_back(function);
}

void CallbackList::Remove(int32_t code)
{
    size_t i = 0;
    while (i < m_functions.size()) {
        if (!m_functions[i] || m_functions[i](code)) {
            ++i;
            continue;
        }
        // The last takes the place of the one that left and is called next.
        if (i + 1 != m_functions.size()) m_functions[i] = std::move(m_functions.back());
        m_functions.pop_back();
    }
}

// --- Settings ----------------------------------------------------------------------------

void SetEventDetailLevel(float level)
{
    if (EventFileDB* database = EventFileDB::Instance()) database->SetDetailLevel(level);
}

float GetEventDetailLevel()
{
    const EventFileDB* database = EventFileDB::Instance();
    return database ? database->GetDetailLevel() : EventFileDB::kDefaultDetailLevel;
}

void SetEventCameraVolume(const Frustum& volume)
{
    if (EventFileDB* database = EventFileDB::Instance()) database->SetCameraVolume(volume);
}
