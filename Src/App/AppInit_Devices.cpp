// Steps of the device list and the mod list.
#include "Src/App/AppInit.h"

#include "Src/App/TellanApp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/ModInterface.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OptionsPopupForm.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/Lua/BlueprintManager.h"
#include "Src/Lua/DevConsole.h"

namespace AppInit {
namespace {

// Makes the entries of the device, mod and campaign-state steps. Simple steps are a pair of
// callables wrapped by MakeEntry; the console and the user interface have their own classes
// because they carry callbacks and proxies from construction to load. The factories only build
// entries, so options, settings and singletons are looked up when a step loads, not when the list
// is made. What a load creates or hooks up, the matching unload takes away again, with hooks
// removed before the subsystem they depend on.
EntryPtr MakeEntry(std::function<bool()> load, std::function<void()> unload)
{
    return std::make_unique<InitList::EntryTemplate>(std::move(load), std::move(unload));
}

// Holds the toggle callback from construction until the load hands it to the console. The callback
// is not moved out, so the entry still has it after a load.
class ConsoleInitializer final : public InitList::Entry {
public:
    explicit ConsoleInitializer(std::function<void(bool)> onToggled) : m_onToggled(std::move(onToggled)) {}

    bool Load() override
    {
        char key[256] = {};
        char font[256] = {};
        // Without a key and a font there is no console, and no message.
        if (!AppConfig::GetStringLang("consoleKey", key, sizeof(key))) return false;
        if (!AppConfig::GetStringLang("consoleFont", font, sizeof(font))) return false;
        if (!DevConsole::Create(m_onToggled, key, font)) {
            dbTracef("GAME -- Failed to initialize console");
            return false;
        }
        // A developer reads what was typed and echoed after the run; other
        // runs write no log files.
        const TellanApp* app = TellanApp::Instance();
        if (app != nullptr && app->IsDevMode()) DevConsole::Instance()->OpenLog();
        return true;
    }

    void Unload() override
    {
        // The console is shut down before it is destroyed, and the null test covers an unload
        // after the instance has already gone.
        if (DevConsole* console = DevConsole::Instance()) console->Shutdown();
        DevConsole::Destroy();
    }

private:
    std::function<void(bool)> m_onToggled;
};

// Owns neither proxy: both pointers must stay valid until the unload has shut the screen manager
// down.
class UIInitializer final : public InitList::Entry {
public:
    UIInitializer(RenderProxy* renderProxy, SoundProxy* soundProxy,
                  std::function<bool(const Plat::InputEvent&)> inputHook)
        : m_renderProxy(renderProxy), m_soundProxy(soundProxy), m_inputHook(std::move(inputHook))
    {}

    bool Load() override
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        // A failure returns before any hook is installed, so nothing has to be undone.
        if (!screens.Initialize(m_renderProxy, m_soundProxy, "DATA:\\Art\\UI\\", false, AppConfig::GetLanguage(),
                                AppConfig::GetUseTextureGlyphs())) {
            return false;
        }
        // The name is the key under which the unload removes the hook; the two must match.
        screens.BindInput("App", m_inputHook);
        // A game's screens need the widget library: games made from now on
        // get the in-game user interface.
        GameUIHolder::SetFactory(
            [](std::function<void()> onStartButton) { return std::make_unique<GameUI>(std::move(onStartButton)); });
        GameUI::SetOptionsPopupMaker(MakeInGameOptionsPopup);
        GameUI::SetLoadSavePopupMaker(MakeInGameLoadSavePopup);
        return true;
    }

    void Unload() override
    {
        // The makers and the factory are cleared first, so no new in-game interface can be built
        // through them while the screens below are flushed and shut down.
        GameUI::SetOptionsPopupMaker({});
        GameUI::SetLoadSavePopupMaker({});
        GameUIHolder::SetFactory({});
        UI::ScreenManager& screens = UI::ScreenManager::i();
        screens.UnbindInput("App");
        screens.Flush();
        screens.Shutdown();
    }

private:
    RenderProxy* m_renderProxy;
    SoundProxy* m_soundProxy;
    std::function<bool(const Plat::InputEvent&)> m_inputHook;
};

} // namespace

EntryPtr InitUI(RenderProxy* renderProxy, SoundProxy* soundProxy,
                std::function<bool(const Plat::InputEvent&)> inputHook)
{
    return std::make_unique<UIInitializer>(renderProxy, soundProxy, std::move(inputHook));
}

EntryPtr InitSysTests()
{
    // The measuring happens at load, and a false result fails the step. Nothing is created, hence
    // no unload callable.
    return MakeEntry(
        [] {
            uint64_t ram = 0;
            uint64_t pageFile = 0;
            QueryMemory(ram, pageFile);
            return CheckMemory(ram, pageFile);
        },
        nullptr);
}

int32_t CursorModeFromOptions()
{
    // "noplatcursor" counts only together with "nohwcursor"; on its own the mode stays 0.
    if (!Plat::Options::Exist("nohwcursor")) return 0;
    return Plat::Options::Exist("noplatcursor") ? 2 : 1;
}

EntryPtr InitCursor()
{
    return MakeEntry([] { return CursorManager::Create(CursorModeFromOptions()); }, [] { CursorManager::Destroy(); });
}

// Null and zero differ: a missing value gives the default 3, while a stored 0 or -2 is raised to
// 1. A stored 5 is kept, and 9 is lowered to 7.
int32_t DynamicLightCount(const int* stored)
{
    if (!stored) return 3;
    if (*stored <= 0) return 1;
    if (*stored > 7) return 7;
    return *stored;
}

EntryPtr InitLightManager()
{
    return MakeEntry(
        [] {
            int stored = 0;
            ConfigFile* local = AppConfig::GetLocalIni();
            // Whether the key was found is kept apart from its value, because `stored` is 0 in
            // both cases when the key is missing or holds 0. Without a Local.ini the value counts
            // as missing.
            const bool present = local && local->GetInt("dynamiclights", stored);
            LightManager::Create(DynamicLightCount(present ? &stored : nullptr));
            return true;
        },
        [] { LightManager::Destroy(); });
}

EntryPtr InitConsole(std::function<void(bool)> onToggled)
{
    return std::make_unique<ConsoleInitializer>(std::move(onToggled));
}

EntryPtr InitBlueprintManager()
{
    return MakeEntry(
        [] {
            BlueprintManager::Create();
            return true;
        },
        [] { BlueprintManagerUnload(); });
}

EntryPtr InitCampaignManager()
{
    return MakeEntry(
        [] {
            // Without a mod interface or a current mod the list is still created and the step
            // still succeeds.
            ModInterface* mods = ModInterface::Instance();
            const ModInfo* current = mods ? mods->GetCurrentModInfo() : nullptr;
            CreateCampaignList(current ? current->Name : "");
            // The count itself is not used; asking for it makes the list read its campaigns now
            // instead of at a later first use.
            if (CampaignList* campaigns = GetCampaignList()) campaigns->GetCount();
            return true;
        },
        [] { DestroyCampaignList(); });
}

EntryPtr InitCampaignState()
{
    return MakeEntry(
        [] {
            CreateCampaignState();
            return true;
        },
        [] { DestroyCampaignState(); });
}

EntryPtr InitModCursors()
{
    return MakeEntry(
        [] {
            // The manager belongs to the "Cursor" step; this one only adds the mod's cursor list
            // to it. No manager, or a list that does not load, fails the step.
            CursorManager* cursors = CursorManager::Instance();
            return cursors && cursors->LoadCursorList("DATA:art/cursor/cursorlist.lua");
        },
        [] {
            // Drops only the list and leaves the manager to its own step. If the manager has
            // already been destroyed there is nothing to drop.
            if (CursorManager* cursors = CursorManager::Instance()) cursors->UnloadCursorList();
        });
}

} // namespace AppInit
