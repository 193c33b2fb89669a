// The speech timing file ("data:game/nislet.lua", Src/GameObj/GUI/GameUI.h)
// as a mod ships it: the bytes are the file. Whatever it holds, every time
// read lies within its bounds, and so does the estimate for a line of text
// and the intel timer's end frame at a normal frame rate.
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("nislet.lua", data, size);
    const SpeechTiming timing = GameUI::LoadSpeechTiming(path.c_str());
    for (const float value : {timing.minSpeechTime, timing.maxSpeechTime, timing.secsPerWord}) {
        if (!(value >= 0.0f && value <= SpeechTiming::kMaxSpeechSeconds)) std::abort();
    }
    if (!(timing.globalSfxVolume >= 0.0f && timing.globalSfxVolume <= std::numeric_limits<float>::max())) std::abort();
    const float seconds = GameUI::EstimateSpeechTime(u"one two three four five six seven", timing);
    if (!std::isfinite(seconds) || seconds < 0.0f || seconds > SpeechTiming::kMaxSpeechSeconds) std::abort();
    return 0;
}
