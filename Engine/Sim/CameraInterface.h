#pragma once
// How the simulation and the game rules move the player's camera: the
// program implements it over its game camera and hands one object per game
// to the rules.
//
// Points are world positions (x, z on the ground, y up); angles are
// radians. Getters write the point to `out` and return it. The program's
// controller may refuse the player's commands (an input gate closed by a
// script): the commands then do nothing, the getters still answer.
//
// The order of the operations is part of the interface.
#include "Engine/Sim/EntityGroup.h"

namespace Math {
struct Vector3f;
}

class CameraInterface {
public:
    virtual ~CameraInterface() = default;
    // Keeps the camera on the group (on its first entity when focusFirst);
    // an empty group is ignored.
    virtual void FollowEntities(const EntityGroup& group, bool focusFirst) = 0;
    // Jumps to the point and stops following.
    virtual void FocusOn(const Math::Vector3f& point) = 0;
    // Whether the camera follows exactly these entities (in any order).
    virtual bool IsFollowing(const EntityGroup& group) = 0;
    virtual void FocusNextEntity() = 0;
    virtual void FocusPreviousEntity() = 0;
    virtual void StopFollowing() = 0;
    // Glides to the point (a follow in progress goes on).
    virtual void SetTarget(const Math::Vector3f& point) = 0;
    virtual Math::Vector3f& GetTarget(Math::Vector3f& out) = 0;
    virtual void SetPosition(const Math::Vector3f& point) = 0;
    virtual Math::Vector3f& GetPosition(Math::Vector3f& out) = 0;
    virtual void SetDeclination(float radians) = 0;
    virtual float GetDeclination() = 0;
    virtual void SetOrbit(float radians) = 0;
    virtual float GetOrbit() = 0;
    virtual void SetDistance(float distance) = 0;
    virtual float GetDistance() = 0;
    // Jumps to the goals at once and stops following.
    virtual void SnapView() = 0;
};
