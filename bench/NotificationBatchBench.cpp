// The notification channel on one long-poll batch of 1,000 notifications
// of the common kinds (extension messages, presences, whispers, item
// instances, game results): the batch split into its envelopes, each read
// into its message and dispatched to handlers that count, beside RapidJSON
// parsing the same text into its document (no field copied out: the floor
// of a plain parse). vs_plain_parse = parse time / our time; the goal is
// at least 0.5 (within twice a plain parse).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/PairedBench.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

#include <rapidjson/document.h>

namespace {

constexpr int kNotifications = 1000;

std::string MakeBatch()
{
    const std::string profile = "[3,4242424242,\"Ironhold\",\"\",\"\",\"\",-1,0]";
    std::string text = "[[";
    for (int i = 0; i < kNotifications; ++i) {
        if (i > 0) text += ",";
        const std::string head = "[" + std::to_string(i + 1) + ",";
        switch (i % 5) {
        case 0:
            text += head + "\"ExtensionMessage\",42,[" + std::to_string(i) + ",\"tick " + std::to_string(i) + "\"]]";
            break;
        case 1: text += head + "\"PresenceMessage\",42,[" + profile + ",1,\"In a match on Ashfall\"]]"; break;
        case 2: text += head + "\"PersonalChatMessage\",42,[" + profile + ",\"\",\"ready when you are\"]]"; break;
        case 3:
            text += head + "\"ItemInstanceMessage\",42,[[" + std::to_string(9000000000LL + i) +
                    ",2,7,42,5,1,\"x\",6,3,-1,0,1,0,8]]]";
            break;
        default:
            text += head + "\"GameResultNotificationMessage\",42,[[[42,1,3,2,2,1,[9,8]],[43,1,4,1,2,1,[7]]],"
                           "[[42,[[4,\"won\"]]]],[[1,-1,-1,-1,-1,-1,-1,-1,-1,0,\"ranked\"]],[],77,\"\"]]";
            break;
        }
    }
    return text + "]]";
}

class CountingHandlers final : public Corvex::NotificationHandlers {
public:
    void Unhandled(const char*, const std::string&) override { ++calls; }
    void PostEvent(const Corvex::Event&) override { ++calls; }
    void OnItemInstance(const Corvex::ItemInstance&) override { ++calls; }
    void OnPersonalChatMessage(const Corvex::ChatMessage&) override { ++calls; }
    void OnPresenceMessage(int64_t, int64_t, const Corvex::PresenceInfo&) override { ++calls; }
    void OnStatsUpdate(const Corvex::LeaderboardWinLossEvent&) override { ++calls; }
    uint64_t calls = 0;
};

void BM_NotificationBatch_vs_plain_parse(benchmark::State& state)
{
    const std::string batch = MakeBatch();
    const Corvex::NarrowString text(batch.c_str());
    CountingHandlers handlers;
    Corvex::WorldwideNotifier notifier;
    notifier.SetHandlers(&handlers);
    // Both sides must take the whole batch before anything is timed.
    if (!notifier.ProcessLongPoll(text, kNotifications) || handlers.calls != kNotifications ||
        notifier.GetSkippedCount() != 0) {
        state.SkipWithError("the batch did not dispatch whole");
        return;
    }
    rapidjson::Document check;
    if (check.Parse(batch.c_str()).HasParseError() || check[0].Size() != kNotifications) {
        state.SkipWithError("the reference did not parse the batch");
        return;
    }
    benchpair::RunPaired(
        state, "vs_plain_parse", static_cast<int64_t>(batch.size()),
        [&] { benchmark::DoNotOptimize(notifier.ProcessLongPoll(text, kNotifications)); },
        [&] {
            rapidjson::Document document;
            document.Parse(batch.c_str());
            benchmark::DoNotOptimize(document.IsArray());
        });
}
BENCHMARK(BM_NotificationBatch_vs_plain_parse)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
