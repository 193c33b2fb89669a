// The OpenGL driver ("vxgl.so" of the drivers folder), each path beside its
// reference:
// - BM_SkirmishFramesOpenGlVsNull: the default skirmish (the sample script,
//   two computers) as the real executable plays it at 1024 x 768, once with
//   the screen settings naming the OpenGL device and once the null device.
//   Each run is timed over the same 100 frames of the game screen, between
//   two log lines of the input file's own (its waits for the world view,
//   20 and 120 frames after the view shows), so start-up, loading, the
//   first frames' loading of effects and leaving are not counted, and no
//   log line is written inside the timed frames on either side. Before the
//   timed runs each side plays once untimed, with the shader cache of its
//   own folder (not the user's), so that neither side's figure depends on
//   which ran first or on what an earlier run left in a cache. Counters:
//   fps_opengl, fps_null, and vs_null = the null run's time over the OpenGL
//   run's (the share of a frame's time that is not drawing; below 1:
//   drawing costs).
// - BM_FrameGrabVsMemcpy: the frame grab of a presented 1024 x 768 frame
//   (device control 2, which reads the frame back, and control 3, which
//   gives it back) against a memcpy of the same 3 MB into a buffer of the
//   caller's. vs_memcpy = the memcpy's time over the grab's (goal: above
//   1/3, the grab within 3x of the copy).
// Both skip with a message when the machine offers no EGL display (the
// driver's inspection answers status 1).
//
// Figures (release, g++, a shared machine, Mesa's software rasteriser):
// the grab 0.55 to 0.85 ms for 3 MB, vs_memcpy 0.27 to 0.39 (the rows are
// turned over by the read); the skirmish's frames 26 to 29 a second on one
// core (LP_NUM_THREADS=1) and 66 to 70 on four (LP_NUM_THREADS=4), against
// 13,000 to 30,000 on the null device (100 frames of about 50 us each, so
// that figure moves with whatever else the machine runs). Four fifths of
// an OpenGL frame's drawing is the ground's two full-screen passes (its
// colour, then its lighting and fog of war multiplied in), most of it their
// texture reads; the water under the ground fails its depth test
// everywhere in these frames and still costs about a tenth. The program's
// default run leaves the skirmish out (BenchMain.cpp).
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "bench/PairedBench.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(GRAVETIDE_DRIVER_DIR)

namespace {

namespace stdfs = std::filesystem;
using GlClock = std::chrono::steady_clock;

constexpr int32_t kFrameWidth = 1024;
constexpr int32_t kFrameHeight = 768;

// The OpenGL driver library, loaded as the device layer loads it; its
// device draws beside whatever device the other benchmarks keep open.
class GlDriver {
public:
    GlDriver()
    {
        const std::string path = std::string(GRAVETIDE_DRIVER_DIR) + vx::kGlDriverFile;
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            m_error = "the driver library did not load: " + std::string(::dlerror());
            return;
        }
        auto inspect = reinterpret_cast<vx::InspectFunction>(::dlsym(m_library, vx::kInspectExport));
        auto create = reinterpret_cast<vx::CreateFunction>(::dlsym(m_library, vx::kCreateExport));
        int32_t version = 0, revision = 0, status = 0;
        const vx::DriverArray devices = inspect ? inspect(&version, &revision, &status) : vx::DriverArray{};
        if (!create || status == 1 || devices.begin == devices.end) {
            m_error = "no EGL display with an OpenGL configuration on this machine";
            return;
        }
        m_device = create(0, vx::kGlDeviceName);
        vx::DisplayMode mode;
        mode.width = kFrameWidth;
        mode.height = kFrameHeight;
        mode.modeFlags = vx::MODE_WINDOWED | vx::MODE_32BIT | vx::MODE_NOVSYNC;
        if (!m_device || !m_device->Open() || m_device->SetMode(&mode) != 2) {
            m_error = "the OpenGL device did not open at 1024 x 768";
        }
    }
    ~GlDriver()
    {
        if (m_device) {
            m_device->Close();
            m_device->Release();
        }
        // The library stays loaded (it is linked never to be unloaded).
    }
    GlDriver(const GlDriver&) = delete;
    GlDriver& operator=(const GlDriver&) = delete;

    vx::Device* Device() const { return m_error.empty() ? m_device : nullptr; }
    const std::string& Error() const { return m_error; }

private:
    void* m_library = nullptr;
    vx::Device* m_device = nullptr;
    std::string m_error;
};

void BM_FrameGrabVsMemcpy(benchmark::State& state)
{
    const GlDriver driver;
    vx::Device* device = driver.Device();
    if (!device) {
        state.SkipWithError(driver.Error().c_str());
        return;
    }
    // A cleared frame, presented: the one the grab reads back.
    device->BeginScene();
    device->Clear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH, 0xFF204080u, 1.0f, 0);
    device->EndScene();
    device->Present();

    const size_t bytes = size_t(kFrameWidth) * kFrameHeight * 4;
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> target(bytes);
    bool grabbed = true;
    benchpair::RunPaired(
        state, "vs_memcpy", int64_t(bytes),
        [&] {
            auto* grab = reinterpret_cast<vx::FrameGrab*>(device->Control(vx::CONTROL_GRAB_FRAME, nullptr));
            grabbed = grabbed && grab && grab->width == kFrameWidth && grab->height == kFrameHeight;
            if (grab) {
                benchmark::DoNotOptimize(grab->pixels[bytes / 2]);
                device->Control(vx::CONTROL_RELEASE_GRAB, grab);
            }
        },
        [&] {
            std::memcpy(target.data(), source.data(), bytes);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        });
    if (!grabbed) state.SkipWithError("the grab gave no frame of the mode's size");
}
BENCHMARK(BM_FrameGrabVsMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

constexpr int kSkirmishTimedFrames = 100;
// Frames between the world view showing and the timing: the first frames
// load the effects the battle starts with.
constexpr int kSkirmishWarmFrames = 20;

// A copy of the sample data whose screen settings name `device` at
// 1024 x 768, with the input file that times the frames.
class SkirmishFolder {
public:
    explicit SkirmishFolder(const char* device)
    {
        m_dir = stdfs::temp_directory_path() /
                ("gravetide_glbench_" + std::to_string(::getpid()) + "_" + std::string(device));
        stdfs::remove_all(m_dir);
        stdfs::copy(GRAVETIDE_DATA_DIR, m_dir, stdfs::copy_options::recursive);
        std::ifstream in(m_dir / "Local.ini");
        std::string lines;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("screendevice=", 0) == 0) line = std::string("screendevice=") + device;
            if (line.rfind("screenwidth=", 0) == 0) line = "screenwidth=" + std::to_string(kFrameWidth);
            if (line.rfind("screenheight=", 0) == 0) line = "screenheight=" + std::to_string(kFrameHeight);
            lines += line + "\n";
        }
        in.close();
        std::ofstream(m_dir / "Local.ini") << lines;
        // Lines 2 and 3 wait for a world view already shown: each writes its
        // log line at once, at the first frame and past the last one timed.
        std::ofstream(m_dir / "bench_frames.txt") << "0 wait @GameScreen/WorldView\n"
                                                  << kSkirmishWarmFrames << " wait @GameScreen/WorldView\n"
                                                  << kSkirmishTimedFrames << " wait @GameScreen/WorldView\n"
                                                  << "0 key alt+f4\n";
    }
    ~SkirmishFolder()
    {
        std::error_code ignored;
        stdfs::remove_all(m_dir, ignored);
    }
    SkirmishFolder(const SkirmishFolder&) = delete;
    SkirmishFolder& operator=(const SkirmishFolder&) = delete;

    const stdfs::path& Path() const { return m_dir; }

private:
    stdfs::path m_dir;
};

struct TimedFrames {
    bool ok = false;
    double seconds = 0.0;
    std::string device; // the driver the game opened
};

// Plays the skirmish in `folder` and times its frames between the log
// lines of the input file's second and third waits. The settings and the
// shader cache are the folder's own.
TimedFrames PlayFrames(const SkirmishFolder& folder)
{
    const std::string command = "cd '" + folder.Path().string() + "' && XDG_CONFIG_HOME='" +
                                (folder.Path() / "config").string() + "' XDG_CACHE_HOME='" +
                                (folder.Path() / "cache").string() + "' exec '" + GRAVETIDE_EXE +
                                "' -dev -novsync -Init scripts/skirmish.lua -input bench_frames.txt 2>&1";
    TimedFrames timed;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return timed;
    GlClock::time_point first{};
    bool started = false;
    bool ended = false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        const GlClock::time_point now = GlClock::now();
        constexpr const char* kOpened = "VANTIX - Driver[";
        if (line.rfind(kOpened, 0) == 0) {
            timed.device = line.substr(std::strlen(kOpened), line.find(']') - std::strlen(kOpened));
        } else if (!started && line.rfind("PLAT -- Input file line 2: 'GameScreen/WorldView' shown", 0) == 0) {
            first = now;
            started = true;
        } else if (started && !ended && line.rfind("PLAT -- Input file line 3: 'GameScreen/WorldView' shown", 0) == 0) {
            timed.seconds = std::chrono::duration<double>(now - first).count();
            ended = true;
        } else if (ended && line.rfind("GAME -- Ending mission", 0) == 0) {
            timed.ok = true;
        }
    }
    // The player's quit before the game's end: -29 in the low 8 bits.
    const int status = ::pclose(pipe);
    timed.ok = timed.ok && WIFEXITED(status) && WEXITSTATUS(status) == 256 - 29;
    return timed;
}

void BM_SkirmishFramesOpenGlVsNull(benchmark::State& state)
{
    const SkirmishFolder openGl(vx::kGlDeviceName);
    const SkirmishFolder null("Null");
    // Untimed: the data read once and the shaders in the folder's cache.
    for (const SkirmishFolder* folder : {&openGl, &null}) {
        if (!PlayFrames(*folder).ok) {
            state.SkipWithError("a skirmish did not reach its timed frames and the player's quit");
            return;
        }
    }
    double openGlSeconds = 0.0, nullSeconds = 0.0;
    bool openGlFirst = true;
    for (auto _ : state) {
        TimedFrames runs[2];
        for (int side = 0; side < 2; ++side) {
            const bool runOpenGl = (side == 0) == openGlFirst;
            runs[runOpenGl ? 0 : 1] = PlayFrames(runOpenGl ? openGl : null);
        }
        openGlFirst = !openGlFirst;
        if (runs[0].ok && runs[0].device != vx::kGlDeviceName) {
            state.SkipWithError(
                ("the game opened '" + runs[0].device + "', not the OpenGL device: no EGL display on this machine?")
                    .c_str());
            return;
        }
        if (!runs[0].ok || !runs[1].ok) {
            state.SkipWithError("a skirmish did not reach its timed frames and the player's quit");
            return;
        }
        openGlSeconds += runs[0].seconds;
        nullSeconds += runs[1].seconds;
        state.SetIterationTime(runs[0].seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["fps_opengl"] = kSkirmishTimedFrames * iterations / openGlSeconds;
    state.counters["fps_null"] = kSkirmishTimedFrames * iterations / nullSeconds;
    state.counters["vs_null"] = nullSeconds / openGlSeconds;
}
BENCHMARK(BM_SkirmishFramesOpenGlVsNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

#endif

} // namespace

#endif
