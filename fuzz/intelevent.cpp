// Intel events' sound paths and speech times (Src/GameObj/GUI/GameUI.h): the
// bytes up to the first newline are a script's sound folder, the rest the
// line of text (two bytes a character). A path that is given must stay
// under "Data:Sound/" (no ".." part, no second ':'), and the speech time
// must lie within its bounds.
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GUI/GameUI.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t newline = bytes.find('\n');
    const std::string folder(bytes.substr(0, newline));
    const std::optional<std::string> path = GameUI::IntelSoundPath(folder, 1234);
    if (path) {
        const std::string prefix = "Data:Sound/";
        if (path->compare(0, prefix.size(), prefix) != 0) std::abort();
        if (path->find(':', prefix.size()) != std::string::npos) std::abort();
        std::string part;
        for (size_t i = prefix.size(); i <= path->size(); ++i) {
            if (i == path->size() || (*path)[i] == '/' || (*path)[i] == '\\') {
                if (part == "..") std::abort();
                part.clear();
            } else {
                part += (*path)[i];
            }
        }
    }
    std::u16string text;
    if (newline != std::string_view::npos) {
        const std::string_view rest = bytes.substr(newline + 1);
        for (size_t i = 0; i + 1 < rest.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<uint8_t>(rest[i]) | (static_cast<uint8_t>(rest[i + 1]) << 8));
        }
    }
    const SpeechTiming timing;
    const float seconds = GameUI::EstimateSpeechTime(text, timing);
    if (!(seconds >= timing.minSpeechTime && seconds <= timing.maxSpeechTime)) std::abort();
    return 0;
}
