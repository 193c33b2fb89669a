// Chunked files: writing and reading trees of data chunks through Chunky,
// each paired with its reference over the very same bytes in the same run.
//
// Pairing: every iteration runs the chunk layer and the reference once each
// (in alternating order, so neither always finds the caches warm), times
// both, and reports the chunk layer's time as the benchmark's time (manual
// time) and the ratio of the two sums as a counter:
//   vs_fwrite / vs_fread / vs_memcpy = reference time / chunk layer time,
// so 1.0 is as fast as the reference and 0.8 means 80% of its speed.
//
// The references handle the bytes of the file the chunk layer makes (built
// once in memory by Chunky itself) the way a hand-written reader or writer
// of that layout would: one call per chunk header (with its name) and one
// per data-chunk payload.
//   file:   fwrite / fread through a FILE whose buffer is set to the size of
//           the chunk layer's file buffer (64 KiB), open and close included
//           on both sides; the reader reads each header to find the size of
//           what follows.
//   memory: memcpy of the same pieces into (or out of) a block.
//
// Trees: "small" is 64 folders of 1024 data chunks of 16 bytes (four u32,
// unnamed), about 2.4 MB; "large" is 64 folders of 64 data chunks of about
// 1 KB (an index, a name string, 256 u32), about 4.3 MB.
// Readers: "direct" enters each chunk by its id (the reader knows the
// layout); "peek" is the usual loop of a reader that does not: ScanNextChunk
// over the folders, PeekNextChunk over the data chunks, skipping ids it does
// not handle.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FileStream.h"
#include "Engine/File/RamStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kRootId = Chunky::MakeID("ROOT");
constexpr uint32_t kFolderId = Chunky::MakeID("FOLD");
constexpr uint32_t kDataId = Chunky::MakeID("ITEM");
// The chunk layer's file buffer, given to the stdio reference too.
constexpr size_t kStdioBuffer = 64 * 1024;

enum class Payload { Small, Large };

struct TreeShape {
    Payload payload;
    int folders;
    int chunks; // per folder
};

constexpr TreeShape kSmall{Payload::Small, 64, 1024};
constexpr TreeShape kLarge{Payload::Large, 64, 64};
constexpr int kLargeValues = 256;

std::vector<uint32_t> MakeValues()
{
    std::vector<uint32_t> values(kLargeValues);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 2654435761u);
    return values;
}

void WriteTree(ByteStreamAdapter& adapter, const TreeShape& shape, const std::vector<uint32_t>& values)
{
    Chunky chunky(adapter);
    chunky.WriteFolderChunk(kRootId, 1, "root");
    for (int f = 0; f < shape.folders; ++f) {
        chunky.WriteFolderChunk(kFolderId, 1, "folder");
        for (int c = 0; c < shape.chunks; ++c) {
            chunky.WriteDataChunk(kDataId, 2, nullptr);
            if (shape.payload == Payload::Small) {
                const uint32_t record[4] = {static_cast<uint32_t>(c), values[0], values[1], values[2]};
                adapter.WriteArray(record, 4);
            } else {
                adapter.Write(int32_t{c});
                adapter.WriteString("an item name");
                adapter.WriteArray(values.data(), values.size());
            }
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

uint64_t ReadPayload(ByteStreamAdapter& adapter, const TreeShape& shape, std::vector<uint32_t>& values)
{
    if (shape.payload == Payload::Small) {
        uint32_t record[4];
        adapter.ReadArray(record, 4);
        return record[0] + record[3];
    }
    char name[64];
    const uint64_t index = static_cast<uint32_t>(adapter.ReadInt32());
    adapter.ReadString(name, sizeof(name));
    adapter.ReadArray(values.data(), values.size());
    return index + values.back();
}

// Returns a checksum so nothing is optimised away.
uint64_t ReadTreeDirect(ByteStreamAdapter& adapter, const TreeShape& shape, std::vector<uint32_t>& values)
{
    Chunky chunky(adapter);
    chunky.ReadFolderChunk(kRootId, 1);
    uint64_t sum = 0;
    for (int f = 0; f < shape.folders; ++f) {
        chunky.ReadFolderChunk(kFolderId, 1);
        for (int c = 0; c < shape.chunks; ++c) {
            chunky.ReadDataChunk(kDataId, 2);
            sum += ReadPayload(adapter, shape, values);
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    return sum;
}

uint64_t ReadTreePeek(ByteStreamAdapter& adapter, const TreeShape& shape, std::vector<uint32_t>& values)
{
    Chunky chunky(adapter);
    chunky.ReadFolderChunk(kRootId, 1);
    uint64_t sum = 0;
    while (chunky.ScanNextChunk(Chunky::Type_Folder, kFolderId)) {
        chunky.ReadFolderChunk(kFolderId, 1);
        Chunky::ChunkHeader header;
        while (chunky.PeekNextChunk(header)) {
            if (header.GetType() != Chunky::Type_Data || header.GetID() != kDataId) continue;
            chunky.ReadDataChunk(kDataId, 2);
            sum += ReadPayload(adapter, shape, values);
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    return sum;
}

std::vector<uint8_t> MakeTreeBytes(const TreeShape& shape)
{
    RamStream stream;
    ByteStreamAdapter adapter(&stream);
    WriteTree(adapter, shape, MakeValues());
    return stream.TakeBytes();
}

// --- the references ---------------------------------------------------------

uint32_t LoadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct Piece {
    size_t offset;
    size_t size;
};

// The header and payload pieces of a chunk image, in file order.
void SplitLevel(const std::vector<uint8_t>& image, size_t begin, size_t end, std::vector<Piece>& pieces)
{
    while (begin < end) {
        const uint32_t kind = LoadU32(&image[begin]);
        const size_t payload = LoadU32(&image[begin + 12]);
        const size_t header = Chunky::kHeaderFixedSize + LoadU32(&image[begin + 16]);
        pieces.push_back({begin, header});
        if (kind == Chunky::MakeID("FOLD")) {
            SplitLevel(image, begin + header, begin + header + payload, pieces);
        } else {
            pieces.push_back({begin + header, payload});
        }
        begin += header + payload;
    }
}

std::vector<Piece> SplitImage(const std::vector<uint8_t>& image)
{
    std::vector<Piece> pieces;
    SplitLevel(image, 0, image.size(), pieces);
    return pieces;
}

// Reads a level of chunks with fread: each header, then a folder's chunks or
// a data chunk's payload. Returns a checksum of the payloads.
uint64_t FreadLevel(std::FILE* file, uint64_t levelSize, std::vector<uint8_t>& buffer)
{
    uint64_t sum = 0;
    uint8_t header[Chunky::kHeaderFixedSize + 64];
    while (levelSize > 0) {
        if (std::fread(header, 1, Chunky::kHeaderFixedSize, file) != Chunky::kHeaderFixedSize) return sum;
        const uint32_t nameLength = LoadU32(header + 16);
        const uint32_t size = LoadU32(header + 12);
        if (nameLength > 64 || (nameLength && std::fread(header + 20, 1, nameLength, file) != nameLength)) return sum;
        if (LoadU32(header) == Chunky::MakeID("FOLD")) {
            sum += FreadLevel(file, size, buffer);
        } else {
            if (buffer.size() < size) buffer.resize(size);
            if (std::fread(buffer.data(), 1, size, file) != size) return sum;
            sum += buffer[size - 1];
        }
        levelSize -= Chunky::kHeaderFixedSize + nameLength + size;
    }
    return sum;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("gt_bench_") + std::to_string(::getpid()) + name))
        .string();
}

// Seconds of one call.
template <typename Work>
double TimeOnce(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the chunk layer and its reference once per iteration (see the top of
// the file) and reports the ratio as `counter`.
template <typename Ours, typename Reference>
void RunPaired(benchmark::State& state, const char* counter, size_t bytes, Ours&& ours, Reference&& reference)
{
    double oursSeconds = 0.0;
    double referenceSeconds = 0.0;
    bool referenceFirst = false;
    for (auto _ : state) {
        double oursTime = 0.0;
        if (referenceFirst) referenceSeconds += TimeOnce(reference);
        oursTime = TimeOnce(ours);
        if (!referenceFirst) referenceSeconds += TimeOnce(reference);
        referenceFirst = !referenceFirst;
        oursSeconds += oursTime;
        state.SetIterationTime(oursTime);
    }
    if (oursSeconds > 0.0) state.counters[counter] = referenceSeconds / oursSeconds;
    state.counters["reference_MB/s"] =
        referenceSeconds > 0.0 ? static_cast<double>(state.iterations() * bytes) / referenceSeconds / 1e6 : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const TreeShape& ShapeOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? kSmall : kLarge;
}

// --- file -------------------------------------------------------------------

void BM_ChunkyWriteFile_vs_fwrite(benchmark::State& state)
{
    const TreeShape& shape = ShapeOf(state);
    state.SetLabel(shape.payload == Payload::Small ? "small" : "large");
    const std::vector<uint32_t> values = MakeValues();
    const std::vector<uint8_t> image = MakeTreeBytes(shape);
    const std::vector<Piece> pieces = SplitImage(image);
    const std::string path = TempPath("_chunky_write.bin");
    const std::string referencePath = TempPath("_fwrite.bin");
    std::vector<char> stdioBuffer(kStdioBuffer);
    bool failed = false;
    RunPaired(
        state, "vs_fwrite", image.size(),
        [&] {
            auto stream = FileStream::Open(path, FileStream::Mode_Write);
            if (!stream) {
                failed = true;
                return;
            }
            ByteStreamAdapter adapter(stream.get());
            WriteTree(adapter, shape, values);
        },
        [&] {
            std::FILE* file = std::fopen(referencePath.c_str(), "wb");
            if (!file) {
                failed = true;
                return;
            }
            std::setvbuf(file, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
            for (const Piece& piece : pieces) std::fwrite(image.data() + piece.offset, 1, piece.size, file);
            std::fclose(file);
        });
    if (failed) state.SkipWithError("cannot open a temporary file");
    std::remove(path.c_str());
    std::remove(referencePath.c_str());
}

void ReadFileBenchmark(benchmark::State& state, bool peek)
{
    const TreeShape& shape = ShapeOf(state);
    state.SetLabel(std::string(shape.payload == Payload::Small ? "small" : "large") + (peek ? ", peek loop" : ""));
    const std::vector<uint8_t> image = MakeTreeBytes(shape);
    const std::string path = TempPath("_chunky_read.bin");
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    std::vector<uint32_t> values(kLargeValues);
    std::vector<uint8_t> buffer;
    std::vector<char> stdioBuffer(kStdioBuffer);
    bool failed = false;
    RunPaired(
        state, "vs_fread", image.size(),
        [&] {
            auto stream = FileStream::Open(path, FileStream::Mode_Read);
            if (!stream) {
                failed = true;
                return;
            }
            ByteStreamAdapter adapter(stream.get());
            benchmark::DoNotOptimize(peek ? ReadTreePeek(adapter, shape, values)
                                          : ReadTreeDirect(adapter, shape, values));
        },
        [&] {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) {
                failed = true;
                return;
            }
            std::setvbuf(file, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
            benchmark::DoNotOptimize(FreadLevel(file, image.size(), buffer));
            std::fclose(file);
        });
    if (failed) state.SkipWithError("cannot open the temporary file");
    std::remove(path.c_str());
}

void BM_ChunkyReadFile_vs_fread(benchmark::State& state)
{
    ReadFileBenchmark(state, false);
}

void BM_ChunkyPeekReadFile_vs_fread(benchmark::State& state)
{
    ReadFileBenchmark(state, true);
}

// --- memory -----------------------------------------------------------------

void BM_ChunkyWriteRam_vs_memcpy(benchmark::State& state)
{
    const TreeShape& shape = ShapeOf(state);
    state.SetLabel(shape.payload == Payload::Small ? "small" : "large");
    const std::vector<uint32_t> values = MakeValues();
    const std::vector<uint8_t> image = MakeTreeBytes(shape);
    const std::vector<Piece> pieces = SplitImage(image);
    // Blocks reused on both sides: the measure is the chunk layer, not
    // fresh pages.
    RamStream stream;
    std::vector<uint8_t> copy(image.size());
    RunPaired(
        state, "vs_memcpy", image.size(),
        [&] {
            stream.Clear();
            ByteStreamAdapter adapter(&stream);
            WriteTree(adapter, shape, values);
            benchmark::DoNotOptimize(stream.GetData());
        },
        [&] {
            uint8_t* out = copy.data();
            for (const Piece& piece : pieces) {
                std::memcpy(out, image.data() + piece.offset, piece.size);
                out += piece.size;
            }
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
}

void ReadRamBenchmark(benchmark::State& state, bool peek)
{
    const TreeShape& shape = ShapeOf(state);
    state.SetLabel(std::string(shape.payload == Payload::Small ? "small" : "large") + (peek ? ", peek loop" : ""));
    const std::vector<uint8_t> image = MakeTreeBytes(shape);
    const std::vector<Piece> pieces = SplitImage(image);
    std::vector<uint32_t> values(kLargeValues);
    std::vector<uint8_t> scratch(image.size());
    RunPaired(
        state, "vs_memcpy", image.size(),
        [&] {
            auto stream = RamStream::CreateView(image.data(), image.size());
            ByteStreamAdapter adapter(stream.get());
            benchmark::DoNotOptimize(peek ? ReadTreePeek(adapter, shape, values)
                                          : ReadTreeDirect(adapter, shape, values));
        },
        [&] {
            uint64_t sum = 0;
            for (const Piece& piece : pieces) {
                std::memcpy(scratch.data(), image.data() + piece.offset, piece.size);
                sum += scratch[piece.size - 1];
            }
            benchmark::DoNotOptimize(sum);
        });
}

void BM_ChunkyReadRam_vs_memcpy(benchmark::State& state)
{
    ReadRamBenchmark(state, false);
}

void BM_ChunkyPeekReadRam_vs_memcpy(benchmark::State& state)
{
    ReadRamBenchmark(state, true);
}

} // namespace

// Arg 0: the small tree (16-byte chunks); 1: the large tree (~1 KB chunks).
BENCHMARK(BM_ChunkyWriteFile_vs_fwrite)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkyReadFile_vs_fread)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkyPeekReadFile_vs_fread)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkyWriteRam_vs_memcpy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkyReadRam_vs_memcpy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkyPeekReadRam_vs_memcpy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
