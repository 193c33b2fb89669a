#pragma once
// The program's global objects, built by main in one explicit order before
// the application's life starts and destroyed in the reverse order after it
// has ended (never left to the order in which the linker lists static
// constructors):
//   1. the memory library's allocation overloads
//   2. the crash reporter's sender
//   3. the application object (TellanApp), which hands the sender to the
//      debug library
//   4. the Lua libraries that scripts register by name
//   5. the GameSpy lobby library's peer
// Function-local statics that subsystems make on first use go before all of
// these at exit, as the runtime destroys them.
#include <memory>

class MiniDmpSender;
class MMOverloads;
class TellanApp;
class ScriptLibraries;
class LLGameObj_Game;
class GSPeer;

class AppGlobals {
public:
    AppGlobals();
    ~AppGlobals();
    AppGlobals(const AppGlobals&) = delete;
    AppGlobals& operator=(const AppGlobals&) = delete;

    // The crash reporter's sender while the globals exist; null otherwise
    // (tests build applications without it).
    static MiniDmpSender* GetCrashSender();
    static AppGlobals* Instance();

    TellanApp& GetApp() { return *m_app; }

private:
    std::unique_ptr<MMOverloads> m_overloads;
    std::unique_ptr<MiniDmpSender> m_crashSender;
    std::unique_ptr<TellanApp> m_app;
    std::unique_ptr<LLGameObj_Game> m_gameObjLib;
    std::unique_ptr<ScriptLibraries> m_scriptLibraries;
    std::unique_ptr<GSPeer> m_gsPeer;
};
