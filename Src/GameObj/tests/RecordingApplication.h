/*
 * Stands in for the application behind the `ApplicationServices` interface, so that code calling
 * back into it can be tested alone. The overrides count calls, append arguments to public vectors
 * in call order, or answer from public fields that a test sets beforehand. Confirmation boxes take
 * two steps: the show call stores the caller's callback, and the test later runs it through
 * `AnswerConfirmation`. Saving a game and listening to a lobby are likewise steered by fields, and
 * both report failure or null until the test fills those in.
 */
#pragma once
// A test double of the application: records what the subsystems ask of it
// and registers itself for its lifetime. Shared by the tests of the folders
// that call back into the application.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Src/GameObj/ApplicationServices.h"

class RecordingApplication : public ApplicationServices {
public:
    // Construct this before the code under test asks for the application. The destructor registers
    // null and does not restore an earlier instance, so lifetimes of two doubles should not
    // overlap.
    RecordingApplication() { ApplicationServices::Register(this); }
    ~RecordingApplication() override { ApplicationServices::Register(nullptr); }

    int32_t Quit(int32_t exitCode) override
    {
        quitCodes.push_back(exitCode);
        return 0;
    }
    bool LoadMod() override
    {
        // Counted before the result is given, so a load that is set to fail still shows up in the
        // count.
        ++loadModCalls;
        return loadModResult;
    }
    void RequestGameStart() override { ++gameStartRequests; }
    void RequestGameStop() override { ++gameStopRequests; }
    void CloseNetSession() override { ++closeNetSessionCalls; }
    bool IsInFrontEnd() const override { return inFrontEnd; }
    void SetClearBackBuffer(bool clear) override { clearBackBuffer.push_back(clear); }
    void SetOwnVersionAndDataChecksums() override { ++versionChecksumCalls; }
    void SetMatchIdPrefix(const char* prefix) override { matchIdPrefixes.emplace_back(prefix); }
    void ReportComputerConfig() override { ++computerConfigReports; }
    bool ReportSimStats() override
    {
        ++simStatsReports;
        return true;
    }
    Lobby* GetLobby() override { return lobby; }
    void AddLogComment(const char* text) override { logComments.emplace_back(text); }
    int32_t GetLocalMatchSlotTeam() override { return localMatchSlotTeam; }
    bool IsDevMode() const override { return devMode; }
    void RequestGameRestart() override { ++gameRestartRequests; }
    void RequestRestart(int32_t frontEndStartState) override { restartRequests.push_back(frontEndStartState); }
    void SetSoundVolume(int32_t group, float volume) override { soundVolumes.push_back({group, volume}); }
    void PauseGameSound(bool paused, float) override { soundPauses.push_back(paused); }
    void PlayUnpauseSound() override { ++unpauseSounds; }
    // With `confirmationBox` the box "shows": the request is kept (title and
    // text ids) and answered later through AnswerConfirmation.
    bool ShowConfirmation(uint32_t titleId, uint32_t textId, void (*done)(int32_t, void*), void* context) override
    {
        // With the box off, which is the default, nothing is recorded and the callback is not
        // kept, so the caller sees only the false result.
        if (!confirmationBox) return false;
        confirmations.push_back({titleId, textId});
        m_done = done;
        m_context = context;
        return true;
    }
    bool ShowConfirmationText(uint32_t titleId, const char16_t* text, void (*done)(int32_t, void*),
                              void* context) override
    {
        if (!confirmationBox) return false;
        confirmationTexts.push_back({titleId, text});
        // Both kinds of box share one callback slot: showing another before the first is answered
        // replaces the first one's callback and context.
        m_done = done;
        m_context = context;
        return true;
    }
    void HideMessageBox() override { ++messageBoxHides; }
    uint32_t GetLobbyDisconnectTextId(int32_t reason) override { return reason == 1 ? lobbyDisconnectTextId : 0; }
    void AnswerConfirmation(int32_t result)
    {
        // The callback gets the context pointer handed over at show time, which must still be
        // valid here. Clearing the callback afterwards makes a second answer do nothing.
        if (m_done) m_done(result, m_context);
        m_done = nullptr;
    }
    bool HasWatchingUser() const override { return watchingUser; }
    GameObj* GetRunningGameObj() override { return runningGame; }
    // Saves "succeed" with `savedFileName` unless it is empty.
    bool SaveRunningGame(const char16_t* title, char* fileNameOut, size_t size) override
    {
        savedTitles.emplace_back(title);
        // The strict comparison leaves room for the terminator: an 8-character name needs a size
        // of at least 9. With a size of 8 the name becomes empty, the buffer receives only the
        // terminator and the call returns false. The buffer must therefore hold at least one
        // character even for a failing save.
        const std::string name = size > savedFileName.size() ? savedFileName : std::string();
        name.copy(fileNameOut, name.size());
        fileNameOut[name.size()] = '\0';
        return !name.empty();
    }

    // The game's lobby listener, made by `lobbyListening` when set.
    std::unique_ptr<LobbyListening> ListenToLobby(std::function<void(int32_t reason)> onDisconnected) override
    {
        (void)onDisconnected;
        // The disconnect callback is dropped, so a listener made here cannot report through it;
        // without a factory the caller gets null.
        return lobbyListening ? lobbyListening() : nullptr;
    }

    GameObj* runningGame = nullptr;
    std::function<std::unique_ptr<LobbyListening>()> lobbyListening;
    std::string savedFileName;
    std::vector<std::u16string> savedTitles;
    bool loadModResult = true;
    bool inFrontEnd = true;
    Lobby* lobby = nullptr;
    int32_t localMatchSlotTeam = -1;
    std::vector<int32_t> quitCodes;
    int loadModCalls = 0;
    int gameStartRequests = 0;
    int gameStopRequests = 0;
    int closeNetSessionCalls = 0;
    std::vector<bool> clearBackBuffer;
    int versionChecksumCalls = 0;
    std::vector<std::string> matchIdPrefixes;
    int computerConfigReports = 0;
    int simStatsReports = 0;
    bool devMode = false;
    int gameRestartRequests = 0;
    std::vector<int32_t> restartRequests;
    std::vector<std::pair<int32_t, float>> soundVolumes;
    std::vector<bool> soundPauses;
    int unpauseSounds = 0;
    bool confirmationBox = false;
    std::vector<std::pair<uint32_t, uint32_t>> confirmations;
    std::vector<std::pair<uint32_t, std::u16string>> confirmationTexts;
    int messageBoxHides = 0;
    uint32_t lobbyDisconnectTextId = 0;
    bool watchingUser = true;
    std::vector<std::string> logComments;

private:
    void (*m_done)(int32_t, void*) = nullptr;
    void* m_context = nullptr;
};
