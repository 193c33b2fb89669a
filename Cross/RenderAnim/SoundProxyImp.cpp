#include "Cross/RenderAnim/SoundProxyImp.h"

#include "Cross/RenderAnim/ProxyResources.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"

namespace {

// The warning channel of the widget proxies: the letters U and I.
constexpr uint32_t kUISoundWarnings = 0x5549;

// Through the sound manager when the program has one, so interface sounds
// follow its patches like every other sound.
se::SoundPatchRef SoundPatchNamed(const char* name)
{
    if (se::SoundManagerInterface* manager = se::SoundManagerInterface::Instance()) {
        return manager->GetSoundPatch(name);
    }
    return se::Interface::GetSoundPatch(name);
}

} // namespace

SoundProxyImp::~SoundProxyImp() = default;

void SoundProxyImp::PlaySample(Inv::Resource* sample)
{
    if (sample == nullptr || sample->GetType() != &ProxySampleTypeInfo::Instance()) return;
    auto* imp = sample->GetDataAs<SampleImp>();
    if (imp == nullptr || !imp->GetPatch()) return;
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
    if (soundName == nullptr) return false;
    se::SoundPatchRef patch = SoundPatchNamed(soundName);
    return patch && !patch->Get3D();
}

Inv::Resource* SoundProxyImp::GetSample(const char* soundName)
{
    if (soundName == nullptr) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const ProxySampleTypeInfo& type = ProxySampleTypeInfo::Instance();
    if (Inv::Resource* held = warehouse.FindNamedResource(soundName, type)) return held;
    se::SoundPatchRef patch = SoundPatchNamed(soundName);
    if (!patch) {
        dbWarningf(kUISoundWarnings, "Unable to load sample %s!", soundName);
        return nullptr;
    }
    auto sample = std::make_unique<SampleImp>(std::move(patch));
    sample->SetName(soundName);
    return warehouse.AddResource(std::move(sample), type);
}
