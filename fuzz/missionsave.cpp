// The running mission script's state of a saved game (ZVAR, then ZSCR):
// read into a mission-script state whose script defines a few rule
// functions, restore it at the script's start, run frames of its rules, save
// it; the saved bytes read into a second state and saved again must be the
// same bytes.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr const char* kMissionSaveDefinitions =
    "function A() end function B() end function Count() n = (n or 0) + 1 end\n"
    "MissionState = 'default'";

void MissionSaveLoad(Zarv& zarv, const uint8_t* data, size_t size)
{
    RamStream stream(data, size);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    zarv.Load(reader);
}

std::vector<uint8_t> MissionSaveWrite(Zarv& zarv)
{
    RamStream stream;
    {
        ByteStreamAdapter adapter(stream);
        Chunky writer(adapter);
        zarv.Save(writer);
    }
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    Zarv zarv;
    zarv.GetState().RunString(kMissionSaveDefinitions, false);
    try {
        MissionSaveLoad(zarv, data, size);
    } catch (const Chunky::Exception&) {
        return 0;
    } catch (const ByteStream::Exception&) {
        return 0;
    }
    zarv.StartScript();
    for (int frame = 0; frame < 3; ++frame) zarv.GetEventSystem().RunRules();
    const std::vector<uint8_t> saved = MissionSaveWrite(zarv);

    Zarv again;
    again.GetState().RunString(kMissionSaveDefinitions, false);
    MissionSaveLoad(again, saved.data(), saved.size()); // what we wrote must read
    again.StartScript();
    if (!again.GetErrorLog().empty() || MissionSaveWrite(again) != saved) __builtin_trap();
    return 0;
}
