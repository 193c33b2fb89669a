#pragma once
// The benchmarks that play games on the sample mod share one working folder:
// a temporary copy of the bundled data with the mod loaded (the mod manager
// and the "playback:" alias exist once per process), made on first use and
// removed when the program ends.
#if defined(GRAVETIDE_DATA_DIR)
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
        m_ready = skirmish::StartSampleMod(PlaybackFolder());
    }
    ~SampleModData()
    {
        skirmish::StopSampleMod();
        UnloadConfigFiles();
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
    bool m_ready = false;
};

// One for the whole program (an inline function's static: one across files).
inline SampleModData& Data()
{
    static SampleModData data;
    return data;
}

} // namespace benchdata

#endif
