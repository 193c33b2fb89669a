#pragma once
// The widget library's sound proxy: interface sounds by name, played as 2D
// sounds. Samples are proxy resources in the warehouse (type "Proxy: Sound
// Sample", ProxyResources.h), each holding the sound patch of its name.
// Created by the application object, handed to the widget library by the
// step "UI". Main thread only.
#include <string>

#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/RenderProxy.h"

class SoundProxyImp final : public SoundProxy {
public:
    // A sample: the sound patch of one name, held by reference.
    class SampleImp final : public SoundProxy::SPSample {
    public:
        explicit SampleImp(se::SoundPatchRef patch) : m_patch(std::move(patch)) {}
        const se::SoundPatchRef& GetPatch() const { return m_patch; }

    private:
        se::SoundPatchRef m_patch;
    };

    SoundProxyImp() = default;
    ~SoundProxyImp() override;
    SoundProxyImp(const SoundProxyImp&) = delete;
    SoundProxyImp& operator=(const SoundProxyImp&) = delete;

    // Plays the sample once as a 2D sound through the game's sound manager
    // (straight through the sound library when there is none); the channel
    // is not kept. Null, or a handle that holds no sample, plays nothing.
    void PlaySample(Inv::Resource* sample) override;
    // True when the sound exists and is not positional.
    bool IsSample2D(const char* soundName) override;
    // The "Proxy: Sound Sample" resource of that name, made on first use;
    // null after the warning "Unable to load sample <name>!" when there is
    // no such sound.
    Inv::Resource* GetSample(const char* soundName) override;
};
