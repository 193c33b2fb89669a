// The sample rules' campaign state as a campaign save hands it over (the
// "ZCMP" chunk inside the save's folder, either version): whatever the
// reader takes in must survive its own writer and reader unchanged, and a
// refused state must leave the campaign held as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Mods/Zubr/ZubrCampaign.h"

namespace {

bool ReadCampaignState(Zubr::Campaign& campaign, const uint8_t* data, size_t size)
{
    try {
        RamStream stream(data, size);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        campaign.LoadCampaignState(reader);
        return true;
    } catch (const ByteStream::Exception&) {
        return false;
    } catch (const Chunky::Exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Zubr::Campaign campaign;
    if (!campaign.StartCampaign(0, 1)) std::abort();
    const Zubr::Campaign::State held = campaign.GetState();
    if (!ReadCampaignState(campaign, data, size)) {
        if (!(campaign.GetState() == held)) std::abort();
        return 0;
    }
    (void)campaign.PostLoad();
    RamStream saved;
    {
        ByteStreamAdapter adapter(saved);
        Chunky writer(adapter);
        campaign.SaveCampaignState(writer);
    }
    Zubr::Campaign again;
    if (!ReadCampaignState(again, saved.GetData(), static_cast<size_t>(saved.GetLength()))) std::abort();
    if (!(again.GetState() == campaign.GetState())) std::abort();
    return 0;
}
