// A 1,000-advertisement find reply ([result, advertisements, ratings], each
// advertisement the service's 18-element record with an 8-slot slot text
// and two members) read the client's way: the reply reader, each record
// turned into the client's advertisement with its slots rebuilt from the
// slot text, and the lot stored in an advertisement cache entry as the find
// job stores a reply. Beside it RapidJSON parsing
// the same text into a std::vector of plain structs. vs_plain = reference
// time / our time (0.5: we take twice as long). Before timing, both must
// agree on the match IDs in order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/PairedBench.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

#include <rapidjson/document.h>

namespace {

// Two readers work on one reply string, built once outside the timed runs. Each takes an optional
// vector for the match IDs and returns whether it ended with exactly kListedAdvertisements
// records. The benchmark first calls both with a vector and compares the two orders, then times
// them with null so that collecting IDs costs neither side anything.
constexpr uint32_t kListedAdvertisements = 1000;
constexpr uint32_t kSlotsPerMatch = 8;

// Returns an empty string if the slot text can't be made, which the benchmark checks before either
// reader runs. Every value derives from the index, so each run reads the same bytes.
std::string MakeAdvertisementFindReply()
{
    std::string text = "[0,[";
    for (uint32_t i = 0; i < kListedAdvertisements; ++i) {
        // Match IDs start above the 32-bit range, so both readers must carry them as 64-bit. For i
        // = 2 the match is 7000000022 and the host 9000026.
        const int64_t matchId = 7'000'000'000 + int64_t(i) * 11;
        const int64_t host = 9'000'000 + int64_t(i) * 13;
        NetworkArray<Corvex::SlotInfo> slots;
        for (uint32_t s = 0; s < kSlotsPerMatch; ++s) {
            Corvex::SlotInfo slot;
            // The first two slots hold the host and the profile after it, the same two IDs the
            // member list below names; the other six get -1.
            slot.occupant.profileId = s < 2 ? host + s : -1;
            slot.state = s < 6 ? 0 : 1;
            slot.team = int32_t(s % 2);
            slots.PushBack(slot);
        }
        Corvex::NarrowString slotText;
        if (!Corvex::SlotManager::GetStringFromSlots(slots, slotText)) return std::string();
        const std::string number = std::to_string(i);
        // JSON allows no trailing comma, so the separator goes before every record but the first.
        if (i != 0) text += ",";
        // The slot text goes between the quotes unescaped, so it must hold nothing JSON would need
        // escaped. The two flags vary with the index: record 30 has 0 for the first (a multiple of
        // 10) and 1 for the second (a multiple of 3).
        text += "[" + std::to_string(matchId) + ",0,-1," + std::to_string(host) + ",\"\",0,\"Match " + number + "\"," +
                (i % 10 == 0 ? "0" : "1") + ",\"(4) Highland Pass\",\"speed=2;res=high\"," + (i % 3 == 0 ? "1" : "0") +
                ",8,2,\"" + slotText.c_str() + "\",0,0,0,[[1," + std::to_string(host) + ",3,55,0,0],[1," +
                std::to_string(host + 1) + ",4,56,0,0]]]";
    }
    text += "],[[1,2,3,4]]]";
    return text;
}

// The client's path: reply reader, conversion, cache entry.
bool ReadAdvertisementsOurs(const Corvex::WorldwideAdvertisementService& service, const std::string& text,
                            std::vector<int64_t>* order)
{
    Corvex::FindAdvertisementsReply reply;
    Corvex::JsonStream::ReadStream stream(text.data(), uint32_t(text.size()), true);
    if (!reply.ReadJson(stream)) return false;
    NetworkArray<Corvex::MatchAdvertisementInfo> converted;
    converted.Reserve(reply.advertisements.Count());
    for (const Corvex::WWAdvertisement& record : reply.advertisements) {
        Corvex::MatchAdvertisementInfo* advertisement = converted.EmplaceBack();
        if (advertisement == nullptr) return false;
        advertisement->Reset();
        service.AdvertisementFromWW(*advertisement, record);
    }
    Corvex::AdvertisementCache::Entry entry(0);
    entry.StoreReply(converted);
    // StoreReply is given only the converted advertisements, so the ratings and the count are
    // copied from the reply here.
    entry.ratings = reply.ratings;
    entry.replyCount = reply.advertisements.Count();
    benchmark::DoNotOptimize(entry.advertisements.begin());
    if (order != nullptr) {
        for (const Corvex::MatchAdvertisementInfo& advertisement : entry.advertisements) {
            order->push_back(advertisement.matchId);
        }
    }
    // Counts what the entry holds, not what the reply held, so a record lost while storing also
    // fails the check.
    return entry.advertisements.Count() == kListedAdvertisements;
}

// Filled by a braced list in ReadAdvertisementsPlain, so the field order must stay that of the
// JSON elements: [1,9000026,3,55,0,0] puts 9000026 in profileId and 55 in statGroupId.
struct PlainAdMember {
    int64_t firstId = 0;
    int64_t profileId = 0;
    int32_t value = 0;
    int64_t statGroupId = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

struct PlainAdvertisement {
    int64_t id = 0;
    int64_t platformLobbyId = 0;
    int64_t thirdId = 0;
    int64_t host = 0;
    std::string text;
    int32_t state = 0;
    std::string name;
    bool listed = false;
    std::string mapName;
    std::string options;
    bool passworded = false;
    int32_t maxPlayers = 0;
    int32_t count = 0;
    std::string slotText;
    bool flag1 = false;
    int32_t value = 0;
    bool flag2 = false;
    std::vector<PlainAdMember> members;
};

// Copies by length, so the result doesn't depend on the document's lifetime; a value that isn't a
// string gives an empty one.
std::string AdJsonText(const rapidjson::Value& value)
{
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : std::string();
}

bool ReadAdvertisementsPlain(const std::string& text, std::vector<int64_t>* order)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsArray() || document.Size() < 3) return false;
    std::vector<PlainAdvertisement> advertisements;
    // Only the outer array is checked above. The records' element counts and types are taken as
    // MakeAdvertisementFindReply writes them.
    for (const rapidjson::Value& a : document[1].GetArray()) {
        PlainAdvertisement ad;
        ad.id = a[0].GetInt64();
        ad.platformLobbyId = a[1].GetInt64();
        ad.thirdId = a[2].GetInt64();
        ad.host = a[3].GetInt64();
        ad.text = AdJsonText(a[4]);
        ad.state = a[5].GetInt();
        ad.name = AdJsonText(a[6]);
        // The reply writes flags as the numbers 0 and 1, not as JSON booleans, hence the integer
        // read and comparison.
        ad.listed = a[7].GetInt() != 0;
        ad.mapName = AdJsonText(a[8]);
        ad.options = AdJsonText(a[9]);
        ad.passworded = a[10].GetInt() != 0;
        ad.maxPlayers = a[11].GetInt();
        ad.count = a[12].GetInt();
        ad.slotText = AdJsonText(a[13]);
        ad.flag1 = a[14].GetInt() != 0;
        ad.value = a[15].GetInt();
        ad.flag2 = a[16].GetInt() != 0;
        for (const rapidjson::Value& m : a[17].GetArray()) {
            ad.members.push_back(
                {m[0].GetInt64(), m[1].GetInt64(), m[2].GetInt(), m[3].GetInt64(), m[4].GetInt(), m[5].GetInt()});
        }
        advertisements.push_back(std::move(ad));
    }
    benchmark::DoNotOptimize(advertisements.data());
    if (order != nullptr) {
        for (const PlainAdvertisement& ad : advertisements) order->push_back(ad.id);
    }
    return advertisements.size() == kListedAdvertisements;
}

void BM_AdvertisementListIntoCache_vs_plain(benchmark::State& state)
{
    const std::string text = MakeAdvertisementFindReply();
    // Declared before the service that is built on it, so it is destroyed after it.
    Corvex::AsyncJobDriver driver;
    const Corvex::WorldwideAdvertisementService service(driver);
    std::vector<int64_t> ours;
    std::vector<int64_t> plain;
    // The order of the tests matters: an empty text stops here before it reaches a reader. The
    // vectors compare length and sequence, but only of match IDs; other fields aren't compared.
    if (text.empty() || !ReadAdvertisementsOurs(service, text, &ours) || !ReadAdvertisementsPlain(text, &plain) ||
        ours != plain) {
        state.SkipWithError("the two readers disagree on the reply");
        return;
    }
    benchpair::RunPaired(
        state, "vs_plain", int64_t(text.size()),
        [&] { benchmark::DoNotOptimize(ReadAdvertisementsOurs(service, text, nullptr)); },
        [&] { benchmark::DoNotOptimize(ReadAdvertisementsPlain(text, nullptr)); });
}
// Manual time takes the duration the benchmark itself reports; the library's own clock would cover
// both readers of each iteration.
BENCHMARK(BM_AdvertisementListIntoCache_vs_plain)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
