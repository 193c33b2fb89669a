#pragma once
// The debug Lua library "AppDebugLib": gives developer-mode scripts the
// global variable "sd_drawnetworkdebugtext", bound to a process-wide flag
// that the game's network debug drawing reads.
//
// One library exists for the process: the global objects make it at start
// (Create, which adds it to LuaLibMan) and destroy it at exit (Destroy,
// which takes it out again). The "app" library registers it with a script
// state in developer mode only.
//
// Main thread only.
#include "Engine/Script/LuaLibrary.h"

class LuaDebugAppLib final : public LuaLibrary {
public:
    static constexpr const char* kName = "AppDebugLib";
    static constexpr const char* kVariableName = "sd_drawnetworkdebugtext";

    // Makes the library and adds it to LuaLibMan; a second call replaces
    // the first library. Should adding fail, the library is destroyed again
    // before the failure leaves (null, traced).
    static LuaDebugAppLib* Create();
    static void Destroy();
    static LuaDebugAppLib* Instance();

    // The bound flag; false while no library exists.
    static bool GetDrawNetworkDebugText();

    ~LuaDebugAppLib() override;

    // Binds the variable to the flag; true.
    bool Register(LuaConfig& config) override;
    // Unbinds it again (so no state keeps a pointer to the flag); true.
    bool Unregister(LuaConfig& config) override;

    bool GetFlag() const { return m_drawNetworkDebugText; }
    void SetFlag(bool on) { m_drawNetworkDebugText = on; }

    // Only Create makes the library.
    class CreateKey {
        friend class LuaDebugAppLib;
        CreateKey() = default;
    };
    explicit LuaDebugAppLib(CreateKey) {}

private:
    bool m_drawNetworkDebugText = false;
};
