// Recorded games (.rec): the head (version, mod, POST chunk, game
// description) and then every record, as the playback reads a file. The
// game description is read back only for a scenario that exists, so a data
// folder of this process holds the seeds' "Data:Scenarios/MP/2p_valley".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "fuzz/FuzzSupport.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Src/GameObj/RecordedGame.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

struct ScenarioFolder {
    fuzz::TempFolder temp;
    const std::filesystem::path& dir = temp.Path();
    ScenarioFolder()
    {
        std::filesystem::create_directories(dir / "Scenarios/MP");
        std::filesystem::create_directories(dir / "Scenarios/SP");
        FilePath::AddAlias("data", "fuzz", 100, FilePathHD::Create(dir.string().c_str(), FilePath::Mode_ReadWrite));
        ScenarioInfo info;
        info.SetMaxPlayers(2);
        info.SetMapSize(64);
        info.SetModName("zubr");
        info.SetName(u"Test Map");
        info.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        ByteStreamProxy stream = FilePath::OpenStream("Data:Scenarios/MP/2p_valley.sgb", FilePath::Mode_Write);
        if (!stream) return;
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 2004);
        WorldManager::WriteScenarioHeader(chunky, info);
        chunky.PopChunk();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static ScenarioFolder folder;
    RamStream stream(data, size);
    try {
        GameInfo info;
        int32_t frames = 0;
        // The seeds are recorded for the mod "zubr".
        const RecordedGameHeadResult head = ReadRecordedGameHead(stream, "zubr", info, frames);
        if (head == RecordedGameHeadResult::BadHeader || head == RecordedGameHeadResult::OtherMod) return 0;
        while (ReadRecord(stream)) {}
    } catch (const ByteStream::Exception&) {
    } catch (const Chunky::Exception&) {}
    return 0;
}
