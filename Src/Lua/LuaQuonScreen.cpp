// The mission-script library's screen functions: the game screen's modes,
// the letterbox and the input lock, the selection decorators, system
// messages, speech, movies and fades (lua/LuaQuon.h).
//
// A letterbox, a speech and a movie each hand a wait object to the running
// game's event system, so that a mission event calling them waits until
// they have finished (the calls are wrapped as waiting calls in LuaQuon.cpp).
// The waits read the running game afresh at every poll: a game screen or
// overlay that has gone ends them instead of being reached.
#include "Src/Lua/LuaQuon.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sound/SoundTypes.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

namespace Quon {
namespace {

constexpr int32_t kModeNormal = 0;
constexpr int32_t kModeCinematic = 2;
// The buffer the movie and image-fade paths are built in, terminator included.
constexpr size_t kPathBuffer = 260;
constexpr const char* kMovieFolder = "qwymissions/nis/";
constexpr const char* kImageFadeFolder = "data:art/ui/ingame/image_fades/";
// A script's speech range is preloaded up to this many ids: each id is a
// file look-up the sound library remembers, and a range of billions would
// stall the game and fill the memory.
constexpr int64_t kMaxCachedSpeeches = 16384;

// Ends once the game screen's letterbox stands still (or the screen is gone).
class LetterboxWaitObj final : public ZarvEventSystem::WaitObject {
public:
    bool IsDone() override
    {
        GameScreen* screen = Screen();
        return screen == nullptr || !screen->IsTransitioning();
    }
    // The letterbox goes on moving by itself.
    void Cancel() override {}
};

// Ends once no speech of its id is left in the game's speech queue (or the
// overlay is gone).
class NISletSpeechWaitObj final : public ZarvEventSystem::WaitObject {
public:
    explicit NISletSpeechWaitObj(int32_t speechId) : m_speechId(speechId) {}
    bool IsDone() override
    {
        GameOverlayForm* overlay = Overlay();
        return overlay == nullptr || !overlay->IsSpeechQueued(m_speechId);
    }
    // The speech stays in the queue on its own.
    void Cancel() override {}

private:
    int32_t m_speechId;
};

// Ends when the overlay's movie has finished (or the overlay is gone). The
// overlay holds the completion callback while the movie plays, and the wait
// may be deleted before that (the game's end): the callback sets a flag the
// two share, never the wait itself.
class MovieWaitObj final : public ZarvEventSystem::WaitObject {
public:
    std::function<void()> CompletionCallback()
    {
        std::shared_ptr<bool> done = m_done;
        return [done] { *done = true; };
    }
    // An overlay that went (the screens were made anew) took the movie and
    // its callback with it.
    bool IsDone() override { return *m_done || Overlay() == nullptr; }
    // Skipped or ended: the movie stops (which ends it for this wait too).
    // One that has finished already is left alone: the overlay may be
    // playing the next one by now.
    void Cancel() override
    {
        if (*m_done) return;
        if (GameOverlayForm* overlay = Overlay()) overlay->StopMovie();
    }

private:
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
};

// Whether a name stays inside the folder it is put after: names in its
// sub-folders are ("act2/intro", with either separator, as the file library
// reads both), but not a ".." step, a path from the root, a drive or a
// folder alias (any ':').
bool StaysInFolder(std::string_view name)
{
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return false;
    if (name.find(':') != std::string_view::npos) return false;
    for (size_t start = 0;;) {
        const size_t end = name.find_first_of("/\\", start);
        if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// The folder + name path for a name a script gives, or the script error when
// the name does not fit the path's buffer or would leave the folder.
std::string NamedDataPath(const char* folder, const char* name, const char* what)
{
    const std::string_view text = name != nullptr ? name : "";
    std::string path = std::string(folder) + std::string(text);
    if (path.size() >= kPathBuffer) {
        LuaBinding::Exception::ThrowMessage("%s name too long (%d characters, at most %d)", what,
                                            static_cast<int>(text.size()),
                                            static_cast<int>(kPathBuffer - 1 - std::string_view(folder).size()));
    }
    if (!StaysInFolder(text)) {
        LuaBinding::Exception::ThrowMessage("%s name refused: %s", what,
                                            path.c_str() + std::string_view(folder).size());
    }
    return path;
}

void CheckFadeTimes(float fadeIn, float hold, float fadeOut)
{
    // Written so that a time that is not a number is refused too.
    if (!(hold > 0.0f) || !(fadeIn >= 0.0f) || !(fadeOut >= 0.0f)) {
        LuaBinding::Exception::ThrowMessage("time must be greater than zero");
    }
}

} // namespace

// ---- modes, input and letterbox

void EnableInput(bool enable)
{
    if (GameScreen* screen = Screen()) screen->DisableInput(!enable, !enable);
}

void Letterbox(bool on, float seconds)
{
    GameScreen* screen = Screen();
    if (screen == nullptr) return;
    screen->SetLetterboxDuration(seconds);
    screen->SetMode(on ? kModeCinematic : kModeNormal);
    AddWait(new LetterboxWaitObj());
}

bool IsLetterboxed()
{
    return GetMode() == kModeCinematic;
}

int GetMode()
{
    const GameScreen* screen = Screen();
    return screen != nullptr ? screen->GetMode() : kModeNormal;
}

void UnlockInputOnLetterBox()
{
    if (GameScreen* screen = Screen()) screen->SetLetterboxInputEnabled(true);
}

void EnableSelectionUI(bool enable)
{
    if (Screen() == nullptr) return;
    SimVis* visuals = SimVis::Instance();
    if (SimVisHandler* decorators = visuals ? visuals->FindHandler("DecoratorHandler") : nullptr) {
        decorators->SetEnabled(enable);
    }
}

void ShowSystemMessage(const std::u16string& text)
{
    const LocString shown = Localizer::ConvertLocIDToString(std::u16string_view(text));
    if (GameScreen* screen = Screen()) screen->ShowStatusMessage(shown);
}

void HideSystemMessage(const std::u16string& text)
{
    const LocString shown = Localizer::ConvertLocIDToString(std::u16string_view(text));
    GameScreen* screen = Screen();
    if (screen == nullptr) return;
    // Every copy goes; each removal takes one.
    while (screen->RemoveStatusMessage(shown)) {}
}

// ---- speech, movies and fades

void PlaySpeech(const char* portrait, int speechId, const char* folder)
{
    PlaySquadSpeech(nullptr, nullptr, portrait, speechId, folder);
}

void PlaySquadSpeech(Squad* squad, const char* actorBlueprint, const char* portrait, int speechId, const char* folder)
{
    GameOverlayForm* overlay = Overlay();
    if (overlay == nullptr) return;
    const Entity* actor = nullptr;
    if (squad != nullptr && actorBlueprint != nullptr) {
        // The blueprint is checked even while skipping.
        const EntityBlueprintFactory* blueprints = EntityBlueprintFactory::Instance();
        const EntityBlueprint* blueprint = blueprints ? blueprints->GetBlueprintByName(actorBlueprint) : nullptr;
        if (blueprint == nullptr) {
            LuaBinding::Exception::ThrowMessage("Entity blueprint %s does not exist", actorBlueprint);
        }
        for (const Entity* member : squad->GetEntities()) {
            if (member != nullptr && member->GetBlueprint() == blueprint) {
                actor = member;
                break;
            }
        }
        if (actor == nullptr) {
            dbWarningf(DB_CODE("ZARV"),
                       "Actor with ebp %s could not be found in squad %s. Talk animation will not be played!",
                       actorBlueprint, squad->GetBlueprintName());
        }
    }
    // A skipped cinematic says nothing and waits for nothing.
    const ZarvEventSystem* events = EventSystem();
    if (events != nullptr && events->IsSkipping()) return;
    overlay->QueueSpeech(actor, portrait != nullptr ? portrait : "", speechId,
                         folder != nullptr ? std::string(folder) : std::string());
    AddWait(new NISletSpeechWaitObj(speechId));
}

void CacheSpeech(int firstId, int lastId)
{
    const GameUI* ui = RunningGameUI();
    if (ui == nullptr) return;
    // 64 bits: a last id of the largest int would never be passed.
    int64_t last = lastId;
    if (last - firstId >= kMaxCachedSpeeches) {
        dbWarningf(DB_CODE("ZARV"), "Quon_CacheSpeech: only the first %d of the speeches %d to %d are preloaded",
                   static_cast<int>(kMaxCachedSpeeches), firstId, lastId);
        last = firstId + kMaxCachedSpeeches - 1;
    }
    for (int64_t id = firstId; id <= last; ++id) {
        // Loaded and let go at once: the sound library keeps it known.
        se::SoundPatchRef sound = ui->LoadSpeechSound(static_cast<int32_t>(id), std::string());
        sound.Reset();
    }
}

void PlayMovie(const char* name)
{
    const std::string path = NamedDataPath(kMovieFolder, name, "Movie");
    auto wait = std::make_unique<MovieWaitObj>();
    GameOverlayForm* overlay = Overlay();
    // Without an overlay (no game, no screens) no movie can start either.
    if (overlay == nullptr || !overlay->PlayMovie(path.c_str(), wait->CompletionCallback())) {
        LuaBinding::Exception::ThrowMessage("Could not start movie %s", path.c_str());
    }
    AddWait(wait.release());
}

void ImageFade(const char* image, float fadeIn, float hold, float fadeOut)
{
    GameOverlayForm* overlay = Overlay();
    if (overlay == nullptr) return;
    CheckFadeTimes(fadeIn, hold, fadeOut);
    const std::string path = NamedDataPath(kImageFadeFolder, image, "Image fade");
    overlay->StartImageFade(path.c_str(), fadeIn, hold, fadeOut);
}

void TextTitleFade(const std::u16string& text, float fadeIn, float hold, float fadeOut)
{
    GameOverlayForm* overlay = Overlay();
    if (overlay == nullptr) return;
    CheckFadeTimes(fadeIn, hold, fadeOut);
    overlay->StartTextTitleFade(Localizer::ConvertLocIDToString(std::u16string_view(text)).text, fadeIn, hold, fadeOut);
}

} // namespace Quon
