#pragma once
// The key-framed spline a cinematic animation travels along. Every per-key
// value (position, speed, tension, continuity, bias, angles, look and zoom
// distances, shake, names, targets) is one channel, interpolated with the
// same Kochanek-Bartels spline over a parameter u in [0, 1], the tension,
// continuity and bias channels shaping all of them.
//
// A channel for k keys holds k + 2 entries: entry i + 1 is key i, and the
// two end entries copy their neighbours before the channel is evaluated or
// written. The path measures its own arc length (key lengths: the length
// of the curve from key 0 to each key) so that animations move by distance,
// and derives a look vector and look angles per key; base angles of
// kDeriveAngle follow the look vector.
//
// Chunk (all little-endian; counts include both end entries unless said):
//   folder "PATH" 2006
//     data "DATA" 2004: resolution i32, show speed u8, show path u8
//     19 x data "FSPL" 2000 named by channel ("pathLength", "pathx", "pathy",
//       "pathz", "basepathx", "basepathy", "basepathz", "speed", "tension",
//       "continuity", "bias", "time", "roll", "decl", "baseDecl", "rot",
//       "baseRot", "lookDist", "zoomDist"): count i32, count x f32
//     data "SSPL" 2000 "name": count i32, count strings
//     data "GSPL" 2000 "target": keys i32, keys x {kind i32, id i32}
//     data "PSPL" 2000 "pathtarget" (folder above 2004): keys x {anim id, key}
//     data "FSPL" 2000 "shake" (folder 2006 and above)
// Every keyed channel must hold as many entries as "pathx" (the time
// channel is kept as stored): a path that disagrees is refused on read
// with Error_BadData, so that no evaluation ever reads past a channel; so
// is one holding a NaN or an infinity in a channel that is not rebuilt on
// reading (all but "pathLength", "decl" and "rot"), or a negative speed.
//
// Main thread only.
#include "math/Vector3f.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Chunky;
class SimTerrain;
struct CameraDesc;

struct PathTarget {
    enum Kind : int32_t { Kind_None = 0, Kind_EGroup = 1, Kind_SGroup = 2 };
    int32_t kind = Kind_None;
    int32_t id = -1;
    friend bool operator==(const PathTarget&, const PathTarget&) = default;
};

// Another path animation's key to look at: -1 for none; a key index of -1
// means the key with the same index.
struct PathLookTarget {
    int32_t animationId = -1;
    int32_t keyIndex = -1;
    friend bool operator==(const PathLookTarget&, const PathLookTarget&) = default;
};

// Where the mission-scripting group a key aims at stands: the average
// position of the EGroup's spawned entities, or of the SGroup's squads
// (each its entities' average; squads without entities skipped). The game
// gives one to the cinematics table; without one no target is found.
class PathTargetLocator {
public:
    enum Result : int32_t { Result_Found, Result_NoGroup, Result_Empty };
    virtual ~PathTargetLocator() = default;
    virtual Result Locate(const PathTarget& target, Math::Vector3f& position) const = 0;
};

struct PathKey {
    Math::Vector3f position{0.0f, 0.0f, 0.0f}; // the base position
    float speed = 14.0f;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    std::array<char, 64> name{};
    float lookDistance = 1.0f;
    float declination = 36000.0f; // the base declination
    float zoomDistance = 1024.0f;
    float rotation = 36000.0f; // the base rotation
    float roll = 0.0f;
    float shake = 1.0f;
    PathTarget target;
    PathLookTarget pathTarget;
};

class Path {
public:
    // A base angle of this value is derived from the look vector.
    static constexpr float kDeriveAngle = 36000.0f;
    // A zoom distance of this value leaves the key where it was placed.
    static constexpr float kNoZoom = 1024.0f;
    static constexpr uint32_t kVersion = 2006;

    // Direction to angle (radians), installed by camera paths.
    struct AngleHook {
        void* context = nullptr;
        float (*function)(void* context, const Math::Vector3f& direction) = nullptr;
    };

    Path();
    virtual ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // A key with the default values at that place, made the only selected
    // key.
    virtual void AddKey(const Math::Vector3f& position);
    virtual void RemoveKey(size_t index);
    // Before key `index` (appended when beyond the last key).
    virtual void InsertKey(size_t index, const Math::Vector3f& position);
    virtual void SetBasePosition(size_t index, const Math::Vector3f& position);
    // The editor's drawing: the speed curve (with show speed), the keys'
    // markers with their look lines, the placed curve in the path colour
    // and the moved curve in white; points are projected through the
    // camera and markers drop a line to the ground (terrain may be null).
    virtual void Render(const CameraDesc& camera, const SimTerrain* terrain);

    size_t GetKeyCount() const { return m_x.size() - 2; }
    // The key's stored values; false when there is no such key.
    bool GetKey(size_t index, PathKey& out) const;
    void InsertKeyData(size_t index, const PathKey& key);
    void Clear();

    Math::Vector3f GetPosition(float u) const;
    Math::Vector3f GetKeyPosition(size_t index) const;
    // The arc length from key 0 to that key (0 without such a key).
    float GetKeyLength(size_t index);
    // The arc length from key 0 to the last key.
    float GetLength();
    // The parameter at a distance along the curve; `hint` (may be null)
    // names the segment to start from and receives the one found.
    float DistanceToParameter(float distance, int32_t* hint);
    // Rotation, declination and roll at u.
    void GetAngles(float u, float& rotation, float& declination, float& roll);
    float GetShake(float u);
    float GetSpeed(float u) const;
    float GetArcLength(float from, float to) const;
    const Math::Vector3f& GetLookVector(size_t index);
    float GetKeyDeclination(size_t index);
    float GetKeyRotation(size_t index);

    // Makes the derived data current (key lengths, look vectors, angles),
    // then puts the keys around `index` back on their base positions.
    void Refresh();
    void RefreshKeysAround(size_t index);

    void SetRotationHook(const AngleHook& hook) { m_rotationHook = hook; }
    void SetDeclinationHook(const AngleHook& hook) { m_declinationHook = hook; }
    void SetColours(uint32_t keyColour, uint32_t pathColour)
    {
        m_keyColour = keyColour;
        m_pathColour = pathColour;
    }
    uint32_t GetKeyColour() const { return m_keyColour; }
    uint32_t GetSelectedKeyColour() const { return m_selectedKeyColour; }
    // The saved show-path byte and the editor's own (not saved): the path
    // is drawn when either is set.
    void SetShowPath(bool show) { m_showPath = show; }
    void SetShowPathUnsaved(bool show) { m_showPathUnsaved = show; }
    bool IsShown() const { return m_showPath || m_showPathUnsaved; }
    uint32_t GetPathColour() const { return m_pathColour; }
    const std::vector<size_t>& GetSelection() const { return m_selection; }

    std::vector<float>& GetSpeedChannel() { return m_speed; }
    std::vector<float>& GetRollChannel() { return m_roll; }
    const std::vector<float>& GetTimeChannel() const { return m_time; }

    void Write(Chunky& chunky);
    // Error_BadData for a path whose channels disagree or do not fit, or
    // hold a value that is not a finite number or a negative speed. A read
    // that fails leaves the path as it was.
    void Read(Chunky& chunky);

    // The old layout of path animations: the "SPLS" folder with position,
    // speed, tension, continuity, bias and names; every other value of a
    // key takes its default.
    void ReadOldSplines(Chunky& chunky);
    // The old camera values: "SPLS" with look distance, declination, zoom
    // distance, rotation and roll (degrees) and the targets; angles are
    // then derived from the look vectors.
    void ReadOldCameraSplines(Chunky& chunky);

private:
    using Name = std::array<char, 64>;

    std::vector<float>* FloatChannel(size_t index);
    void InsertEntries(size_t entry, const PathKey& key);
    void RefreshEnds();
    void MarkStale() { m_stale = true; }
    void RebuildDerived();
    void RebuildKeyLengths();
    void RebuildLookVectors();
    void RebuildAngles();
    float DeriveDeclination(const Math::Vector3f& v) const;
    float DeriveRotation(const Math::Vector3f& v) const;
    float Evaluate(const std::vector<float>& channel, float u) const;
    // The reads proper, each into a path of its own (see Read).
    void ReadChannels(Chunky& chunky);
    void ReadOldSplineChannels(Chunky& chunky);
    void ReadOldCameraChannels(Chunky& chunky);
    // Gives `read` this path's angle hooks and, with `withKeys`, its keys.
    void PrepareRead(Path& read, bool withKeys);
    // Takes over what a read replaces (keys, derived data, the saved
    // settings, the selection); colours, hooks and the unsaved show byte
    // stay.
    void TakeReadMembers(Path& read);
    template <typename Visit>
    void VisitReadMembers(Path& other, Visit visit);
    void CheckKeyedCounts() const;
    // Targets of read files: none gets id -1; a group the world does not
    // have (or an unknown kind) becomes none.
    void CheckTargets();
    // With the warning of a missing or empty group when not found.
    bool LocateTarget(const PathTargetLocator* locator, const PathTarget& target, Math::Vector3f& out) const;
    // Key defaults for every key of the channels the old layout lacks.
    void FillDefaults();

    int32_t m_resolution = 16;
    std::vector<float> m_x, m_y, m_z;
    std::vector<float> m_baseX, m_baseY, m_baseZ;
    std::vector<float> m_speed, m_tension, m_continuity, m_bias, m_time;
    std::vector<float> m_lookDist, m_decl, m_zoomDist, m_rot, m_roll, m_shake, m_baseDecl, m_baseRot;
    std::vector<Name> m_names;
    std::vector<PathTarget> m_targets;
    std::vector<PathLookTarget> m_pathTargets;
    std::vector<Math::Vector3f> m_lookVectors;
    bool m_stale = false;
    std::vector<float> m_keyLengths;
    float m_tolerance = 0.001f;
    uint32_t m_keyColour = 0;
    uint32_t m_pathColour = 0;
    uint32_t m_selectedKeyColour = 0xFFFF0000u;
    bool m_showSpeed = false;
    bool m_showPath = false;
    bool m_showPathUnsaved = false;
    std::vector<size_t> m_selection;
    AngleHook m_rotationHook;
    AngleHook m_declinationHook;
};
