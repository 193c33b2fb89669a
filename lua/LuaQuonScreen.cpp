// The mission-script library's screen functions: the game screen's modes,
// the letterbox and the input lock, the selection decorators, system
// messages, speech, movies and fades (lua/LuaQuon.h).
#include "lua/LuaQuon.h"

namespace Quon {

void EnableInput(bool) {}
void Letterbox(bool, float) {}
bool IsLetterboxed()
{
    return false;
}
int GetMode()
{
    return 0;
}
void UnlockInputOnLetterBox() {}
void EnableSelectionUI(bool) {}
void ShowSystemMessage(const std::u16string&) {}
void HideSystemMessage(const std::u16string&) {}
void PlaySpeech(const char*, int, const char*) {}
void PlaySquadSpeech(Squad*, const char*, const char*, int, const char*) {}
void CacheSpeech(int, int) {}
void PlayMovie(const char*) {}
void ImageFade(const char*, float, float, float) {}
void TextTitleFade(const std::u16string&, float, float, float) {}

} // namespace Quon
