/*
 * Holds the game objects that some script libraries work on, and makes the libraries known to
 * LuaLibMan. Attach calls store plain pointers in one shared record, the getters hand them out,
 * and a detach sets them back to null, so callers must expect null. The constructor builds the
 * libraries, adds them by name and then publishes itself through GameLuaLinks; the destructor
 * withdraws that link before it removes the names.
 */
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Script/LuaConfig.h"
#include "Src/GameObj/LLGameObj_Game.h"

namespace {
// What the game attached (see GameLuaLinks); null while detached.
struct AttachedGame {
    // Camera and NISlet keep separate copies of their controller, so detaching one leaves the
    // other's pointer set.
    void* cameraControllerOfCamera = nullptr;
    Zarv* eventsOfCamera = nullptr;
    Zarv* eventsOfAnimator = nullptr;
    World* worldOfNISlet = nullptr;
    void* cameraControllerOfNISlet = nullptr;
    World* worldOfSound = nullptr;
};
AttachedGame g_attached;
} // namespace

void LuaCameraLib::Attach(void* cameraController, Zarv* events)
{
    g_attached.cameraControllerOfCamera = cameraController;
    g_attached.eventsOfCamera = events;
}

void LuaCameraLib::Detach()
{
    g_attached.cameraControllerOfCamera = nullptr;
    g_attached.eventsOfCamera = nullptr;
}

void* LuaCameraLib::GetCameraController()
{
    return g_attached.cameraControllerOfCamera;
}

Zarv* LuaCameraLib::GetEventSystem()
{
    return g_attached.eventsOfCamera;
}

void LuaAnimatorLib::Attach(Zarv* events)
{
    g_attached.eventsOfAnimator = events;
}

void LuaAnimatorLib::Detach()
{
    g_attached.eventsOfAnimator = nullptr;
}

Zarv* LuaAnimatorLib::GetEventSystem()
{
    return g_attached.eventsOfAnimator;
}

void LuaNISletLib::Attach(World* world, void* cameraController)
{
    g_attached.worldOfNISlet = world;
    g_attached.cameraControllerOfNISlet = cameraController;
}

void LuaNISletLib::Detach()
{
    g_attached.worldOfNISlet = nullptr;
    g_attached.cameraControllerOfNISlet = nullptr;
    // The current path is not part of g_attached, so nulling the two pointers would not drop it.
    ForgetCurrentPath();
}

World* LuaNISletLib::GetWorld()
{
    return g_attached.worldOfNISlet;
}

void* LuaNISletLib::GetCameraController()
{
    return g_attached.cameraControllerOfNISlet;
}

void LuaSoundLib::Attach(World* world)
{
    g_attached.worldOfSound = world;
}

void LuaSoundLib::Detach()
{
    g_attached.worldOfSound = nullptr;
}

World* LuaSoundLib::GetWorld()
{
    return g_attached.worldOfSound;
}

bool NamedScriptLibrary::Register(LuaConfig& config)
{
    (void)config;
    return true;
}

bool NamedScriptLibrary::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}

ScriptLibraries::ScriptLibraries()
{
    auto add = [this](std::unique_ptr<NamedScriptLibrary> library) {
        // Read before the move below empties the pointer; Entry holds a plain LuaLibrary.
        const char* name = library->GetName();
        m_libraries.push_back({name, std::move(library)});
    };
    // Added directly because its name comes from kName, not through the helper's GetName().
    m_libraries.push_back({LLGameObj_Game::kName, std::make_unique<LLGameObj_Game>()});
    add(std::make_unique<LuaGameMisc>());
    add(std::make_unique<LuaLocalizer>());
    add(std::make_unique<LuaQuon>());
    add(std::make_unique<LuaCameraLib>());
    add(std::make_unique<LuaGameEngine>());
    add(std::make_unique<LuaSoundLib>());
    add(std::make_unique<LuaNISletLib>());
    add(std::make_unique<LuaAnimatorLib>());
    add(std::make_unique<LuaBlueprintLib>());
    add(std::make_unique<LuaSimVis>());
    for (Entry& entry : m_libraries) {
        // LuaLibMan gets a raw pointer while m_libraries keeps ownership.
        LuaLibMan::AddLibrary(entry.name, entry.library.get());
    }
    GameLuaLinks::Set(this);
}

ScriptLibraries::~ScriptLibraries()
{
    // The check leaves the link alone if another instance has since been set.
    if (GameLuaLinks::Get() == this) GameLuaLinks::Set(nullptr);
    // Members are destroyed after this body, so the names are removed while the libraries still
    // exist.
    for (Entry& entry : m_libraries) {
        LuaLibMan::RemLibrary(entry.name, entry.library.get());
    }
}
