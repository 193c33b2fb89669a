#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"

namespace {

// Quit codes of the scripted front end.
constexpr int32_t kQuitModFailed = 4;
constexpr int32_t kQuitInitFailed = -2;
constexpr int32_t kQuitBeforeFailed = -4;
constexpr int32_t kQuitBeforeFalse = -5;
constexpr int32_t kQuitNoGameSetUp = -7;
constexpr int32_t kQuitAfterFailed = -16;

// The global the call protocol stores a phase function's result in.
constexpr const char* kResultGlobal = "__ScriptedFrontEnd2_result";

bool ReadWholeFile(const char* path, std::string& out)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, 1 /* read */);
    if (!stream) {
        return false;
    }
    char buffer[4096];
    for (;;) {
        const size_t got = stream->Read(buffer, sizeof(buffer));
        out.append(buffer, got);
        if (got < sizeof(buffer)) {
            return true;
        }
    }
}

} // namespace

struct ScriptedFrontEnd2::Data {
    explicit Data(std::string path) : scriptPath(std::move(path)), script("ScriptedFrontEnd2") {}

    std::string scriptPath;
    LuaConfig script;
    int32_t phase = kNone;
    bool runBeforePending = false;
    bool quitPending = false;
    int32_t exitCode = 0;

    // Calls a global function of the script without arguments. With
    // `result` the function must return a boolean or a number (non-zero is
    // true); false when the call fails.
    bool Call(const char* name, bool* result)
    {
        if (script.GetType(name) != LuaConfig::TypeFunction) {
            return false;
        }
        const std::string call = std::string(kResultGlobal) + " = " + name + "()";
        if (!script.RunString(call.c_str(), false)) {
            dbTracef("SFE -- (script error) %s", script.GetLastError().c_str());
            script.ClearVariable(kResultGlobal);
            return false;
        }
        bool ok = true;
        if (result != nullptr) {
            switch (script.GetType(kResultGlobal)) {
            case LuaConfig::TypeBoolean: *result = script.GetBoolean(kResultGlobal); break;
            case LuaConfig::TypeNumber: *result = script.GetNumber(kResultGlobal) != 0.0; break;
            default:
                ok = false; // nil (nothing returned) or another type
                break;
            }
        }
        script.ClearVariable(kResultGlobal);
        return ok;
    }
};

ScriptedFrontEnd2::ScriptedFrontEnd2(std::string scriptPath) : m_data(std::make_unique<Data>(std::move(scriptPath))) {}

ScriptedFrontEnd2::~ScriptedFrontEnd2() = default;

bool ScriptedFrontEnd2::Begin(int32_t startMode, const void* data)
{
    Data& d = *m_data;
    ApplicationServices* app = ApplicationServices::Instance();
    if (startMode == 1 || startMode == 6) {
        if (app == nullptr || !app->LoadMod()) {
            RequestQuit(kQuitModFailed);
            return false;
        }
    }
    dbTracef("SFE -- Beginning FE");
    if (d.phase == kNone && !Init()) {
        dbTracef("SFE -- failed to initialize");
        RequestQuit(kQuitInitFailed);
        return false;
    }
    switch (startMode) {
    case 1: return OnBefore();
    case 2: return OnAfter();
    case 3:
        LoadSavedGameFromFrontEnd(data);
        d.phase = kStarted;
        return true;
    case 5:
        StartPlaybackFromFrontEnd(static_cast<const char*>(data));
        d.phase = kStarted;
        return true;
    case 4:
        // Restarting the last game: nothing rebuilds its game description
        // here; the phase moves on all the same.
        d.phase = kStarted;
        return true;
    default: return true;
    }
}

bool ScriptedFrontEnd2::Init()
{
    Data& d = *m_data;
    std::string text;
    if (!ReadWholeFile(d.scriptPath.c_str(), text)) {
        return false;
    }
    if (!d.script.RunString(text.c_str(), false)) {
        dbTracef("SFE -- (script error) %s", d.script.GetLastError().c_str());
        return false;
    }
    d.phase = kReady;
    return true;
}

bool ScriptedFrontEnd2::OnBefore()
{
    Data& d = *m_data;
    d.phase = kBefore;
    bool result = false;
    if (!d.Call("SCRIPT_Before", &result)) {
        dbTracef("SFE -- 'SCRIPT_Before' failure (%s)", d.scriptPath.c_str());
        RequestQuit(kQuitBeforeFailed);
        return false;
    }
    if (!result) {
        RequestQuit(kQuitBeforeFalse);
        return false;
    }
    // No game description is taken from the script: even a SCRIPT_Before
    // that answers true ends here with no game set up.
    dbTracef("SFE -- 'SCRIPT_Before' failed to properly setup game (%s)", d.scriptPath.c_str());
    RequestQuit(kQuitNoGameSetUp);
    return false;
}

bool ScriptedFrontEnd2::OnAfter()
{
    Data& d = *m_data;
    d.phase = kAfter;
    bool result = false;
    if (!d.Call("SCRIPT_After", &result)) {
        dbTracef("SFE -- 'SCRIPT_After' failure (%s)", d.scriptPath.c_str());
        RequestQuit(kQuitAfterFailed);
        return false;
    }
    if (result) {
        d.runBeforePending = true;
    } else {
        RequestQuit(0);
    }
    return true;
}

void ScriptedFrontEnd2::Update(bool active, float dt)
{
    (void)active;
    (void)dt;
    Data& d = *m_data;
    if (d.runBeforePending) {
        d.runBeforePending = false;
        OnBefore();
    } else if (d.quitPending) {
        d.quitPending = false;
        if (ApplicationServices* app = ApplicationServices::Instance()) {
            app->Quit(d.exitCode);
        }
    }
}

void ScriptedFrontEnd2::End(int32_t reason)
{
    (void)reason;
    dbTracef("SFE -- Ending FE");
}

void ScriptedFrontEnd2::ShowQuitPopup()
{
    RequestQuit(0);
}

void ScriptedFrontEnd2::RequestQuit(int32_t code)
{
    m_data->exitCode = code;
    m_data->quitPending = true;
}

int32_t ScriptedFrontEnd2::GetPhase() const
{
    return m_data->phase;
}

bool ScriptedFrontEnd2::IsQuitPending() const
{
    return m_data->quitPending;
}

int32_t ScriptedFrontEnd2::GetExitCode() const
{
    return m_data->exitCode;
}

ScriptedFrontEnd2Factory::ScriptedFrontEnd2Factory(const char* scriptName) : m_scriptName(scriptName ? scriptName : "")
{}

std::unique_ptr<FrontEnd> ScriptedFrontEnd2Factory::Create()
{
    return std::make_unique<ScriptedFrontEnd2>(m_scriptName);
}
