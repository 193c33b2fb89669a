// The online client's positional JSON streams on about 1 MiB of records,
// each beside RapidJSON over the same text in the same run:
//   read:  ReadStream reading every record into its fields, beside
//          RapidJSON parsing the text into its document (no field copied
//          out: the floor of a tree-building parser);
//   write: WriteStream writing every record, beside RapidJSON's Writer
//          producing the same text into its string buffer.
// Each iteration runs ours and the reference once (alternating which goes
// first), reports ours as the time and vs_rapidjson = reference time / our
// time, so 1.0 is as fast as RapidJSON and 0.5 half its speed. Before
// timing, both sides must agree on the text and the record count.
//
// A record: [int32, string, float, [int64, int64, int64], uint8], with
// strings that now and then need escapes.
//
// The same comparison on real records: a list of profiles (the list most
// replies carry) of about 1 MiB of JSON, read and written by the profile
// array members of the streams in JSON and in the binary form, each beside
// RapidJSON parsing or writing the JSON text of the same profiles.
#include "corvex/internal/core/JsonStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PairedBench.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/OnlineRecords.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

constexpr uint32_t kJsonBenchBytes = 1024 * 1024;

struct JsonBenchRecord {
    int32_t id = 0;
    std::string name;
    float rating = 0.0f;
    int64_t stats[3] = {0, 0, 0};
    uint8_t flags = 0;
};

std::vector<JsonBenchRecord> MakeJsonBenchRecords()
{
    const char* names[] = {"Ironhold", "Ash \"the\" Grey", "Tide\tRunner", "Caf\xC3\xA9 Noir", "back\\slash"};
    std::vector<JsonBenchRecord> records;
    size_t approx = 2;
    for (uint32_t i = 0; approx < kJsonBenchBytes; ++i) {
        JsonBenchRecord r;
        r.id = int32_t(i * 7919 % 1000003) - 500000;
        r.name = std::string(names[i % 5]) + std::to_string(i);
        r.rating = float(i % 4000) / 4.0f;
        r.stats[0] = int64_t(i) * 1000003;
        r.stats[1] = -int64_t(i % 97);
        r.stats[2] = int64_t(i) << 20;
        r.flags = uint8_t(i);
        records.push_back(r);
        approx += 60 + r.name.size();
    }
    return records;
}

bool WriteOurs(const std::vector<JsonBenchRecord>& records, Corvex::JsonStream::WriteStream& stream)
{
    bool outer = true;
    if (!stream.BeginArray(outer)) return false;
    NetworkArray<int64_t> stats;
    for (const JsonBenchRecord& r : records) {
        bool nested = true;
        stats.Clear();
        for (int64_t s : r.stats) stats.PushBack(s);
        if (!stream.BeginArray(nested) || !stream.WriteInt32(r.id) ||
            !stream.WriteString(r.name.data(), uint32_t(r.name.size())) || !stream.WriteFloat(r.rating) ||
            !stream.WriteInt64Array(stats) || !stream.WriteUInt8(r.flags) || !stream.EndArray(nested)) {
            return false;
        }
    }
    return stream.EndArray(outer);
}

void WriteTheirs(const std::vector<JsonBenchRecord>& records, rapidjson::StringBuffer& buffer)
{
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    char number[64];
    for (const JsonBenchRecord& r : records) {
        writer.StartArray();
        writer.Int(r.id);
        writer.String(r.name.data(), rapidjson::SizeType(r.name.size()));
        // The same six-decimal text ours writes.
        const int n = std::snprintf(number, sizeof number, "%f", double(r.rating));
        writer.RawValue(number, size_t(n), rapidjson::kNumberType);
        writer.StartArray();
        for (int64_t s : r.stats) writer.Int64(s);
        writer.EndArray();
        writer.Uint(r.flags);
        writer.EndArray();
    }
    writer.EndArray();
}

// Reads every record; the count, or -1 on a failure.
int64_t ReadOurs(const std::string& text)
{
    Corvex::JsonStream::ReadStream stream(text.data(), uint32_t(text.size()), true);
    Corvex::JsonStream::ReadStream::Scope outer;
    if (!stream.BeginScope(outer)) return -1;
    int64_t count = 0;
    Corvex::NarrowString name;
    NetworkArray<int64_t> stats;
    while (stream.PeekChar() == '[') {
        Corvex::JsonStream::ReadStream::Scope scope;
        int32_t id = 0;
        float rating = 0;
        uint8_t flags = 0;
        if (!stream.BeginScope(scope) || !stream.ReadInt32(id) || !stream.ReadString(name) ||
            !stream.ReadFloat(rating) || !stream.ReadInt64Array(stats) || !stream.ReadUInt8(flags) ||
            !stream.EndScope(scope)) {
            return -1;
        }
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(rating);
        benchmark::DoNotOptimize(flags);
        ++count;
    }
    stream.EndScope(outer);
    return count;
}

int64_t ReadTheirs(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsArray()) return -1;
    return int64_t(document.Size());
}

void BM_JsonRead_vs_rapidjson(benchmark::State& state)
{
    const std::vector<JsonBenchRecord> records = MakeJsonBenchRecords();
    Corvex::JsonStream::WriteStream writer;
    if (!WriteOurs(records, writer)) {
        state.SkipWithError("writing the records failed");
        return;
    }
    const std::string text(writer.GetData(), writer.GetSize());
    if (ReadOurs(text) != int64_t(records.size()) || ReadTheirs(text) != int64_t(records.size())) {
        state.SkipWithError("the readers disagree on the record count");
        return;
    }
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(text.size()), [&] { benchmark::DoNotOptimize(ReadOurs(text)); },
        [&] { benchmark::DoNotOptimize(ReadTheirs(text)); });
}
BENCHMARK(BM_JsonRead_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_JsonWrite_vs_rapidjson(benchmark::State& state)
{
    const std::vector<JsonBenchRecord> records = MakeJsonBenchRecords();
    size_t textBytes = 0;
    {
        Corvex::JsonStream::WriteStream ours;
        rapidjson::StringBuffer theirs;
        WriteTheirs(records, theirs);
        if (!WriteOurs(records, ours) ||
            std::string(ours.GetData(), ours.GetSize()) != std::string(theirs.GetString(), theirs.GetSize())) {
            state.SkipWithError("the writers disagree on the text");
            return;
        }
        textBytes = ours.GetSize();
    }
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(textBytes),
        [&] {
            Corvex::JsonStream::WriteStream ours;
            benchmark::DoNotOptimize(WriteOurs(records, ours));
            benchmark::DoNotOptimize(ours.GetData());
        },
        [&] {
            rapidjson::StringBuffer theirs;
            WriteTheirs(records, theirs);
            benchmark::DoNotOptimize(theirs.GetString());
        });
}
BENCHMARK(BM_JsonWrite_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- real records: a list of profiles

struct BenchProfiles {
    NetworkArray<Corvex::ProfileInfo> profiles;
    // The UTF-8 texts of each profile's alias and wide texts, for RapidJSON.
    std::vector<std::string> aliases;
    std::vector<std::string> wideTexts;
};

BenchProfiles MakeBenchProfiles()
{
    const char16_t* wideNames[] = {u"Ironhold", u"Ash \"the\" Grey", u"Tide\tRunner", u"Caf\u00e9 Noir",
                                   u"back\\slash"};
    const char* narrowNames[] = {"Ironhold", "Ash \"the\" Grey", "Tide\tRunner", "Caf\xC3\xA9 Noir", "back\\slash"};
    BenchProfiles bench;
    size_t approx = 2;
    for (uint32_t i = 0; approx < kJsonBenchBytes; ++i) {
        const std::string number = std::to_string(i);
        std::u16string alias(wideNames[i % 5]);
        alias.append(number.begin(), number.end());
        Corvex::ProfileInfo profile;
        profile.version = int64_t(i) * 31;
        profile.profileId = int64_t(i) * 1000003 + 7;
        profile.alias = Corvex::WideString(alias.c_str());
        profile.narrowText = Corvex::NarrowString(i % 3 == 0 ? "steam" : "");
        profile.wideText = Corvex::WideString(wideNames[(i + 2) % 5]);
        profile.value64 = -int64_t(i % 97);
        profile.value32 = int32_t(i % 4000);
        profile.status = int32_t(i % 3);
        bench.profiles.PushBack(profile);
        bench.aliases.push_back(std::string(narrowNames[i % 5]) + number);
        bench.wideTexts.push_back(narrowNames[(i + 2) % 5]);
        approx += 50 + bench.aliases.back().size() + bench.wideTexts.back().size();
    }
    return bench;
}

// The profiles as one JSON document: an array of profile arrays.
bool WriteOurProfiles(const BenchProfiles& bench, Corvex::JsonStream::WriteStream& stream)
{
    bool outer = true;
    if (!stream.BeginArray(outer)) return false;
    for (const Corvex::ProfileInfo& profile : bench.profiles) {
        if (!profile.WriteJson(true, stream)) return false;
    }
    return stream.EndArray(outer);
}

void WriteTheirProfiles(const BenchProfiles& bench, rapidjson::StringBuffer& buffer)
{
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (uint32_t i = 0; i < bench.profiles.Count(); ++i) {
        const Corvex::ProfileInfo& profile = bench.profiles[i];
        writer.StartArray();
        writer.Int64(profile.version);
        writer.Int64(profile.profileId);
        writer.String(bench.aliases[i].data(), rapidjson::SizeType(bench.aliases[i].size()));
        writer.String(profile.narrowText.Data() ? profile.narrowText.Data() : "", profile.narrowText.Length());
        writer.String(bench.wideTexts[i].data(), rapidjson::SizeType(bench.wideTexts[i].size()));
        writer.String("", 0);
        writer.Int64(profile.value64);
        writer.Int(profile.value32);
        writer.Int(profile.status);
        writer.EndArray();
    }
    writer.EndArray();
}

int64_t ReadOurProfiles(const std::string& text)
{
    Corvex::JsonStream::ReadStream stream(text.data(), uint32_t(text.size()), true);
    NetworkArray<Corvex::ProfileInfo> profiles;
    if (!stream.ReadProfileInfoArray(profiles, true)) return -1;
    return int64_t(profiles.Count());
}

int64_t ReadOurBinaryProfiles(const NetworkArray<char>& bytes)
{
    Corvex::BinaryStream::ReadStream stream(bytes);
    NetworkArray<Corvex::ProfileInfo> profiles;
    if (!stream.ReadProfileInfoArray(profiles, true)) return -1;
    return int64_t(profiles.Count());
}

// The JSON text and the binary form of the profiles, checked: both our
// forms read back to every profile, and RapidJSON writes the same text and
// parses as many records. False (with the state skipped) otherwise.
bool PrepareProfiles(benchmark::State& state, const BenchProfiles& bench, std::string& text, NetworkArray<char>& bytes)
{
    Corvex::JsonStream::WriteStream json;
    Corvex::BinaryStream::WriteStream binary;
    rapidjson::StringBuffer theirs;
    WriteTheirProfiles(bench, theirs);
    if (!WriteOurProfiles(bench, json) || !binary.WriteProfileInfoArray(bench.profiles, true)) {
        state.SkipWithError("writing the profiles failed");
        return false;
    }
    text.assign(json.GetData(), json.GetSize());
    bytes.Assign(binary.GetData(), binary.GetData() + binary.GetSize());
    const auto count = int64_t(bench.profiles.Count());
    if (text != std::string(theirs.GetString(), theirs.GetSize()) || ReadOurProfiles(text) != count ||
        ReadOurBinaryProfiles(bytes) != count || ReadTheirs(text) != count) {
        state.SkipWithError("the forms disagree on the profiles");
        return false;
    }
    return true;
}

void BM_ProfileJsonRead_vs_rapidjson(benchmark::State& state)
{
    const BenchProfiles bench = MakeBenchProfiles();
    std::string text;
    NetworkArray<char> bytes;
    if (!PrepareProfiles(state, bench, text, bytes)) return;
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(text.size()), [&] { benchmark::DoNotOptimize(ReadOurProfiles(text)); },
        [&] { benchmark::DoNotOptimize(ReadTheirs(text)); });
}
BENCHMARK(BM_ProfileJsonRead_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProfileBinaryRead_vs_rapidjson(benchmark::State& state)
{
    const BenchProfiles bench = MakeBenchProfiles();
    std::string text;
    NetworkArray<char> bytes;
    if (!PrepareProfiles(state, bench, text, bytes)) return;
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(bytes.Count()), [&] { benchmark::DoNotOptimize(ReadOurBinaryProfiles(bytes)); },
        [&] { benchmark::DoNotOptimize(ReadTheirs(text)); });
}
BENCHMARK(BM_ProfileBinaryRead_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProfileJsonWrite_vs_rapidjson(benchmark::State& state)
{
    const BenchProfiles bench = MakeBenchProfiles();
    std::string text;
    NetworkArray<char> bytes;
    if (!PrepareProfiles(state, bench, text, bytes)) return;
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(text.size()),
        [&] {
            Corvex::JsonStream::WriteStream ours;
            benchmark::DoNotOptimize(WriteOurProfiles(bench, ours));
            benchmark::DoNotOptimize(ours.GetData());
        },
        [&] {
            rapidjson::StringBuffer theirs;
            WriteTheirProfiles(bench, theirs);
            benchmark::DoNotOptimize(theirs.GetString());
        });
}
BENCHMARK(BM_ProfileJsonWrite_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProfileBinaryWrite_vs_rapidjson(benchmark::State& state)
{
    const BenchProfiles bench = MakeBenchProfiles();
    std::string text;
    NetworkArray<char> bytes;
    if (!PrepareProfiles(state, bench, text, bytes)) return;
    benchpair::RunPaired(
        state, "vs_rapidjson", int64_t(bytes.Count()),
        [&] {
            Corvex::BinaryStream::WriteStream ours;
            benchmark::DoNotOptimize(ours.WriteProfileInfoArray(bench.profiles, true));
            benchmark::DoNotOptimize(ours.GetData());
        },
        [&] {
            rapidjson::StringBuffer theirs;
            WriteTheirProfiles(bench, theirs);
            benchmark::DoNotOptimize(theirs.GetString());
        });
}
BENCHMARK(BM_ProfileBinaryWrite_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
