// The "MatchHostedMessage" body as the long poll brings it: the server's
// record of a hosted match, handed to the advertisement service. Whatever
// the body holds, the service must read it without reading past its end,
// and the slots it rebuilds from the record's slot text must be the ones
// the text's UTF-8 form gives (the service narrows plain ASCII itself).
//
// Input: the body, any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000) return 0;
    Corvex::AsyncJobDriver driver;
    Corvex::WorldwideAdvertisementService service(driver);
    const Corvex::NarrowString body(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    Corvex::WWAdvertisement record;
    Corvex::JsonStream::ReadStream stream(body.c_str(), body.Length(), true);
    const bool read = record.ReadJson(stream);
    if (service.OnNotification("MatchHostedMessage", 7, body) != read) std::abort();
    if (!read) return 0;

    Corvex::MatchAdvertisementInfo converted;
    converted.Reset();
    service.AdvertisementFromWW(converted, record);
    NetworkArray<Corvex::SlotInfo> expected;
    Corvex::NarrowString utf8;
    if (!record.slotText.IsEmpty() && record.slotText.ToUtf8(utf8)) {
        Corvex::SlotManager::GetSlotsFromString(expected, utf8);
    }
    if (converted.slots.Count() != expected.Count()) std::abort();
    for (uint32_t i = 0; i < expected.Count(); ++i) {
        if (converted.slots[i].occupant.profileId != expected[i].occupant.profileId ||
            converted.slots[i].state != expected[i].state) {
            std::abort();
        }
    }
    return 0;
}
