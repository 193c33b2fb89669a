#include "Cross/RenderAnim/SoundProxyImp.h"

#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"

void SoundProxyImp::PlaySample(SPSample* sample)
{
    auto* imp = dynamic_cast<SampleImp*>(sample);
    if (imp == nullptr || !imp->GetPatch()) {
        return;
    }
    // Through the sound manager when the program has one, so interface
    // sounds follow its pause and effects volume like every other sound.
    if (se::SoundManagerInterface* manager = se::SoundManagerInterface::Instance()) {
        manager->Play2D(imp->GetPatch(), nullptr, 0.0f);
        return;
    }
    se::Interface::ChannelPlay(imp->GetPatch(), 1.0f, 0.0f, nullptr, false);
}

bool SoundProxyImp::IsSample2D(const char* soundName)
{
    if (soundName == nullptr) {
        return false;
    }
    se::SoundPatchRef patch = se::Interface::GetSoundPatch(soundName);
    return patch && !patch->Get3D();
}

SoundProxy::SPSample* SoundProxyImp::GetSample(const char* soundName)
{
    if (soundName == nullptr) {
        return nullptr;
    }
    auto it = m_samples.find(soundName);
    if (it != m_samples.end()) {
        return it->second.get();
    }
    se::SoundPatchRef patch = se::Interface::GetSoundPatch(soundName);
    if (!patch) {
        return nullptr;
    }
    auto sample = std::make_unique<SampleImp>(soundName, std::move(patch));
    SampleImp* raw = sample.get();
    m_samples.emplace(soundName, std::move(sample));
    return raw;
}
