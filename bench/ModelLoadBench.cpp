// Render model streams: loading a model of about 1 MiB from memory
// (ReadRenderModelChunks: a skeleton, four meshes of 8,000 vertices with
// positions, normals and texture coordinates, their index lists, a shader,
// markers and cameras) beside the reference, a plain loop of little-endian
// 32-bit reads over the same bytes into one array (what any reader of the
// layout must at least do).
//
// Pairing (PairedBench.h): the counter vs_plain_loop is reference time /
// model load time; the goal is within 3x (a counter of at least 0.33). Each
// load starts from an empty warehouse (a mesh registered already would be
// passed over) and ends with the model and the warehouse destroyed, on the
// null device.
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshChunks.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "bench/PairedBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBenchMeshes = 4;
constexpr int32_t kBenchVertices = 8000;

// The stored model, written once by the model writer.
std::vector<uint8_t> MakeBenchModelBytes()
{
    Inv::Warehouse::Setup();
    std::vector<uint8_t> bytes;
    {
        auto shader = ShaderImp::CreateNew();
        shader->SetName("bench/shader");
        Inv::Resource* shaderHolder =
            Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
        RenderModel model;
        model.SetName("bench/model");
        auto bones = std::make_unique<BoneList>(32);
        for (int32_t b = 0; b < 32; ++b) {
            bones->SetNameKey(b, KeyFromName(("bone" + std::to_string(b)).c_str()).value);
            if (b > 0) bones->SetParent(b, b - 1);
        }
        bones->ComputeBindTransforms();
        model.SetSkeleton(std::move(bones));
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(kBenchMeshes);
        for (int32_t m = 0; m < kBenchMeshes; ++m) {
            auto mesh = std::make_unique<ra::Mesh>();
            mesh->SetName(("bench/mesh" + std::to_string(m)).c_str());
            mesh->ResizeMaterials(1);
            mesh->SetMaterialShader(0, shaderHolder);
            const uint32_t format = 1u | 4u | 32u; // position, normal, uv0
            vx::VertexSet* vertices = vxCreateVertexSet();
            vertices->Create(&format, kBenchVertices, 0);
            std::vector<float> values(static_cast<size_t>(kBenchVertices) * 3);
            for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 977) * 0.25f;
            for (int32_t c : {0, 2, 5})
                vx::VertexSet::SetAttributeData(vertices, c, values.data(), 0, static_cast<uint16_t>(kBenchVertices));
            mesh->SetVertexSet(1, vertices);
            vx::PrimSet* primSet = vxCreatePrimSet();
            primSet->Create(vertices, nullptr, 0);
            std::vector<uint16_t> indices(static_cast<size_t>(kBenchVertices) * 3);
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i % kBenchVertices);
            primSet->SetIndexCount(static_cast<int32_t>(indices.size()));
            primSet->SetPrimitiveType(3);
            primSet->SetVertexRange(vertices->AddRange(0, kBenchVertices));
            primSet->SetIndices(0, static_cast<int32_t>(indices.size()), indices.data());
            mesh->SetMaterialPrimSet(0, 1, primSet);
            Inv::Resource* meshHolder = AddMeshToWarehouse(std::move(mesh));
            group->SetSliceName(m, KeyFromName(("bench/mesh" + std::to_string(m)).c_str()).value);
            group->SetSliceMesh(m, meshHolder);
        }
        model.SetMeshGroup(std::move(group));
        model.ResizeMarkers(8);
        model.ResizeCameras(2);
        RamStream stream;
        {
            ByteStreamAdapter adapter(stream);
            Chunky writer(adapter);
            WriteRenderModelChunks(writer, model);
        }
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    }
    Inv::Warehouse::Shutdown();
    return bytes;
}

void BM_ModelLoad_vs_plain_loop(benchmark::State& state)
{
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    const std::vector<uint8_t> bytes = MakeBenchModelBytes();
    bool loaded = true;
    uint64_t checksum = 0;
    benchpair::RunPaired(
        state, "vs_plain_loop", static_cast<int64_t>(bytes.size()),
        [&] {
            Inv::Warehouse::Setup();
            {
                auto stream = RamStream::CreateView(bytes.data(), bytes.size());
                ByteStreamAdapter adapter(*stream);
                Chunky chunky(adapter);
                std::unique_ptr<RenderModel> model = ReadRenderModelChunks(chunky);
                loaded = loaded && model != nullptr;
                benchmark::DoNotOptimize(model.get());
            }
            Inv::Warehouse::Shutdown();
        },
        [&] {
            std::vector<uint32_t> words(bytes.size() / 4);
            for (size_t i = 0; i < words.size(); ++i) {
                const uint8_t* p = bytes.data() + i * 4;
                words[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            }
            checksum += words.back();
            benchmark::DoNotOptimize(words.data());
        });
    state.counters["model_bytes"] = static_cast<double>(bytes.size());
    if (!loaded) state.SkipWithError("the model did not load");
    benchmark::DoNotOptimize(checksum);
}

} // namespace

BENCHMARK(BM_ModelLoad_vs_plain_loop)->UseManualTime()->Unit(benchmark::kMillisecond);
