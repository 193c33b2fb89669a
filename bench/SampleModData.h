#pragma once
// The benchmarks that play games on the sample mod share one working folder:
// a temporary copy of the bundled data with the configuration read and the
// "playback:" and engine data aliases mounted (they exist once per
// process), made on first use and removed when the program ends.
//
// The mod itself (its rules library, blueprints and the asset warehouse
// they fill) runs only while a game benchmark holds a ModSession: other
// benchmarks set up and shut down a warehouse of their own and open and
// close the null device, so a mod kept for the whole program would lose its
// assets to whichever of them ran before (its units then played without
// animations: a third of the time and other models drawn). A session also
// starts the animation's random stream (visual variety only) from its seed,
// so what a benchmark draws does not depend on how many numbers the
// benchmarks before it drew.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/QuietOutput.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Src/GameObj/tests/SkirmishRig.h"

#include "Src/GameSetup/AppConfig.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace benchdata {

class SampleModData {
public:
    SampleModData()
    {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() / ("gravetide_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::copy(GRAVETIDE_DATA_DIR, m_dir,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        std::filesystem::current_path(m_dir);
        std::filesystem::create_directories(PlaybackFolder());
        m_ownsConfig = AppConfig::Instance() == nullptr;
        m_ready = (!m_ownsConfig || LoadConfigFiles()) &&
                  FilePath::AddAlias("playback", "skirmish", 100,
                                     FilePathHD::Create(PlaybackFolder().string().c_str(), FilePath::Mode_ReadWrite)) &&
                  FilePath::AddAlias("data", "engine", 150, FilePathHD::Create("Engine/Data", FilePath::Mode_Read));
    }
    ~SampleModData()
    {
        if (m_ownsConfig) UnloadConfigFiles();
        FilePath::RemoveAllAliases();
        std::filesystem::current_path(m_old);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    SampleModData(const SampleModData&) = delete;
    SampleModData& operator=(const SampleModData&) = delete;

    bool IsReady() const { return m_ready; }
    // The folder behind "playback:".
    std::filesystem::path PlaybackFolder() const { return m_dir / "playback"; }

private:
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
    bool m_ownsConfig = false;
    bool m_ready = false;
};

// One for the whole program (an inline function's static: one across files).
inline SampleModData& Data()
{
    static SampleModData data;
    return data;
}

// The sample mod started for as long as the outermost session lives (the
// first one in starts it, the last one out stops it); a warehouse it found
// set up stays. Main thread only.
class ModSession {
public:
    ModSession()
    {
        Shared& shared = GetShared();
        if (shared.depth++ > 0) return;
        benchquiet::QuietOutput quiet;
        AnimRandom::SetSeed(AnimRandom::kStartSeed);
        shared.ownsWarehouse = !Inv::Warehouse::IsSetup();
        if (shared.ownsWarehouse) Inv::Warehouse::Setup();
        shared.ready = Data().IsReady() && LoadModManager() && StartMod("zubr");
    }
    ~ModSession()
    {
        Shared& shared = GetShared();
        if (--shared.depth > 0) return;
        benchquiet::QuietOutput quiet;
        StopMod();
        UnloadModManager();
        if (shared.ownsWarehouse && Inv::Warehouse::IsSetup()) Inv::Warehouse::Shutdown();
        shared.ownsWarehouse = false;
        shared.ready = false;
    }
    ModSession(const ModSession&) = delete;
    ModSession& operator=(const ModSession&) = delete;

    bool IsReady() const { return GetShared().ready; }

private:
    struct Shared {
        int depth = 0;
        bool ownsWarehouse = false;
        bool ready = false;
    };
    static Shared& GetShared()
    {
        static Shared shared;
        return shared;
    }
};

} // namespace benchdata

#endif
