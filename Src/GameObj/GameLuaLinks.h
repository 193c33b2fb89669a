#pragma once
// The running game's objects that the program's script libraries (camera,
// animator, cinematics, sound) work on. Those libraries sit above the game
// object, so the one who owns them registers an implementation here and
// the game object hands its objects over through it while a game's script
// states exist. Without a registered implementation the hand-over does
// nothing. Main thread only.
class World;
class Zarv;

class GameLuaLinks {
public:
    virtual ~GameLuaLinks() = default;

    // The camera library: the game's camera controller (opaque here) and
    // the mission scripts' event system.
    virtual void AttachCamera(void* cameraController, Zarv* events) = 0;
    virtual void DetachCamera() = 0;
    // The animator library: the mission scripts' event system.
    virtual void AttachAnimator(Zarv* events) = 0;
    virtual void DetachAnimator() = 0;
    // The cinematics library: the world and the camera controller.
    virtual void AttachNISlet(World* world, void* cameraController) = 0;
    virtual void DetachNISlet() = 0;
    // The sound library: the world.
    virtual void AttachSound(World* world) = 0;
    virtual void DetachSound() = 0;

    // Registers `links` (not owned; null withdraws the registration).
    static void Set(GameLuaLinks* links);
    static GameLuaLinks* Get();
};
