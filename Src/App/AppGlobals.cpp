#include "Src/App/AppGlobals.h"

#include "Engine/CrashReport/MiniDmpSender.h"
#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Script/LuaLibrary.h"
#include "Src/App/AppLuaDebug.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/LLGameObj_Game.h"
#include "Src/Lua/ScriptLibraries.h"

namespace {

AppGlobals*& Current()
{
    static AppGlobals* globals = nullptr;
    return globals;
}

} // namespace

AppGlobals::AppGlobals()
{
    Current() = this;
    m_overloads = std::make_unique<MMOverloads>("gravetide");
    m_crashSender = std::make_unique<MiniDmpSender>("Qwy_Gravetide", "Gravetide", "0.0.0.0", "AppIdNil", 0x2016u);
    m_app = std::make_unique<TellanApp>();
    // The debug Lua library follows the application object at once.
    LuaDebugAppLib::Create();

    // Libraries are entered by name before the application's life starts,
    // so that the step "Lua" and every script state find them.
    m_gameObjLib = std::make_unique<LLGameObj_Game>();
    if (!LuaLibMan::AddLibrary(LLGameObj_Game::kName, m_gameObjLib.get())) {
        dbTracef("APP -- Lua library '%s' is registered twice", LLGameObj_Game::kName);
    }
    m_scriptLibraries = std::make_unique<ScriptLibraries>();

    m_gsPeer = std::make_unique<GSPeer>();
}

AppGlobals::~AppGlobals()
{
    m_gsPeer.reset();
    m_scriptLibraries.reset();
    if (m_gameObjLib) LuaLibMan::RemLibrary(LLGameObj_Game::kName, m_gameObjLib.get());
    m_gameObjLib.reset();
    LuaDebugAppLib::Destroy();
    m_app.reset();
    // The debug library must not keep a sender that is gone.
    if (dbCrashGetSender() == m_crashSender.get()) dbCrashSetSender(nullptr);
    m_crashSender.reset();
    m_overloads.reset();
    if (Current() == this) Current() = nullptr;
}

MiniDmpSender* AppGlobals::GetCrashSender()
{
    return Current() ? Current()->m_crashSender.get() : nullptr;
}

AppGlobals* AppGlobals::Instance()
{
    return Current();
}
