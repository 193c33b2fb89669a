#pragma once
// The cinematic animations that travel along a Path: PathAnim, their base,
// moves a distance along its path at the speed the path gives at the
// current point and publishes the point, the angles and the shake weight.
// Around the run it has two timed phases: a lead-in that blends from the
// blend start point to the blend end point, and an arrival after the end.
//   idle -> Play -> lead-in -> run -> Stop -> arrival -> Finish -> idle
// CameraAnim flies the cinematic camera input (CameraNIS); MoveAnim walks a
// group of entities through the world's transform overrides, keeping their
// formation around a leader and (by default) on the ground; ObjAnim is the
// same for objects that keep the path's height.
//
// Chunks (little-endian):
//   folder "PANM" 2004: folder "BASE" (NISletAnim); data "DATA" 2004:
//     lead-in duration f32, arrival duration f32 (each kept only from 0 to
//     an hour, else 0 with a warning); folder "PATH" (Path)
//   old "PANM" 2000: "BASE"; "DATA" 2000 (the same two floats); folder
//     "SPLS" 2000 with the position, speed, tension, continuity and bias
//     "FSPL" channels and the "SSPL" names
//   folder "CANM" 2004: "PANM". Old "CANM" 2000: "PANM"; optional data
//     "DATA" 2000: hold at end u8; folder "SPLS" 2000: "FSPL" look distance,
//     declination, zoom distance, rotation, roll (degrees); "GSPL" targets
//   folder "MANM" 2004: "PANM"; data "PDTA" 2000: ground u8 (2003 and
//     older: skipped whole)
//   folder "OANM" 2004: "PANM"
// Saved games add each animation's run (NISletAnim::WritePlayState): the
// base state, then phase bytes, progress, start and stop distances,
// elapsed, blend points, speed, distance, segment hint and the hold byte
// (read so that the run still ends: numbers that are not finite take
// defaults, a negative elapsed time is 0).
//
// Main thread only.
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletPath.h"

#include "Engine/Sim/EntityGroup.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <memory>
#include <vector>

class World;

class PathAnim : public NISletAnimTempl<NISletAnim::Type_Path> {
public:
    enum Kind : int32_t { Kind_Move = 2, Kind_Camera = 3, Kind_Object = 4 };
    static constexpr uint32_t kVersion = 2004;

    explicit PathAnim(int32_t kind);
    ~PathAnim() override;

    bool Read(Chunky& chunky) override;
    bool Write(Chunky& chunky) const override;
    bool Play(const NISletPlayRequest& request) override;
    bool Update(float dt) override;
    bool Stop() override;
    void WritePlayState(Chunky& chunky) const override;
    void ReadPlayState(Chunky& chunky) override;

    // The path, and while playing a magenta marker at the current point
    // with a red line along the heading.
    virtual void Render(const CameraDesc& camera, const SimTerrain* terrain);
    virtual void Advance(float dt);
    virtual void Blend(float t);
    virtual void Finish();
    // True when `distance` has reached the stop distance.
    virtual bool Evaluate(float dt, float distance, float& speed, int32_t& hint);

    int32_t GetKind() const { return m_kind; }
    Path& GetPath() { return *m_path; }
    const Path& GetPath() const { return *m_path; }

    void SetStartDistance(float distance) { m_startDistance = distance; }
    float GetStartDistance() const { return m_startDistance; }
    // -1 (or less) runs to the last key.
    void SetStopDistance(float distance) { m_stopDistance = distance; }
    float GetStopDistance();
    void SetLeadInDuration(float seconds) { m_leadInDuration = seconds; }
    void SetArrivalDuration(float seconds) { m_arrivalDuration = seconds; }
    float GetLeadInDuration() const { return m_leadInDuration; }
    float GetArrivalDuration() const { return m_arrivalDuration; }
    void SetBlendPoints(const Math::Vector3f& start, const Math::Vector3f& end)
    {
        m_blendStart = start;
        m_blendEnd = end;
    }

    bool InLeadIn() const { return m_leadIn; }
    bool InArrival() const { return m_arrival; }
    float GetProgress() const { return m_progress; }
    float GetDistance() const { return m_distance; }
    float GetSpeed() const { return m_speed; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    float GetRotation() const { return m_rotation; }
    float GetDeclination() const { return m_declination; }
    float GetRoll() const { return m_roll; }
    float GetShake() const { return m_shake; }

    void JumpToDistance(float distance);
    void JumpToKey(size_t index);
    // Finishes `other` (when it plays) and starts here without a lead-in.
    bool TakeOver(PathAnim* other);

protected:
    // The run from the start distance; what a replay of a playing
    // animation does.
    void Restart();
    // The distance a run step of dt reaches: forwards at the current speed,
    // never past the stop distance.
    float AdvancedDistance(float dt);
    // The hold byte of the subclasses that have one, for the play state.
    virtual bool* HoldAtEndByte() { return nullptr; }
    const bool* HoldAtEndByte() const { return const_cast<PathAnim*>(this)->HoldAtEndByte(); }
    // Reads "PANM" in either layout.
    void ReadPathAnimFolder(Chunky& chunky);

    bool m_leadIn = false;
    bool m_arrival = false;
    float m_progress = 0.0f;
    float m_startDistance = 0.0f;
    float m_stopDistance = -1.0f;
    float m_leadInDuration = 0.0f;
    float m_arrivalDuration = 0.0f;
    float m_elapsed = 0.0f;
    Math::Vector3f m_blendStart{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_blendEnd{0.0f, 0.0f, 0.0f};
    float m_declination = 0.0f;
    float m_rotation = 0.0f;
    float m_roll = 0.0f;
    float m_shake = 1.0f;
    float m_speed = 0.0f;
    float m_distance = 0.0f;
    Math::Vector3f m_position{0.0f, 0.0f, 0.0f};
    int32_t m_hint = 0;
    NISletCallback m_callback;
    std::unique_ptr<Path> m_path;
    int32_t m_kind;
};

class CameraAnim final : public PathAnim {
public:
    CameraAnim();

    bool Read(Chunky& chunky) override;
    bool Write(Chunky& chunky) const override;
    bool Play(const NISletPlayRequest& request) override;
    bool Stop() override;
    void Blend(float t) override;
    bool Evaluate(float dt, float distance, float& speed, int32_t& hint) override;

    void SetHoldAtEnd(bool hold) { m_holdAtEnd = hold; }
    bool GetHoldAtEnd() const { return m_holdAtEnd; }

    // The camera path's direction hooks: rotation atan2(z, x) - pi/2 and
    // declination acos(y / |v|) - pi/2, the rotation wrapped into [0, 2pi).
    static float RotationFromDirection(void* context, const Math::Vector3f& direction);
    static float DeclinationFromDirection(void* context, const Math::Vector3f& direction);
    // Into [0, 2pi); 0 stays 0.
    static float WrapAngle(float angle);

protected:
    bool* HoldAtEndByte() override { return &m_holdAtEnd; }

private:
    bool m_holdAtEnd = false;
};

class MoveAnim : public PathAnim {
public:
    MoveAnim();
    ~MoveAnim() override;

    bool Read(Chunky& chunky) override;
    bool Write(Chunky& chunky) const override;
    bool Play(const NISletPlayRequest& request) override;
    bool Stop() override;
    void Advance(float dt) override;
    void Blend(float t) override;
    bool Evaluate(float dt, float distance, float& speed, int32_t& hint) override;
    void ReadPlayState(Chunky& chunky) override;
    // Also a white box of half-extents (1, 2, 3) where the group stands, or
    // at the first selected key.
    void Render(const CameraDesc& camera, const SimTerrain* terrain) override;

    // The group moved; the leader is the entity nearest its centre, and
    // the others keep their offsets from it (measured at the first play
    // when no world is known yet). While playing, the world's overrides
    // follow the new group at once.
    void SetGroup(const EntityGroup& group);
    const EntityGroup& GetGroup() const { return m_group; }
    bool HasLeader() const { return m_hasLeader; }
    uint32_t GetLeader() const { return m_leader; }
    // A positive finite speed replaces the path's speeds (keeping the first
    // saved copy); any other restores them.
    void OverrideSpeed(float speed);
    void SetHoldAtEnd(bool hold) { m_holdAtEnd = hold; }
    bool GetGround() const { return m_ground; }
    const Math::Matrix43f& GetTransform() const { return m_transform; }

    // The transform the world asks for an overridden entity: false ends
    // the override (when the animation stopped or the entity left the
    // group), which hands its squad back to its controller.
    bool TransformEntity(uint32_t entityId, Math::Matrix43f& out);

protected:
    MoveAnim(int32_t kind, bool ground);
    bool* HoldAtEndByte() override { return &m_holdAtEnd; }
    void ReadMoveFolder(Chunky& chunky, uint32_t id);
    void WriteMoveFolder(Chunky& chunky, uint32_t id, bool withGround) const;

private:
    void RebuildTransform();
    // Leader and offsets from the entities' places; waits for the world
    // when the group was set before the first play.
    void BuildFormation();
    void RegisterOverrides();
    void ReleaseEntity(uint32_t entityId);

    World* m_world = nullptr;
    EntityGroup m_group;
    bool m_hasLeader = false;
    bool m_formationPending = false;
    uint32_t m_leader = 0;
    std::vector<Math::Vector3f> m_offsets;
    Math::Matrix43f m_transform;
    bool m_ground;
    std::vector<float> m_savedSpeeds;
    bool m_speedOverridden = false;
    bool m_holdAtEnd = false;
    bool m_heldAtEnd = false; // paused at the end once already
    // Shared with the world's override callbacks, which find the animation
    // through it; cleared when the animation goes, so a callback outliving
    // it just ends its override.
    std::shared_ptr<MoveAnim*> m_self;
};

class ObjAnim final : public MoveAnim {
public:
    ObjAnim();
    bool Read(Chunky& chunky) override;
    bool Write(Chunky& chunky) const override;
};
