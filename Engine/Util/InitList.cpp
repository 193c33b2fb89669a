/*
 * Runs a list of named steps forwards to load and backwards to unload. One counter, m_loaded, is
 * both the number of loaded steps and the index of the next one: LoadNext raises it after a
 * success and Unload lowers it. A separate flag remembers a failure for GetState.
 */
#include "Engine/Util/InitList.h"

#include "Engine/Debug/Debug.h"

namespace InitList {

Manager::Manager(std::string name) : m_name(std::move(name)) {}

Manager::~Manager() = default;

void Manager::Register(std::unique_ptr<Entry> entry, const char* stepName, float weight)
{
    const char* name = stepName ? stepName : "";
    if (!entry) {
        dbTracef("INITLIST -- %s: step '%s' has no entry, ignored", m_name.c_str(), name);
        return;
    }
    // A negative weight and NaN both fail the comparison and become 0, so neither can upset the
    // sums in LoadProgress.
    m_steps.push_back({name, std::move(entry), weight > 0.0f ? weight : 0.0f});
}

bool Manager::LoadNext()
{
    // Both callers make sure first that a step is left, so the index is in range.
    Step& step = m_steps[m_loaded];
    if (!step.entry->Load()) {
        m_failed = true;
        dbTracef("INITLIST -- %s: step '%s' failed to load", m_name.c_str(), step.name.c_str());
        return false;
    }
    ++m_loaded;
    return true;
}

bool Manager::LoadAll()
{
    m_failed = false;
    while (m_loaded < m_steps.size()) {
        if (!LoadNext()) {
            // Leave nothing half-started: the caller may try another
            // configuration with a fresh LoadAll.
            Unload();
            // Unload has just cleared the flag, so it is set again for GetState.
            m_failed = true;
            return false;
        }
    }
    return true;
}

int Manager::Load()
{
    m_failed = false;
    if (m_loaded == m_steps.size()) return kLoaded;
    if (!LoadNext()) return kFailed;
    return m_loaded == m_steps.size() ? kLoaded : kMore;
}

void Manager::Unload()
{
    m_failed = false;
    while (m_loaded > 0) {
        --m_loaded;
        m_steps[m_loaded].entry->Unload();
    }
}

int Manager::GetState() const
{
    if (m_failed) return kStepFailed;
    if (m_loaded == m_steps.size()) return kComplete;
    return m_loaded == 0 ? kUnloaded : kPartial;
}

float Manager::LoadProgress() const
{
    if (m_steps.empty()) return 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        total += m_steps[i].weight;
        if (i < m_loaded) done += m_steps[i].weight;
    }
    if (total <= 0.0f) return static_cast<float>(m_loaded) / static_cast<float>(m_steps.size());
    // With weights 1, 3 and 4 and two steps loaded, this is 4 / 8 = 0.5.
    return done / total;
}

} // namespace InitList
