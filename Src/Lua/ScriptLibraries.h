#pragma once
// The Lua libraries of the game and the script-library subsystem, added by
// name to LuaLibMan so that a script state can register them
// ("gameobj_game", "game_misc",
// "lib_localizer", "lualib_quon", "luacameralib", "GameEngine", "Sound",
// "luanisletlib", "luaanimatorlib", "blueprint", "simvis").
//
// The application builds one ScriptLibraries among its global objects,
// before any script state registers a library, and destroys it at exit,
// which takes the names out of LuaLibMan again.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Script/LuaLibrary.h"
#include "Src/GameObj/GameLuaLinks.h"

// A library known by name that adds no functions to a script state:
// registering it succeeds and changes nothing; deregistering clears the
// state's binding object.
class NamedScriptLibrary : public LuaLibrary {
public:
    explicit NamedScriptLibrary(const char* name) : m_name(name) {}
    const char* GetName() const { return m_name; }
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

private:
    const char* m_name;
};

// The game-misc library (LuaGameMisc.cpp), for tutorials and mission
// scripts, reaching the running game through ApplicationServices:
//   Tut_GetLocalPlayerIndex()      index of the local player among the
//                                  world's players (the count when none
//                                  matches); an error without a local player
//   Misc_GetLocalPlayerID()        the local player's id, -1 without one
//   PlayerProfile_SetVar(name, value)  a text in the current profile's table
//                                  "CustomZarvVars", saved at once (the
//                                  profile file stores it as a quoted
//                                  string: a script's text never becomes
//                                  code of the profile)
//   PlayerProfile_GetVar(name)     that text ("" when missing, which is then
//                                  stored)
//   Misc_PlayerTeamColor(player, name)  colours the player's slot by that
//                                  team-colour name from the next team-colour
//                                  set-up on; an error without a game
//                                  description or a slot of the player
//   Misc_ForceAutoSwitchTeamColor(player, on)
//   Player_DoNotPrecache(player, {blueprint names})  applied in the table's
//                                  order up to the first bad entry, which is
//                                  the script's error
class LuaGameMisc final : public NamedScriptLibrary {
public:
    LuaGameMisc() : NamedScriptLibrary("game_misc") {}
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

private:
    const char* GetVar(const char* name);
    // The result of PlayerProfile_GetVar: Lua copies it as it is pushed.
    std::string m_varResult;
};
// Localised texts for mission scripts (LuaLocalizer.cpp).
class LuaLocalizer final : public NamedScriptLibrary {
public:
    LuaLocalizer() : NamedScriptLibrary("lib_localizer") {}
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
};
// The mission-script library (lua/LuaQuon.h): its three constants and 46
// functions (Quon_SetSimRate only in developer mode).
class LuaQuon final : public NamedScriptLibrary {
public:
    LuaQuon() : NamedScriptLibrary("lualib_quon") {}
    bool Register(LuaConfig& config) override; // LuaQuon.cpp
    bool Unregister(LuaConfig& config) override;
};
// The camera library works on the running game's camera controller and
// the mission scripts' event system while a game is attached.
class LuaCameraLib final : public NamedScriptLibrary {
public:
    LuaCameraLib() : NamedScriptLibrary("luacameralib") {}
    bool Register(LuaConfig& config) override; // LuaCameraLib.cpp
    bool Unregister(LuaConfig& config) override;
    static void Attach(void* cameraController, Zarv* events);
    static void Detach();
    static void* GetCameraController();
    static Zarv* GetEventSystem();
};
// The developer console's switches of the rendering engine (registered into
// the global state in developer mode). Those of the terrain, each on the
// render terrain of the terrain holder (nothing without one):
//   decal_toggle([n])   the decal pass: n != 0 on, n == 0 off, none flips
//   detail_toggle([n])  the detail textures, likewise
//   terrlod_toggle([n]) the static decals' distance fade, likewise
//   terrlod_dist(minDist, levelWidth)  the LOD distance (both numbers, else
//                       the usage line is printed)
//   fog_toggle([n])     fog on while start and end differ and end is not 0;
//                       off keeps start and end and sets end 0, on puts a
//                       kept pair back
// The functions return nothing and raise no errors.
class LuaGameEngine final : public NamedScriptLibrary {
public:
    LuaGameEngine() : NamedScriptLibrary("GameEngine") {}
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
};
// Mission scripts' sounds, volume modifiers, playlists and stingers on the
// registered sound manager (LuaSoundLib.cpp); the attached world only tells
// whether the mission script is being skipped (nothing plays then).
class LuaSoundLib final : public NamedScriptLibrary {
public:
    LuaSoundLib() : NamedScriptLibrary("Sound") {}
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
    static void Attach(World* world);
    static void Detach();
    static World* GetWorld();
};
class LuaNISletLib final : public NamedScriptLibrary {
public:
    LuaNISletLib() : NamedScriptLibrary("luanisletlib") {}
    // Its three count types and 18 functions (LuaNISletLib.cpp).
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
    // The key a frame text names: the first whose name equals it ignoring
    // case, else a leading decimal number below the key count; -1 for
    // none (and for a null or empty text).
    static int FindKeyframe(class PathAnim& path, const char* frame);
    // Runs the path from the start frame's key to the end frame's (an end
    // that names no key is an error); the end key's index.
    static int StartPathAnim(class PathAnim& path, const char* startFrame, const char* endFrame);
    // Into [0, 2 pi) for positive angles, (0, 2 pi] for negative ones.
    static float WrapAngle(float angle);
    // No camera path is current any more (the detach).
    static void ForgetCurrentPath();
    static void Attach(World* world, void* cameraController);
    static void Detach();
    static World* GetWorld();
    static void* GetCameraController();
};
// The animator library (LuaAnimatorLib.cpp): entities, squads and their
// groups play and stop their models' actions ("Anim_PlayEntityAnim",
// "Anim_StopEntityAnim", the EGroup, Squad and SGroup forms), a
// synchronised kill ("Anim_PlaySyncAnim"), cinematic talk actions
// ("Anim_PushNISAction", "Anim_PopNISAction") and the infantry offset
// ("Anim_EnableInfantryOffset"). While attached to a Zarv every animation
// it starts adds a wait object to its event system; the play functions
// hold a mission event until their animations have ended.
class LuaAnimatorLib final : public NamedScriptLibrary {
public:
    LuaAnimatorLib() : NamedScriptLibrary("luaanimatorlib") {}
    bool Register(LuaConfig& config) override; // LuaAnimatorLib.cpp
    bool Unregister(LuaConfig& config) override;
    static void Attach(Zarv* events);
    static void Detach();
    static Zarv* GetEventSystem();
};
class LuaBlueprintLib final : public NamedScriptLibrary {
public:
    LuaBlueprintLib() : NamedScriptLibrary("blueprint") {}
    // "blueprint_dump()" (LuaBlueprintLib.cpp, BlueprintManager.h).
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
};
// The simulation visuals' library (LuaSimVis.cpp): lists the render
// handlers, switches them by name (simvis_toggle("name"), case ignored,
// returns the new state) and switches the options of the shadow,
// bound-volume, animator and decorator handlers; reloads the effects and
// traces the camera. A handler missing is reported with a printed line.
class LuaSimVis final : public NamedScriptLibrary {
public:
    // Longer channel names are not looked up (no handler has one).
    static constexpr size_t kMaxChannelName = 255;

    LuaSimVis() : NamedScriptLibrary("simvis") {}
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
    // The mouse-over statistics switch (ingame_stats_mouseover_toggle).
    static bool IsMouseOverStatsOn();
};

// Also the game's way to attach its objects to the libraries above
// (GameLuaLinks), registered while the libraries exist.
class ScriptLibraries final : public GameLuaLinks {
public:
    // Builds the libraries and adds each to LuaLibMan, in the order above.
    ScriptLibraries();
    // Removes them from LuaLibMan.
    ~ScriptLibraries() override;
    ScriptLibraries(const ScriptLibraries&) = delete;
    ScriptLibraries& operator=(const ScriptLibraries&) = delete;

    void AttachCamera(void* cameraController, Zarv* events) override { LuaCameraLib::Attach(cameraController, events); }
    void DetachCamera() override { LuaCameraLib::Detach(); }
    void AttachAnimator(Zarv* events) override { LuaAnimatorLib::Attach(events); }
    void DetachAnimator() override { LuaAnimatorLib::Detach(); }
    void AttachNISlet(World* world, void* cameraController) override { LuaNISletLib::Attach(world, cameraController); }
    void DetachNISlet() override { LuaNISletLib::Detach(); }
    void AttachSound(World* world) override { LuaSoundLib::Attach(world); }
    void DetachSound() override { LuaSoundLib::Detach(); }

private:
    struct Entry {
        const char* name;
        std::unique_ptr<LuaLibrary> library;
    };
    std::vector<Entry> m_libraries;
};
