// Chunked files: writing and reading a tree of several megabytes through
// Chunky, over memory and over a file, beside plain fwrite/fread of the same
// bytes (the floor a chunk layer should stay close to).
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FileStream.h"
#include "Engine/File/RamStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kFolderId = Chunky::MakeID("FOLD");
constexpr uint32_t kDataId = Chunky::MakeID("ITEM");

// folders x chunks data chunks, each an int32 index, a name string and
// `values` uint32 values: 64 x 64 x 256 values is a little over 4 MB.
struct TreeShape {
    int folders;
    int chunks;
    int values;
};

TreeShape ShapeOf(const benchmark::State& state)
{
    return {static_cast<int>(state.range(0)), 64, 256};
}

void WriteTree(ByteStreamAdapter& adapter, const TreeShape& shape, const std::vector<uint32_t>& values)
{
    Chunky chunky(adapter);
    chunky.WriteFolderChunk(Chunky::MakeID("ROOT"), 1, "root");
    for (int f = 0; f < shape.folders; ++f) {
        chunky.WriteFolderChunk(kFolderId, 1, "folder");
        for (int c = 0; c < shape.chunks; ++c) {
            chunky.WriteDataChunk(kDataId, 2, nullptr);
            adapter.Write(int32_t{c});
            adapter.WriteString("an item name");
            adapter.WriteArray(values.data(), values.size());
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

// Reads every chunk back with the usual peek loop; returns a checksum so
// nothing is optimised away.
uint64_t ReadTree(ByteStreamAdapter& adapter, std::vector<uint32_t>& values)
{
    Chunky chunky(adapter);
    chunky.ReadFolderChunk(Chunky::MakeID("ROOT"), 1);
    uint64_t sum = 0;
    char name[64];
    Chunky::ChunkHeader header;
    while (chunky.PeekNextChunk(header)) {
        if (header.GetID() != kFolderId) continue;
        chunky.ReadFolderChunk(kFolderId, 1);
        while (chunky.ScanNextChunk(Chunky::Type_Data, kDataId)) {
            chunky.ReadDataChunk(kDataId, 2);
            sum += static_cast<uint32_t>(adapter.ReadInt32());
            adapter.ReadString(name, sizeof(name));
            adapter.ReadArray(values.data(), values.size());
            sum += values.back();
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    return sum;
}

std::vector<uint32_t> MakeValues(const TreeShape& shape)
{
    std::vector<uint32_t> values(static_cast<size_t>(shape.values));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 2654435761u);
    return values;
}

std::vector<uint8_t> MakeTreeBytes(const TreeShape& shape)
{
    RamStream stream;
    ByteStreamAdapter adapter(&stream);
    WriteTree(adapter, shape, MakeValues(shape));
    return stream.TakeBytes();
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("gt_bench_") + std::to_string(::getpid()) + name))
        .string();
}

void BM_ChunkyWriteRam(benchmark::State& state)
{
    const TreeShape shape = ShapeOf(state);
    const std::vector<uint32_t> values = MakeValues(shape);
    size_t bytes = 0;
    // One block reused: the measure is the chunk layer, not fresh pages.
    RamStream stream;
    for (auto _ : state) {
        stream.Clear();
        ByteStreamAdapter adapter(&stream);
        WriteTree(adapter, shape, values);
        bytes = stream.GetSize();
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ChunkyReadRam(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeTreeBytes(ShapeOf(state));
    std::vector<uint32_t> values(static_cast<size_t>(ShapeOf(state).values));
    for (auto _ : state) {
        auto stream = RamStream::CreateView(bytes.data(), bytes.size());
        ByteStreamAdapter adapter(stream.get());
        benchmark::DoNotOptimize(ReadTree(adapter, values));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ChunkyWriteFile(benchmark::State& state)
{
    const TreeShape shape = ShapeOf(state);
    const std::vector<uint32_t> values = MakeValues(shape);
    const std::string path = TempPath("_chunky.bin");
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto stream = FileStream::Open(path, FileStream::Mode_Write);
        if (!stream) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        ByteStreamAdapter adapter(stream.get());
        WriteTree(adapter, shape, values);
        bytes = stream->GetLength();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ChunkyReadFile(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeTreeBytes(ShapeOf(state));
    const std::string path = TempPath("_chunky_read.bin");
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::vector<uint32_t> values(static_cast<size_t>(ShapeOf(state).values));
    for (auto _ : state) {
        auto stream = FileStream::Open(path, FileStream::Mode_Read);
        if (!stream) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        ByteStreamAdapter adapter(stream.get());
        benchmark::DoNotOptimize(ReadTree(adapter, values));
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same bytes with stdio alone, in blocks of one data chunk's size.
void BM_PlainFwrite(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeTreeBytes(ShapeOf(state));
    const std::string path = TempPath("_plain.bin");
    const size_t block = 4 * static_cast<size_t>(ShapeOf(state).values) + 40;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        for (size_t done = 0; done < bytes.size(); done += block)
            std::fwrite(bytes.data() + done, 1, std::min(block, bytes.size() - done), file);
        std::fclose(file);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainFread(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeTreeBytes(ShapeOf(state));
    const std::string path = TempPath("_plain_read.bin");
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const size_t block = 4 * static_cast<size_t>(ShapeOf(state).values) + 40;
    std::vector<uint8_t> buffer(block);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        uint64_t sum = 0;
        while (const size_t got = std::fread(buffer.data(), 1, buffer.size(), file)) sum += buffer[got - 1];
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

// Arg: folders of 64 data chunks of ~1 KB; 64 folders is about 4.3 MB.
BENCHMARK(BM_ChunkyWriteRam)->Arg(8)->Arg(64);
BENCHMARK(BM_ChunkyReadRam)->Arg(8)->Arg(64);
BENCHMARK(BM_ChunkyWriteFile)->Arg(64);
BENCHMARK(BM_ChunkyReadFile)->Arg(64);
BENCHMARK(BM_PlainFwrite)->Arg(64);
BENCHMARK(BM_PlainFread)->Arg(64);
