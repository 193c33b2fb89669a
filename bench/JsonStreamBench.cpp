// The online client's positional JSON streams on a 1 MiB array of records,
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
#include "corvex/internal/core/JsonStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PairedBench.h"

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
        state, "vs_rapidjson", kJsonBenchBytes, [&] { benchmark::DoNotOptimize(ReadOurs(text)); },
        [&] { benchmark::DoNotOptimize(ReadTheirs(text)); });
}
BENCHMARK(BM_JsonRead_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_JsonWrite_vs_rapidjson(benchmark::State& state)
{
    const std::vector<JsonBenchRecord> records = MakeJsonBenchRecords();
    {
        Corvex::JsonStream::WriteStream ours;
        rapidjson::StringBuffer theirs;
        WriteTheirs(records, theirs);
        if (!WriteOurs(records, ours) ||
            std::string(ours.GetData(), ours.GetSize()) != std::string(theirs.GetString(), theirs.GetSize())) {
            state.SkipWithError("the writers disagree on the text");
            return;
        }
    }
    benchpair::RunPaired(
        state, "vs_rapidjson", kJsonBenchBytes,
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

} // namespace
