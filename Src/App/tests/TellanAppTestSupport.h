#pragma once
// Doubles shared by the application tests: a front end that records what
// the application asks of it, and list steps that record their loads and
// unloads.
#include "Engine/Util/InitList.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/FrontEnd/FrontEnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FrontEndLog {
    std::vector<int32_t> begins; // start modes
    std::vector<const void*> beginData;
    std::vector<int32_t> ends; // reasons
    int updates = 0;
    int quitPopups = 0;
    std::string playbackName;   // the name handed with mode 5
    std::string loadedFileName; // the scenario handed with mode 3
};

class RecordingFrontEnd final : public FrontEnd {
public:
    explicit RecordingFrontEnd(FrontEndLog& log) : m_log(log) {}
    bool Begin(int32_t startMode, const void* data) override
    {
        m_log.begins.push_back(startMode);
        m_log.beginData.push_back(data);
        if (startMode == FESM_Playback && data) m_log.playbackName = static_cast<const char*>(data);
        if (startMode == FESM_LoadGame && data)
            m_log.loadedFileName = static_cast<const ScenarioInfo*>(data)->GetFileName();
        return beginResult;
    }
    void End(int32_t reason) override { m_log.ends.push_back(reason); }
    void ShowQuitPopup() override { ++m_log.quitPopups; }
    void Update(bool, float) override
    {
        ++m_log.updates;
        if (onUpdate) onUpdate();
    }

    bool beginResult = true;
    std::function<void()> onUpdate;

private:
    FrontEndLog& m_log;
};

// A step that records "load <name>" / "unload <name>" and loads as told.
class RecordingStep final : public InitList::Entry {
public:
    RecordingStep(std::vector<std::string>& log, std::string name, bool loads = true)
        : m_log(log), m_name(std::move(name)), m_loads(loads)
    {}
    bool Load() override
    {
        m_log.push_back("load " + m_name);
        if (onLoad) onLoad();
        return m_loads;
    }
    void Unload() override { m_log.push_back("unload " + m_name); }

    std::function<void()> onLoad;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_loads;
};
