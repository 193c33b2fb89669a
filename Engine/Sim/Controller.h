#pragma once
// The game rules' companions of an entity or squad: they hold the rules'
// state of the object and decide what it does each tick. A saved game keeps
// each controller's own state, written inside a chunk opened for it.

class Chunky;

class EntityController {
public:
    // 1: a unit that moves on its own; 2: a static object.
    enum Kind { Kind_Unit = 1, Kind_Static = 2 };

    virtual ~EntityController() = default;
    virtual int GetKind() const = 0;
    virtual void SaveState(Chunky& chunky) const { (void)chunky; }
    virtual void LoadState(Chunky& chunky) { (void)chunky; }
};

class SquadController {
public:
    virtual ~SquadController() = default;
    // Forgets orders and returns to idle.
    virtual void ResetState() = 0;
    virtual void SaveState(Chunky& chunky) const { (void)chunky; }
    virtual void LoadState(Chunky& chunky) { (void)chunky; }
};
