// Images: ConvertImage from 32-bit to 16-bit pixels and CreateMipMap in
// place, each on a 1024x1024 picture beside a plain loop over the very same
// bytes in the same run; and the decode of a 1024x1024 JPEG through ReadJPG
// beside libjpeg-turbo's own decode of the same bytes.
//
// Pairing: every iteration runs the image code and its reference once each,
// times both, and reports the image code's time as the benchmark's time
// (manual time) and the ratio of the two sums as a counter:
//   vs_loop = plain loop's time / image code's time,
// so 1.0 is as fast as the loop and 0.8 means 80% of its speed. Before
// timing, each benchmark checks that both sides give the same bytes.
//
// References:
//   convert: a new zeroed buffer of 16-bit pixels (the image code hands back
//            a new image) filled with (A >> 4) << 12 | (R >> 4) << 8 |
//            (G >> 4) << 4 | B >> 4 from the 32-bit pixels;
//   mip map: the 2x2 channel averages written over the start of the same
//            buffer; each side starts each iteration from a fresh copy of
//            the picture made just before it, outside the timed part.
//   JPEG:    libjpeg-turbo (linked here; ReadJPG loads the same library at
//            run time) decoding the same file's bytes from memory into a
//            new zeroed buffer of 32-bit B, G, R, A pixels, as ReadJPG
//            gives its image; the counter is vs_libjpeg. The picture is
//            smooth gradients with some noise, written by WriteJPG
//            (quality 100, 2x2 chroma subsampling) before timing.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/JpegLibrary.h"
#include "Engine/File/RamStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr uint32_t kSide = 1024;

// A picture with every channel varying, the same in every run.
std::unique_ptr<ImageRGBA32> MakePicture()
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(kSide, kSide, true);
    uint32_t state = 12345;
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
        state = state * 1664525u + 1013904223u;
        image->GetPixels()[i] = MathPrim::Colour::FromARGB(state);
    }
    return image;
}

std::vector<uint16_t> ConvertLoop(const MathPrim::Colour* pixels, size_t count)
{
    std::vector<uint16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const MathPrim::Colour c = pixels[i];
        out[i] = uint16_t(((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
    }
    return out;
}

void MipLoop(MathPrim::Colour* pixels, uint32_t width, uint32_t height)
{
    const uint32_t w = width / 2, h = height / 2;
    for (uint32_t y = 0; y < h; ++y) {
        const MathPrim::Colour* top = pixels + size_t(2 * y) * width;
        const MathPrim::Colour* bottom = top + width;
        MathPrim::Colour* out = pixels + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            const MathPrim::Colour p = top[2 * x], q = top[2 * x + 1], r = bottom[2 * x], s = bottom[2 * x + 1];
            out[x].b = uint8_t((p.b + q.b + r.b + s.b) >> 2);
            out[x].g = uint8_t((p.g + q.g + r.g + s.g) >> 2);
            out[x].r = uint8_t((p.r + q.r + r.r + s.r) >> 2);
            out[x].a = uint8_t((p.a + q.a + r.a + s.a) >> 2);
        }
    }
}

double Seconds(BenchClock::time_point from, BenchClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_ConvertImage32To16_vs_loop(benchmark::State& state)
{
    const std::unique_ptr<ImageRGBA32> picture = MakePicture();
    const size_t count = size_t(kSide) * kSide;
    {
        const std::unique_ptr<Image> ours = ConvertImage(IMAGETYPE_RGBA4444, *picture);
        const std::vector<uint16_t> loop = ConvertLoop(picture->GetPixels(), count);
        if (!ours || ours->GetPixelDataSize() != count * 2 ||
            std::memcmp(ours->GetPixelData(), loop.data(), count * 2) != 0) {
            state.SkipWithError("ConvertImage and the loop differ");
            return;
        }
    }
    double oursTotal = 0.0, loopTotal = 0.0;
    for (auto _ : state) {
        const BenchClock::time_point a = BenchClock::now();
        std::unique_ptr<Image> ours = ConvertImage(IMAGETYPE_RGBA4444, *picture);
        benchmark::DoNotOptimize(ours->GetPixelData());
        ours.reset();
        const BenchClock::time_point b = BenchClock::now();
        std::vector<uint16_t> loop = ConvertLoop(picture->GetPixels(), count);
        benchmark::DoNotOptimize(loop.data());
        loop = {};
        const BenchClock::time_point c = BenchClock::now();
        oursTotal += Seconds(a, b);
        loopTotal += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 4));
    if (oursTotal > 0.0) state.counters["vs_loop"] = loopTotal / oursTotal;
}
BENCHMARK(BM_ConvertImage32To16_vs_loop)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CreateMipMap_vs_loop(benchmark::State& state)
{
    const std::unique_ptr<ImageRGBA32> picture = MakePicture();
    const size_t bytes = size_t(kSide) * kSide * 4;
    ImageRGBA32 work;
    std::vector<MathPrim::Colour> loopPixels(size_t(kSide) * kSide);
    auto refillOurs = [&] {
        work.Create(kSide, kSide, true);
        std::memcpy(work.GetPixelData(), picture->GetPixelData(), bytes);
    };
    auto refillLoop = [&] { std::memcpy(static_cast<void*>(loopPixels.data()), picture->GetPixelData(), bytes); };
    refillOurs();
    refillLoop();
    CreateMipMap(static_cast<Image&>(work));
    MipLoop(loopPixels.data(), kSide, kSide);
    if (work.GetPixelDataSize() != bytes / 4 ||
        std::memcmp(work.GetPixelData(), loopPixels.data(), work.GetPixelDataSize()) != 0) {
        state.SkipWithError("CreateMipMap and the loop differ");
        return;
    }
    double oursTotal = 0.0, loopTotal = 0.0;
    for (auto _ : state) {
        // Each side runs right after its own copy, so both start with the
        // picture equally warm in the caches.
        refillOurs();
        const BenchClock::time_point a = BenchClock::now();
        CreateMipMap(static_cast<Image&>(work));
        benchmark::DoNotOptimize(work.GetPixelData());
        const BenchClock::time_point b = BenchClock::now();
        refillLoop();
        const BenchClock::time_point c = BenchClock::now();
        MipLoop(loopPixels.data(), kSide, kSide);
        benchmark::DoNotOptimize(loopPixels.data());
        const BenchClock::time_point d = BenchClock::now();
        oursTotal += Seconds(a, b);
        loopTotal += Seconds(c, d);
        state.SetIterationTime(Seconds(a, b));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    if (oursTotal > 0.0) state.counters["vs_loop"] = loopTotal / oursTotal;
}
BENCHMARK(BM_CreateMipMap_vs_loop)->UseManualTime()->Unit(benchmark::kMillisecond);

// A picture a photograph could be: gradients in every channel with a
// little noise on top.
std::unique_ptr<ImageRGBA32> MakePhoto()
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(kSide, kSide, true);
    uint32_t state = 777;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t noise = (state >> 24) & 15;
            MathPrim::Colour& c = image->At(x, y);
            c.r = uint8_t((x / 4 + noise) & 0xFF);
            c.g = uint8_t((y / 4 + noise) & 0xFF);
            c.b = uint8_t(((x + y) / 8 + noise) & 0xFF);
            c.a = 0xFF;
        }
    }
    return image;
}

// libjpeg-turbo's own decode into 32-bit B, G, R, A pixels; empty on failure.
std::vector<uint8_t> LibjpegDecode(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    std::vector<uint8_t> pixels;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        pixels.assign(size_t(info.output_width) * info.output_height * 4, 0);
        std::vector<JSAMPROW> rows(info.output_height);
        for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels.data() + size_t(y) * info.output_width * 4;
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return pixels;
}

void BM_ReadJPG_vs_libjpeg(benchmark::State& state)
{
    JpegLibrary& library = TheJpegLibrary();
    if (!library.Load()) {
        state.SkipWithError("libjpeg-turbo (libjpeg.so.62) is not installed");
        return;
    }
    std::vector<uint8_t> file;
    {
        RamStream out;
        if (!WriteJPG(*MakePhoto(), out, library)) {
            state.SkipWithError("WriteJPG failed");
            return;
        }
        file = out.TakeBytes();
    }
    const size_t bytes = size_t(kSide) * kSide * 4;
    {
        auto stream = RamStream::CreateView(file.data(), file.size());
        int32_t hint = 0;
        const std::unique_ptr<Image> ours = ReadJPG(hint, *stream, "bench.jpg", library);
        const std::vector<uint8_t> reference = LibjpegDecode(file);
        if (!ours || ours->GetPixelDataSize() != bytes || reference.size() != bytes ||
            std::memcmp(ours->GetPixelData(), reference.data(), bytes) != 0) {
            state.SkipWithError("ReadJPG and libjpeg-turbo's decode differ");
            return;
        }
    }
    double oursTotal = 0.0, libTotal = 0.0;
    for (auto _ : state) {
        const BenchClock::time_point a = BenchClock::now();
        {
            auto stream = RamStream::CreateView(file.data(), file.size());
            int32_t hint = 0;
            std::unique_ptr<Image> ours = ReadJPG(hint, *stream, "bench.jpg", library);
            benchmark::DoNotOptimize(ours->GetPixelData());
        }
        const BenchClock::time_point b = BenchClock::now();
        {
            std::vector<uint8_t> reference = LibjpegDecode(file);
            benchmark::DoNotOptimize(reference.data());
        }
        const BenchClock::time_point c = BenchClock::now();
        oursTotal += Seconds(a, b);
        libTotal += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["jpeg_bytes"] = double(file.size());
    if (oursTotal > 0.0) state.counters["vs_libjpeg"] = libTotal / oursTotal;
}
BENCHMARK(BM_ReadJPG_vs_libjpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
