// Stencil shadow volumes: the silhouette extraction of one caster's rebuild
// (ExtractShadowVolume, the core of ShadowVolumeManager::BuildVolume) on a
// closed 10,000-triangle mesh (a torus of 100 x 50 quads: 15,000 edges),
// posed by a rotation and translation and lit by a slanted key light, once
// per frame; beside a plain loop over the same data in the same run.
//
// Pairing: every iteration runs the extraction and the loop once each,
// times both, and reports the extraction's time as the benchmark's time
// (manual time) and
//   vs_loop = plain loop's time / extraction's time
// as a counter, so 1.0 is as fast as the loop and 0.5 half its speed.
// Before timing, both sides must produce the same triangles.
//
// Reference: the same arithmetic written directly on flat arrays prepared
// once (edge end points and the model-space outward vector at each edge
// precomputed, face corners copied next to each face), with the standard
// square root for normalising, writing into arrays sized for the worst
// case. It skips what the extraction does per frame beyond the bare
// mathematics: index checks on the mesh data, the face centroids for the
// winding test, and growing vectors. So the ratio is the price of working
// from the mesh file's form of the data; both are dominated by the 15,000
// facing tests and the transforms of the silhouette and lit faces.
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "math/Matrix43f.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using ShadowBenchClock = std::chrono::steady_clock;
constexpr int kTorusU = 100;
constexpr int kTorusV = 50;

std::unique_ptr<ra::Mesh> MakeTorus()
{
    auto mesh = std::make_unique<ra::Mesh>();
    std::vector<Math::Vector3f>& p = mesh->ShadowPositions();
    for (int u = 0; u < kTorusU; ++u) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(u) / kTorusU;
        for (int v = 0; v < kTorusV; ++v) {
            const float b = 2.0f * std::numbers::pi_v<float> * float(v) / kTorusV;
            const float r = 3.0f + std::cos(b);
            p.push_back({r * std::cos(a), std::sin(b), r * std::sin(a)});
        }
    }
    auto at = [](int u, int v) { return (u % kTorusU) * kTorusV + (v % kTorusV); };
    for (int u = 0; u < kTorusU; ++u) {
        for (int v = 0; v < kTorusV; ++v) {
            const int q[4] = {at(u, v), at(u + 1, v), at(u + 1, v + 1), at(u, v + 1)};
            for (const int* tri : {q, q + 1}) {
                ra::ShadowFace face;
                face.vertices[0] = q[0];
                face.vertices[1] = tri == q ? q[1] : q[2];
                face.vertices[2] = tri == q ? q[2] : q[3];
                const Math::Vector3f& v0 = p[static_cast<size_t>(face.vertices[0])];
                face.normal = (p[static_cast<size_t>(face.vertices[1])] - v0)
                                  .Cross(p[static_cast<size_t>(face.vertices[2])] - v0)
                                  .Normalised();
                mesh->ShadowFaces().push_back(face);
            }
        }
    }
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (size_t f = 0; f < mesh->ShadowFaces().size(); ++f) {
        const ra::ShadowFace& face = mesh->ShadowFaces()[f];
        for (int k = 0; k < 3; ++k) {
            const int a = face.vertices[k];
            const int b = face.vertices[(k + 1) % 3];
            edgeFaces[{std::min(a, b), std::max(a, b)}].push_back(int(f));
        }
    }
    for (const auto& [ends, faces] : edgeFaces) {
        ra::ShadowEdge edge;
        edge.vertex = ends.first;
        edge.faces[0] = faces.at(0);
        edge.faces[1] = faces.at(1);
        edge.ends[0] = p[static_cast<size_t>(ends.first)];
        edge.ends[1] = p[static_cast<size_t>(ends.second)];
        mesh->ShadowEdges().push_back(edge);
    }
    return mesh;
}

struct FlatEdge {
    Math::Vector3f ends[2];
    Math::Vector3f outward; // model space: the edge's vertex minus the faces' middle
    uint32_t faces[2];
};

struct FlatFace {
    Math::Vector3f normal;
    Math::Vector3f corners[3];
};

struct FlatMesh {
    std::vector<FlatEdge> edges;
    std::vector<FlatFace> faces;
};

FlatMesh MakeFlatMesh(const ra::Mesh& mesh)
{
    FlatMesh flat;
    const auto& p = mesh.ShadowPositions();
    for (const ra::ShadowFace& f : mesh.ShadowFaces())
        flat.faces.push_back({f.normal,
                              {p[static_cast<size_t>(f.vertices[0])], p[static_cast<size_t>(f.vertices[1])],
                               p[static_cast<size_t>(f.vertices[2])]}});
    for (const ra::ShadowEdge& e : mesh.ShadowEdges()) {
        auto centroid = [&](int f) {
            const FlatFace& face = flat.faces[static_cast<size_t>(f)];
            return (face.corners[0] + face.corners[1] + face.corners[2]) * 0.33333334f;
        };
        const Math::Vector3f middle = (centroid(e.faces[0]) + centroid(e.faces[1])) * 0.5f;
        flat.edges.push_back({{e.ends[0], e.ends[1]},
                              p[static_cast<size_t>(e.vertex)] - middle,
                              {uint32_t(e.faces[0]), uint32_t(e.faces[1])}});
    }
    return flat;
}

Math::Vector3f ShadowBenchPoint(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z + m.Row(3);
}

Math::Vector3f ShadowBenchRotate(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z;
}

Math::Vector3f ShadowBenchUnit(const Math::Vector3f& n)
{
    const float sq = n.LengthSquared();
    return sq > 0.002f ? n * (1.0f / std::sqrt(sq)) : Math::Vector3f{0.0f, 1.0f, 0.0f};
}

// Returns the triangles written; vertices and normals are sized for the
// worst case by the caller.
uint32_t FlatExtract(const FlatMesh& mesh, const Math::Matrix43f& world, const Math::Matrix43f& toModel,
                     const Math::Vector3f& light, Math::Vector3f* vertices, Math::Vector3f* normals)
{
    const Math::Vector3f far = light * 16777215.0f;
    const Math::Vector3f lightModel = ShadowBenchUnit(ShadowBenchRotate(light, toModel));
    uint32_t n = 0;
    for (const FlatEdge& e : mesh.edges) {
        const float a = mesh.faces[e.faces[0]].normal.Dot(lightModel);
        const float b = mesh.faces[e.faces[1]].normal.Dot(lightModel);
        if (!((a > -1e-6f && b < 1e-6f) || (b > -1e-6f && a < 1e-6f))) continue;
        Math::Vector3f p0 = ShadowBenchPoint(e.ends[0], world);
        Math::Vector3f p1 = ShadowBenchPoint(e.ends[1], world);
        if (light.Cross(p1 - p0).Dot(ShadowBenchRotate(e.outward, world)) > 0.0f) std::swap(p0, p1);
        vertices[3 * n] = p0;
        vertices[3 * n + 1] = p1;
        vertices[3 * n + 2] = far;
        normals[n++] = ShadowBenchUnit((p1 - p0).Cross(far - p0));
    }
    for (const FlatFace& f : mesh.faces) {
        if (!(f.normal.Dot(lightModel) <= 0.0f)) continue;
        const Math::Vector3f v0 = ShadowBenchPoint(f.corners[0], world);
        const Math::Vector3f v1 = ShadowBenchPoint(f.corners[1], world);
        const Math::Vector3f v2 = ShadowBenchPoint(f.corners[2], world);
        vertices[3 * n] = v0;
        vertices[3 * n + 1] = v1;
        vertices[3 * n + 2] = v2;
        normals[n++] = ShadowBenchUnit((v1 - v0).Cross(v2 - v0));
    }
    return n;
}

double ShadowSeconds(ShadowBenchClock::time_point from, ShadowBenchClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_ShadowSilhouette_vs_loop(benchmark::State& state)
{
    const std::unique_ptr<ra::Mesh> mesh = MakeTorus();
    const FlatMesh flat = MakeFlatMesh(*mesh);
    Math::Matrix43f world = Math::Matrix43f::MakeRotationY(0.7f);
    world.SetTranslation({40.0f, 2.0f, -15.0f});
    Math::Matrix43f toModel = world;
    toModel.InvertAffine();
    const Math::Vector3f light = Math::Vector3f{0.4f, -1.0f, 0.3f}.Normalised();

    std::vector<Math::Vector3f> vertices;
    std::vector<Math::Vector3f> normals;
    const size_t worst = flat.edges.size() + flat.faces.size();
    std::vector<Math::Vector3f> flatVertices(3 * worst);
    std::vector<Math::Vector3f> flatNormals(worst);

    // Both sides must agree before anything is timed.
    const uint32_t ours = ExtractShadowVolume(*mesh, world, light, vertices, normals);
    const uint32_t theirs = FlatExtract(flat, world, toModel, light, flatVertices.data(), flatNormals.data());
    bool same = ours == theirs && ours > 0;
    for (size_t i = 0; same && i < vertices.size(); ++i) same = (vertices[i] - flatVertices[i]).LengthSquared() < 1e-6f;
    if (!same) {
        state.SkipWithError("the extraction and the plain loop disagree");
        return;
    }

    double oursTotal = 0.0;
    double loopTotal = 0.0;
    for (auto _ : state) {
        const auto a = ShadowBenchClock::now();
        vertices.clear();
        normals.clear();
        benchmark::DoNotOptimize(ExtractShadowVolume(*mesh, world, light, vertices, normals));
        benchmark::DoNotOptimize(vertices.data());
        const auto b = ShadowBenchClock::now();
        benchmark::DoNotOptimize(FlatExtract(flat, world, toModel, light, flatVertices.data(), flatNormals.data()));
        benchmark::DoNotOptimize(flatVertices.data());
        const auto c = ShadowBenchClock::now();
        state.SetIterationTime(ShadowSeconds(a, b));
        oursTotal += ShadowSeconds(a, b);
        loopTotal += ShadowSeconds(b, c);
    }
    state.counters["triangles"] = double(mesh->ShadowFaces().size());
    state.counters["volume_triangles"] = double(ours);
    if (oursTotal > 0.0) state.counters["vs_loop"] = loopTotal / oursTotal;
}
BENCHMARK(BM_ShadowSilhouette_vs_loop)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
