#pragma once
// The widget library's sound proxy: interface sounds by name, played as 2D
// sounds through the sound library. Created by the application object,
// handed to the widget library by the step "UI".
#include <map>
#include <memory>
#include <string>

#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/RenderProxy.h"

class SoundProxyImp final : public SoundProxy {
public:
    // A sample: the sound patch of one name.
    class SampleImp final : public SoundProxy::SPSample {
    public:
        SampleImp(std::string name, se::SoundPatchRef patch) : m_name(std::move(name)), m_patch(std::move(patch)) {}
        void SetName(const char* name) override { m_name = name ? name : ""; }
        const std::string& GetName() const { return m_name; }
        const se::SoundPatchRef& GetPatch() const { return m_patch; }

    private:
        std::string m_name;
        se::SoundPatchRef m_patch;
    };

    SoundProxyImp() = default;
    SoundProxyImp(const SoundProxyImp&) = delete;
    SoundProxyImp& operator=(const SoundProxyImp&) = delete;

    // Plays the sample once as a 2D sound; the channel is not kept.
    void PlaySample(SPSample* sample) override;
    // True when the sound exists and is not positional.
    bool IsSample2D(const char* soundName) override;
    // The sample of that name (made on first use and kept), or null when
    // the sound does not exist.
    SPSample* GetSample(const char* soundName) override;

private:
    std::map<std::string, std::unique_ptr<SampleImp>> m_samples;
};
