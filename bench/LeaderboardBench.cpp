// A 1,000-row leaderboard reply ([result, stat groups, profiles, stats],
// one single-member group and one profile per row) read by the leaderboard
// query's reader and ranked by the service's sort (field order 1: ranking,
// lowest first, ties by stat group), beside RapidJSON parsing the same
// text into std::vectors of plain structs and std::sort on the same key.
// Each iteration runs both once (alternating which goes first), reports
// ours as the time and vs_plain = reference time / our time (0.5: we take
// twice as long). Before timing, both must agree on the ranked order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/PairedBench.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"

#include <rapidjson/document.h>

namespace {

constexpr uint32_t kLeaderboardRows = 1000;

std::string MakeLeaderboardReply()
{
    Corvex::LeaderboardGetLeaderboardEvent::Info info;
    info.result = 0;
    for (uint32_t i = 0; i < kLeaderboardRows; ++i) {
        const int64_t group = 5'000'000 + int64_t(i) * 7;
        const int64_t profileId = 9'000'000 + int64_t(i) * 13;
        const std::string number = std::to_string(i);
        Corvex::StatGroup* stat = info.groups.EmplaceBack();
        stat->identifier = group;
        stat->narrowText = Corvex::NarrowString(("group" + number).c_str());
        stat->type = 0;
        stat->list.PushBack(profileId);
        Corvex::ProfileInfo* profile = info.profiles.EmplaceBack();
        profile->version = int64_t(i) + 1;
        profile->profileId = profileId;
        std::u16string alias(u"Commander ");
        alias.append(number.begin(), number.end());
        profile->alias = Corvex::WideString(alias.c_str());
        profile->narrowText = Corvex::NarrowString("steam");
        profile->value64 = group;
        profile->value32 = int32_t(i % 40);
        profile->status = 1;
        Corvex::MatchStats* row = info.stats.EmplaceBack();
        row->firstValue = group;
        for (uint32_t v = 0; v < Corvex::MatchStats::kValueCount; ++v) row->values[v] = int32_t((i * 31 + v) % 500);
        row->values[6] = int32_t((i * 7919) % 700); // rankings with ties
        row->name = Corvex::NarrowString(("row" + number).c_str());
    }
    Corvex::JsonStream::WriteStream stream;
    if (!info.WriteJson(true, stream)) return std::string();
    return std::string(stream.GetData(), stream.GetSize());
}

// The service's path: the query's reply reader, then its ranking.
bool ReadOurs(const std::string& text, std::vector<int64_t>* order)
{
    Corvex::LeaderboardGetLeaderboardEvent::Info info;
    Corvex::JsonStream::ReadStream stream(text.data(), uint32_t(text.size()), true);
    if (!info.ReadJson(stream)) return false;
    Corvex::SortLeaderboardStats(info.stats, 1);
    benchmark::DoNotOptimize(info.stats.begin());
    if (order != nullptr) {
        for (const Corvex::MatchStats& row : info.stats) order->push_back(row.firstValue);
    }
    return info.stats.Count() == kLeaderboardRows;
}

struct PlainGroup {
    int64_t id = 0;
    std::string wideText;
    std::string narrowText;
    int32_t type = 0;
    std::vector<int64_t> members;
};

struct PlainProfile {
    int64_t version = 0;
    int64_t id = 0;
    std::string alias;
    std::string narrowText;
    std::string wideText;
    std::string secondWideText;
    int64_t value64 = 0;
    int32_t value32 = 0;
    int32_t status = 0;
};

struct PlainStats {
    int64_t group = 0;
    int32_t values[9] = {};
    std::string name;
};

std::string Text(const rapidjson::Value& value)
{
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : std::string();
}

// The reference: a parse into a document, the fields copied out into
// plain structs, std::sort on the same key.
bool ReadPlain(const std::string& text, std::vector<int64_t>* order)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsArray() || document.Size() < 4) return false;
    std::vector<PlainGroup> groups;
    for (const rapidjson::Value& g : document[1].GetArray()) {
        PlainGroup group;
        group.id = g[0].GetInt64();
        group.wideText = Text(g[1]);
        group.narrowText = Text(g[2]);
        group.type = g[3].GetInt();
        for (const rapidjson::Value& member : g[4].GetArray()) group.members.push_back(member.GetInt64());
        groups.push_back(std::move(group));
    }
    std::vector<PlainProfile> profiles;
    for (const rapidjson::Value& p : document[2].GetArray()) {
        PlainProfile profile;
        profile.version = p[0].GetInt64();
        profile.id = p[1].GetInt64();
        profile.alias = Text(p[2]);
        profile.narrowText = Text(p[3]);
        profile.wideText = Text(p[4]);
        profile.secondWideText = Text(p[5]);
        profile.value64 = p[6].GetInt64();
        profile.value32 = p[7].GetInt();
        profile.status = p[8].GetInt();
        profiles.push_back(std::move(profile));
    }
    std::vector<PlainStats> stats;
    for (const rapidjson::Value& s : document[3].GetArray()) {
        PlainStats row;
        row.group = s[0].GetInt64();
        for (uint32_t v = 0; v < 9; ++v) row.values[v] = s[v + 1].GetInt();
        row.name = Text(s[10]);
        stats.push_back(std::move(row));
    }
    std::sort(stats.begin(), stats.end(), [](const PlainStats& a, const PlainStats& b) {
        if (a.values[6] != b.values[6]) return a.values[6] < b.values[6];
        return a.group < b.group;
    });
    benchmark::DoNotOptimize(groups.data());
    benchmark::DoNotOptimize(profiles.data());
    benchmark::DoNotOptimize(stats.data());
    if (order != nullptr) {
        for (const PlainStats& row : stats) order->push_back(row.group);
    }
    return stats.size() == kLeaderboardRows && profiles.size() == kLeaderboardRows;
}

void BM_LeaderboardReadAndSort_vs_plain(benchmark::State& state)
{
    const std::string text = MakeLeaderboardReply();
    std::vector<int64_t> ours;
    std::vector<int64_t> plain;
    if (text.empty() || !ReadOurs(text, &ours) || !ReadPlain(text, &plain) || ours != plain) {
        state.SkipWithError("the two readers disagree on the reply");
        return;
    }
    benchpair::RunPaired(
        state, "vs_plain", int64_t(text.size()), [&] { benchmark::DoNotOptimize(ReadOurs(text, nullptr)); },
        [&] { benchmark::DoNotOptimize(ReadPlain(text, nullptr)); });
}
BENCHMARK(BM_LeaderboardReadAndSort_vs_plain)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
