/*
 * Runs timed travel along a path and hands the result to the cinematic camera or to a group of
 * entities. Update drives a playing animation: it works through the lead-in or arrival if one is
 * on, and otherwise calls Advance, which turns the last sampled speed into a new distance and has
 * Evaluate sample the path there. Evaluate and Blend are virtual, so the shared steps here also
 * push values to the camera or rebuild the group's transform. The world pulls entity transforms
 * through callbacks registered when a move starts. Read and Write, and the two play-state methods,
 * must keep the same field order.
 */
#include "Simulation/NISletPathAnim.h"

#include "Simulation/CameraEffects.h"
#include "Simulation/CameraNIS.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/Dictionary.h"
#include "math/MathFunc.h"
#include "math/NumberParse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kOldVersion = 2000;
// Equal to kOldVersion only by number: this one tags the ground chunk that is still written today,
// while kOldVersion marks the old layouts. Changing one must not change the other.
constexpr uint32_t kGroundVersion = 2000;
constexpr uint32_t kNislAnimWarn = DB_CODE("NISL");
// Blend points nearer than this (squared) need no blend.
constexpr float kNoBlendSquared = 1.0000001e-6f;
// The longest lead-in or arrival a file may give. Far longer ones would
// never end: once the elapsed time is large enough, a frame's time step no
// longer adds to it (at 30 frames a second, after some 150 hours).
constexpr float kMaxPhaseSeconds = 3600.0f;

// A phase duration from a file, or 0 when it is not a number of seconds
// from 0 to the longest kept.
float KeptDuration(float seconds, const char* what, const char* name)
{
    // NaN fails both comparisons and so falls through to the warning and 0.
    if (seconds >= 0.0f && seconds <= kMaxPhaseSeconds) return seconds;
    dbWarningf(kNislAnimWarn, "Path animation %s: %s of %g seconds not kept", name, what, static_cast<double>(seconds));
    return 0.0f;
}

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

constexpr uint32_t AnimID(const char* text)
{
    return Chunky::MakeID(text);
}

void WritePoint(ByteStreamAdapter& out, const Math::Vector3f& p)
{
    out.Write(p.x);
    out.Write(p.y);
    out.Write(p.z);
}

Math::Vector3f ReadPoint(ByteStreamAdapter& in)
{
    // Read in separate statements because the stream order x, y, z must match WritePoint.
    Math::Vector3f p;
    p.x = FiniteOr(in.ReadFloat(), 0.0f);
    p.y = FiniteOr(in.ReadFloat(), 0.0f);
    p.z = FiniteOr(in.ReadFloat(), 0.0f);
    return p;
}

Math::Vector3f EntityPosition(const Entity& entity)
{
    Math::Vector3f p;
    entity.GetPosition(p.x, p.y, p.z);
    return p;
}

} // namespace

// --- PathAnim ---------------------------------------------------------------

PathAnim::PathAnim(int32_t kind) : m_path(std::make_unique<Path>()), m_kind(kind) {}

// Play puts the animation among the active ones; one destroyed in mid-run must not stay listed
// there.
PathAnim::~PathAnim()
{
    RemoveFromActive();
}

float PathAnim::GetStopDistance()
{
    // Written so that NaN, too, means the end of the path.
    if (!(m_stopDistance > -1.0f)) return m_path->GetLength();
    return m_stopDistance;
}

// Uses the speed sampled at the previous point. With a stop distance of 10, a distance of 9.5, a
// speed of 30 and a dt of 0.1, the step of 3 is cut to land on exactly 10, which Evaluate then
// reports as reached.
float PathAnim::AdvancedDistance(float dt)
{
    // Only forwards: a step that is not a positive number (a speed gone
    // negative or NaN between keys) would keep the run from ever reaching
    // its stop distance, even when skipped to it.
    const float step = dt * m_speed;
    const float stop = GetStopDistance();
    return step > 0.0f ? std::min(m_distance + step, stop) : std::min(m_distance, stop);
}

bool PathAnim::Play(const NISletPlayRequest& request)
{
    m_callback = request.callback;
    m_path->GetLength();
    m_distance = m_startDistance;
    m_hint = 0;
    // Samples the start point now because AdvancedDistance needs m_speed before the first run step
    // can move at all.
    Evaluate(0.0f, m_distance, m_speed, m_hint);
    m_progress = 0.0f;
    m_leadIn = true;
    m_elapsed = 0.0f;
    // With the two blend points together there is nothing to show, so the lead-in counts as
    // already elapsed and the first Update just closes it instead of waiting out its duration.
    if ((m_blendEnd - m_blendStart).LengthSquared() < kNoBlendSquared) m_elapsed = m_leadInDuration;
    SetPlaying(true);
    SetPaused(false);
    AddToActive();
    return true;
}

// Goes straight to the run without a lead-in and keeps the callback given to the earlier Play.
void PathAnim::Restart()
{
    m_distance = m_startDistance;
    m_hint = 0;
    m_leadIn = false;
    m_arrival = false;
    SetPaused(false);
    Evaluate(0.0f, m_distance, m_speed, m_hint);
}

// Returns true only when called while not playing. The call that finishes the animation still
// returns false, so its end shows in the return value one call later.
bool PathAnim::Update(float dt)
{
    if (!IsPlaying()) return true;
    if (IsPaused()) return false;
    // The phase tests are written so that a NaN duration ends the phase.
    if (m_leadIn) {
        // Closing the lead-in takes an Update of its own. With a duration of 1 and a dt of 0.4,
        // three calls blend at 0.4, 0.8 and 1, the fourth clears the flag and the fifth moves
        // along the path. A zero duration leaves here too, before the division below.
        if (!(m_elapsed < m_leadInDuration)) {
            m_leadIn = false;
            return false;
        }
        m_elapsed += dt;
        m_progress = std::min(m_elapsed / m_leadInDuration, 1.0f);
        Blend(m_progress);
        return false;
    }
    if (m_arrival) {
        // Without a timed arrival no blend step would run, so the end point is applied here before
        // the test below finishes the animation in the same call.
        if (m_arrivalDuration == 0.0f) {
            m_progress = 1.0f;
            Blend(1.0f);
        }
        if (!(m_elapsed < m_arrivalDuration)) {
            Finish();
            return false;
        }
        m_elapsed += dt;
        m_progress = std::min(m_elapsed / m_arrivalDuration, 1.0f);
        Blend(m_progress);
        return false;
    }
    // Reached only in the run, as both phases return earlier. Advance then samples the path at the
    // stop distance, so the skipped animation still shows its last point before it ends.
    if (IsSkipping()) m_distance = GetStopDistance();
    Advance(dt);
    return false;
}

void PathAnim::Advance(float dt)
{
    m_distance = AdvancedDistance(dt);
    // Evaluate overwrites m_speed with the speed at the new point, which the next step will use.
    if (Evaluate(dt, m_distance, m_speed, m_hint)) Stop();
}

// Linear: t of 0.25 gives three quarters of the start point plus a quarter of the end point.
void PathAnim::Blend(float t)
{
    m_position = m_blendStart * (1.0f - t) + m_blendEnd * t;
}

void PathAnim::Finish()
{
    m_leadIn = false;
    m_arrival = false;
    SetPlaying(false);
    // Cleared before the call: the callback may play this animation again.
    const NISletCallback callback = m_callback;
    if (callback.IsSet()) callback.Call(this);
    // If the callback played this animation again, it is running now and must stay among the
    // active ones.
    if (!IsPlaying()) RemoveFromActive();
}

// Turns the distance into a path parameter and samples each channel there. Speed and hint are
// passed by reference so that callers may sample into locals and leave m_speed and m_hint alone,
// while the position, angles and shake go to the members either way.
bool PathAnim::Evaluate(float dt, float distance, float& speed, int32_t& hint)
{
    (void)dt;
    // A negative hint would become a huge index in the unsigned cast, so it is raised to 0 first.
    m_path->RefreshKeysAround(static_cast<size_t>(std::max(hint, 0)));
    const float u = m_path->DistanceToParameter(distance, &hint);
    m_position = m_path->GetPosition(u);
    speed = m_path->GetSpeed(u);
    m_path->GetAngles(u, m_rotation, m_declination, m_roll);
    m_shake = m_path->GetShake(u);
    // Written so that a NaN (a path too long for a float to measure) ends
    // the run rather than never.
    return !(distance < GetStopDistance());
}

// Does not end the animation here but opens the arrival, blending from the current point to the
// blend end point; Update calls Finish once the arrival time is used up. Subclasses shorten this.
bool PathAnim::Stop()
{
    if (!IsPlaying()) return false;
    m_progress = 0.0f;
    m_elapsed = 0.0f;
    m_blendStart = m_position;
    m_arrival = true;
    // Already at the blend end point, so the arrival counts as elapsed and the next Update can
    // finish.
    if ((m_blendEnd - m_blendStart).LengthSquared() < kNoBlendSquared) m_elapsed = m_arrivalDuration;
    return true;
}

// Shows the path at the given distance without touching m_distance or m_speed. It also changes the
// range for later plays: they start at 0 and stop at this distance, or at the path's end if it is
// -1 or less.
void PathAnim::JumpToDistance(float distance)
{
    m_path->RefreshKeysAround(static_cast<size_t>(std::max(m_hint, 0)));
    m_startDistance = 0.0f;
    m_stopDistance = distance;
    float speed = 0.0f;
    Evaluate(0.0f, distance, speed, m_hint);
}

void PathAnim::JumpToKey(size_t index)
{
    JumpToDistance(m_path->GetKeyLength(index));
    // Keeps Update from moving a playing animation off the key.
    if (!IsPaused()) Pause();
}

bool PathAnim::TakeOver(PathAnim* other)
{
    if (other == nullptr || !other->IsPlaying()) return false;
    // Finished first, so the other animation's callback has run before this one starts.
    other->Finish();
    m_path->GetLength();
    m_distance = m_startDistance;
    m_hint = 0;
    Evaluate(0.0f, m_distance, m_speed, m_hint);
    // Both blend points are put on the path's start, so the Play below finds no gap to blend
    // across.
    m_blendStart = m_position;
    m_blendEnd = m_position;
    Play(NISletPlayRequest{});
    // Play has just switched the lead-in on; cleared here, the next Update moves along the path at
    // once.
    m_leadIn = false;
    Evaluate(0.0f, m_distance, m_speed, m_hint);
    return true;
}

// The version of the outer folder decides both the expected version of the data chunk and how the
// path is read. Each chunk opened here must be popped, or the caller's next read would start at
// the wrong level.
void PathAnim::ReadPathAnimFolder(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t version = chunky.ReadFolderChunk(AnimID("PANM"), kVersion).GetVersion();
    NISletAnim::Read(chunky);
    chunky.ReadDataChunk(AnimID("DATA"), version >= kVersion ? kVersion : kOldVersion);
    // Two values of four bytes each, checked before either is read.
    Chunky::CheckFitsInChunk(in, 2, 4, "Invalid path animation data");
    m_leadInDuration = KeptDuration(in.ReadFloat(), "lead-in", GetName());
    m_arrivalDuration = KeptDuration(in.ReadFloat(), "arrival", GetName());
    chunky.PopChunk();
    if (version >= kVersion) {
        m_path->Read(chunky);
    } else {
        dbTracef("NISL -- This file has old paths, the file needs to be resaved");
        m_path->ReadOldSplines(chunky);
    }
    chunky.PopChunk();
}

bool PathAnim::Read(Chunky& chunky)
{
    ReadPathAnimFolder(chunky);
    return true;
}

// Writes the current layout whatever was read, so an animation loaded from an old file is
// converted when saved.
bool PathAnim::Write(Chunky& chunky) const
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(AnimID("PANM"), kVersion);
    NISletAnim::Write(chunky);
    chunky.WriteDataChunk(AnimID("DATA"), kVersion);
    out.Write(m_leadInDuration);
    out.Write(m_arrivalDuration);
    chunky.PopChunk();
    m_path->Write(chunky);
    chunky.PopChunk();
    return true;
}

void PathAnim::WritePlayState(Chunky& chunky) const
{
    NISletAnim::WritePlayState(chunky);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint8_t>(m_leadIn ? 1 : 0));
    out.Write(static_cast<uint8_t>(m_arrival ? 1 : 0));
    out.Write(m_progress);
    out.Write(m_startDistance);
    out.Write(m_stopDistance);
    out.Write(m_elapsed);
    WritePoint(out, m_blendStart);
    WritePoint(out, m_blendEnd);
    out.Write(m_speed);
    out.Write(m_distance);
    out.Write(m_hint);
    const bool* hold = HoldAtEndByte();
    // Written even by a class without a hold flag, as 0, so that the record has the same size for
    // each kind.
    out.Write(static_cast<uint8_t>(hold && *hold ? 1 : 0));
}

void PathAnim::ReadPlayState(Chunky& chunky)
{
    NISletAnim::ReadPlayState(chunky);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Two phase bytes, thirteen four-byte values (progress, start, stop, elapsed, six blend
    // coordinates, speed, distance, hint) and the hold byte: 2 + 52 + 1 = 55 bytes. A field added
    // to WritePlayState must be counted here.
    Chunky::CheckFitsInChunk(in, 1, 2 + 4 * 13 + 1, "Invalid path animation play state");
    m_leadIn = in.ReadUInt8() != 0;
    m_arrival = in.ReadUInt8() != 0;
    // A run can reach numbers that are not finite (a path of far-flung keys
    // measures infinite), and the game must load what it saved: such
    // numbers are taken in forms that still end, a time before a phase's
    // start as its start, an infinite stop distance as the path's end.
    m_progress = std::clamp(FiniteOr(in.ReadFloat(), 0.0f), 0.0f, 1.0f);
    m_startDistance = FiniteOr(in.ReadFloat(), 0.0f);
    m_stopDistance = FiniteOr(in.ReadFloat(), -1.0f);
    m_elapsed = in.ReadFloat();
    // NaN and negative times become 0. Positive infinity is let through, since it is not below the
    // phase's duration and so ends the phase.
    if (!(m_elapsed >= 0.0f)) m_elapsed = 0.0f;
    m_blendStart = ReadPoint(in);
    m_blendEnd = ReadPoint(in);
    m_speed = FiniteOr(in.ReadFloat(), 0.0f);
    m_distance = FiniteOr(in.ReadFloat(), m_startDistance);
    m_hint = std::max(in.ReadInt32(), 0);
    const bool hold = in.ReadUInt8() != 0;
    // The byte has already been read from the stream, so a class without a hold flag stays in step
    // and just drops it.
    if (bool* byte = HoldAtEndByte()) *byte = hold;
    if (!IsPlaying()) return;
    // Back on the point it had reached; a phase shows its blend.
    int32_t hint = m_hint;
    // Sampled into locals so that the speed and hint just loaded are not overwritten.
    float speed = 0.0f;
    Evaluate(0.0f, m_distance, speed, hint);
    // Must follow Evaluate, which sets the position to the path point that the blend replaces.
    if (m_leadIn || m_arrival) Blend(m_progress);
}

// --- CameraAnim -------------------------------------------------------------

CameraAnim::CameraAnim() : PathAnim(Kind_Camera)
{
    m_path->SetColours(0xFFFFFFFFu, 0xFF9B9B00u);
    // Both hooks are static and ignore their context, so none is given.
    m_path->SetRotationHook({nullptr, &CameraAnim::RotationFromDirection});
    m_path->SetDeclinationHook({nullptr, &CameraAnim::DeclinationFromDirection});
}

float CameraAnim::WrapAngle(float angle)
{
    const float wrapped = ra::CameraBlend::WrapAngle(angle);
    // A whole negative turn lands on 2pi itself.
    return wrapped >= Math::kTwoPi ? 0.0f : wrapped;
}

float CameraAnim::RotationFromDirection(void* context, const Math::Vector3f& direction)
{
    (void)context;
    // A vertical direction has no heading; without this test atan2(0, 0) would yield 0 and the
    // result would be three quarters of a turn. Otherwise (0, 0, 1) gives pi/2 - pi/2 = 0, and (1,
    // 0, 0) gives -pi/2, wrapped to 3pi/2.
    if (direction.x == 0.0f && direction.z == 0.0f) return 0.0f;
    const float a = static_cast<float>(std::atan2(static_cast<double>(direction.z), static_cast<double>(direction.x))) -
                    Math::kHalfPi;
    return WrapAngle(a);
}

float CameraAnim::DeclinationFromDirection(void* context, const Math::Vector3f& direction)
{
    (void)context;
    // Straight up gives -pi/2, level gives 0 and straight down gives pi/2. The zero-length case
    // avoids a division by zero, and the clamp keeps a quotient rounded just past 1 inside the
    // range of the arc cosine.
    const float length = direction.Length();
    if (length == 0.0f) return 0.0f;
    return Math::Acos(std::clamp(direction.y / length, -1.0f, 1.0f)) - Math::kHalfPi;
}

bool CameraAnim::Play(const NISletPlayRequest& request)
{
    // A replay only goes back to the start distance; the callback in the new request is not taken.
    if (IsPlaying()) {
        Restart();
        return true;
    }
    m_path->GetLength();
    m_distance = m_startDistance;
    m_hint = 0;
    Evaluate(0.0f, m_distance, m_speed, m_hint);
    m_blendStart = m_position;
    m_blendEnd = m_position;
    PathAnim::Play(request);
    // Set after the base Play, which resets the elapsed time to 0. The camera thus has no visible
    // lead-in: the first Update closes it.
    m_elapsed = m_leadInDuration;
    return true;
}

// The first call enters the arrival with its time already used up, so the next unpaused Update
// finishes. With hold set it also pauses, and the camera stays on its last point until it is
// resumed or Stop is called again, which finishes at once.
bool CameraAnim::Stop()
{
    if (!IsPlaying()) return false;
    if (m_arrival) {
        Finish();
        return true;
    }
    m_progress = 0.0f;
    m_leadIn = false;
    m_arrival = true;
    m_elapsed = m_arrivalDuration;
    if (m_holdAtEnd) Pause();
    return true;
}

// Empty on purpose of the design above: the camera's position comes from Evaluate alone, so the
// phases do not shift it.
void CameraAnim::Blend(float t)
{
    (void)t;
}

bool CameraAnim::Evaluate(float dt, float distance, float& speed, int32_t& hint)
{
    const int32_t kept = hint;
    const bool reached = PathAnim::Evaluate(dt, distance, speed, hint);
    // The caller's hint is put back, so m_hint does not follow a camera's progress along its path.
    hint = kept;
    CameraNISManager* manager = CameraNISManager::Instance();
    // Without a manager or a camera only this object's own values are updated. Angles go out
    // wrapped, so a declination of -pi/2 reaches the camera as 3pi/2.
    if (CameraNIS* camera = manager ? manager->GetCameraNIS() : nullptr) {
        camera->SetPosition(m_position);
        camera->SetAngles(WrapAngle(m_rotation), WrapAngle(m_declination), WrapAngle(m_roll));
        camera->SetWeight(KeyFromName("CameraEventShake"), m_shake);
    }
    return reached;
}

bool CameraAnim::Read(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t version = chunky.ReadFolderChunk(AnimID("CANM"), kVersion).GetVersion();
    ReadPathAnimFolder(chunky);
    if (version < kVersion) {
        // The chunk is optional in old files, so its presence is tested before it is opened.
        if (chunky.ScanNextChunk(Chunky::Type_Data, AnimID("DATA"))) {
            chunky.ReadDataChunk(AnimID("DATA"), kOldVersion);
            Chunky::CheckFitsInChunk(in, 1, 1, "Invalid camera animation data");
            m_holdAtEnd = in.ReadUInt8() != 0;
            chunky.PopChunk();
        }
        m_path->ReadOldCameraSplines(chunky);
    }
    chunky.PopChunk();
    // The durations read with the shared part are dropped, because a camera uses no timed phases.
    m_leadInDuration = 0.0f;
    m_arrivalDuration = 0.0f;
    return true;
}

bool CameraAnim::Write(Chunky& chunky) const
{
    chunky.WriteFolderChunk(AnimID("CANM"), kVersion);
    PathAnim::Write(chunky);
    chunky.PopChunk();
    return true;
}

// --- MoveAnim and ObjAnim ---------------------------------------------------

MoveAnim::MoveAnim() : MoveAnim(Kind_Move, true) {}

MoveAnim::MoveAnim(int32_t kind, bool ground)
    : PathAnim(kind), m_ground(ground), m_self(std::make_shared<MoveAnim*>(this))
{
    m_path->SetColours(0xFFFFFFFFu, ground ? 0xFF80FFFFu : 0xFFFF6464u);
}

// The world's callbacks refer to this pointer weakly. From here on they either fail to lock it or
// find null, and both make them return false.
MoveAnim::~MoveAnim()
{
    *m_self = nullptr;
}

void MoveAnim::SetGroup(const EntityGroup& group)
{
    m_group = group;
    // Comes before the registration because it removes entities missing from the world, and the
    // overrides are made from what is left. An entity dropped from the group loses its override
    // when the world next asks TransformEntity for it.
    BuildFormation();
    if (IsPlaying()) RegisterOverrides();
}

void MoveAnim::BuildFormation()
{
    m_offsets.clear();
    m_hasLeader = false;
    // A group given before the world is known cannot be measured yet; Play tries again when this
    // flag is set.
    m_formationPending = m_world == nullptr && !m_group.empty();
    if (m_world == nullptr) return;
    std::vector<Math::Vector3f> positions;
    EntityGroup present;
    for (uint32_t id : m_group)
        if (const Entity* entity = m_world->GetEntity(id)) {
            positions.push_back(EntityPosition(*entity));
            present.Insert(id);
        }
    // Entities gone from the world are no longer moved.
    m_group = present;
    // No entity was found, so there is no leader, and the division by the count below is avoided.
    if (positions.empty()) return;
    Math::Vector3f centre{0.0f, 0.0f, 0.0f};
    for (const Math::Vector3f& p : positions) centre += p;
    centre = centre / static_cast<float>(positions.size());
    size_t leader = 0;
    uint32_t best = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const float squared = (positions[i] - centre).LengthSquared();
        // Far-flung entities give squares no integer holds: held to its range.
        const auto truncated = static_cast<uint32_t>(ClampNumberToInt<int64_t>(
            squared, 0, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()));
        // Squared distances are compared as whole numbers and ties keep the earlier entity: 4.7,
        // 4.2 and 9 become 4, 4 and 9, so the first one leads.
        if (i == 0 || truncated < best) {
            best = truncated;
            leader = i;
        }
    }
    m_hasLeader = true;
    m_leader = m_group.at(leader);
    // Offset i belongs to entity i of m_group, which TransformEntity relies on. The leader's own
    // offset is zero, so it travels on the path point itself.
    for (const Math::Vector3f& p : positions) m_offsets.push_back(p - positions[leader]);
}

void MoveAnim::RegisterOverrides()
{
    if (!m_world) return;
    std::weak_ptr<MoveAnim*> self = m_self;
    for (uint32_t id : m_group) {
        // The callback captures the id and the weak pointer, not this, because it may outlive the
        // animation.
        m_world->SetTransformOverride(id, [self, id](std::array<float, 12>& out) {
            const std::shared_ptr<MoveAnim*> anim = self.lock();
            if (!anim || *anim == nullptr) return false;
            Math::Matrix43f transform;
            if (!(*anim)->TransformEntity(id, transform)) return false;
            std::memcpy(out.data(), &transform.m[0][0], sizeof(float) * 12);
            return true;
        });
    }
}

void MoveAnim::ReleaseEntity(uint32_t entityId)
{
    const Entity* entity = m_world ? m_world->GetEntity(entityId) : nullptr;
    if (entity == nullptr) return;
    // An entity may have no squad, and a squad no controller; then there is nothing to hand back.
    if (Squad* squad = entity->GetSquad())
        if (SquadController* controller = squad->GetController()) controller->ResetState();
}

bool MoveAnim::TransformEntity(uint32_t entityId, Math::Matrix43f& out)
{
    const auto it = std::find(m_group.begin(), m_group.end(), entityId);
    if (!IsPlaying() || it == m_group.end()) {
        ReleaseEntity(entityId);
        return false;
    }
    const auto index = static_cast<size_t>(it - m_group.begin());
    out = m_transform;
    // The offset is added in world axes, so the entities share the path's rotation but the
    // formation itself does not turn with the heading.
    Math::Vector3f position = m_transform.GetTranslation() + m_offsets.at(index);
    if (const SimTerrain* terrain = m_world ? m_world->GetTerrain() : nullptr) {
        // Kept within the playable rectangle (x and z), then put on the
        // ground.
        const float halfX = std::max(terrain->GetWidth() * 0.5f, 0.0f);
        // The terrain is centred on the origin: a width of 200 holds x between -100 and 100. The
        // floor of 0 keeps the lower bound from exceeding the upper one, which std::clamp does not
        // allow.
        const float halfZ = std::max(terrain->GetDepth() * 0.5f, 0.0f);
        position.x = std::clamp(position.x, -halfX, halfX);
        position.z = std::clamp(position.z, -halfZ, halfZ);
        // The height is looked up after the clamping, so that it belongs to the final x and z.
        if (m_ground) position.y = terrain->GetHeight(position.x, position.z);
    }
    out.SetTranslation(position);
    return true;
}

// Starts from a fresh matrix so that turns do not add up from frame to frame. The order roll,
// declination, heading matters, since rotations about different axes do not commute.
void MoveAnim::RebuildTransform()
{
    m_transform = Math::Matrix43f();
    m_transform.PostRotateX(m_roll);
    m_transform.PostRotateZ(m_declination);
    m_transform.PostRotateY(m_rotation + Math::kHalfPi);
    m_transform.SetTranslation(m_position);
}

bool MoveAnim::Play(const NISletPlayRequest& request)
{
    m_world = request.world;
    m_transform = Math::Matrix43f();
    m_heldAtEnd = false;
    if (IsPlaying()) {
        Restart();
        return true;
    }
    PathAnim::Play(request);
    if (m_formationPending) BuildFormation();
    // Without a leader or a world the animation still runs and finishes on time, but moves nobody.
    if (!m_hasLeader || !m_world) return true;
    const Entity* leader = m_world->GetEntity(m_leader);
    if (leader == nullptr) return true;
    m_blendStart = EntityPosition(*leader);
    // Until the next Blend or Evaluate rebuilds the matrix, the group takes the leader's present
    // transform. This must follow PathAnim::Play, whose Evaluate would overwrite it.
    std::memcpy(&m_transform.m[0][0], leader->GetTransform().data(), sizeof(float) * 12);
    RegisterOverrides();
    return true;
}

// Finishes at once instead of leaving the arrival to Update, so the callback has run by the time
// this returns. The overrides are not removed here; they end when the world next asks and
// TransformEntity finds the animation not playing.
bool MoveAnim::Stop()
{
    if (!PathAnim::Stop()) return false;
    Finish();
    return true;
}

void MoveAnim::Advance(float dt)
{
    m_distance = AdvancedDistance(dt);
    if (!Evaluate(dt, m_distance, m_speed, m_hint)) {
        // Not at the stop distance, for instance after it was moved further on, so the next
        // arrival there may hold again.
        m_heldAtEnd = false;
        return;
    }
    // Held once: resumed, the move finishes instead of holding forever.
    if (m_holdAtEnd && !m_heldAtEnd) {
        m_heldAtEnd = true;
        Pause();
    } else {
        m_heldAtEnd = false;
        Stop();
    }
}

void MoveAnim::Blend(float t)
{
    (void)t;
    // The position is not blended: the group stays at the point last sampled from the path.
    RebuildTransform();
}

bool MoveAnim::Evaluate(float dt, float distance, float& speed, int32_t& hint)
{
    const bool reached = PathAnim::Evaluate(dt, distance, speed, hint);
    RebuildTransform();
    return reached;
}

void MoveAnim::ReadPlayState(Chunky& chunky)
{
    PathAnim::ReadPlayState(chunky);
    // The world and the group come back with the mission script; until
    // then the animation moves nobody.
}

void MoveAnim::OverrideSpeed(float speed)
{
    // Only a finite speed replaces the path's: paths of other numbers are
    // refused when read, and the game must read back what it saved.
    if (!std::isfinite(speed)) speed = 0.0f;
    std::vector<float>& speeds = m_path->GetSpeedChannel();
    // Saved only on the first override, so later ones cannot replace the path's own speeds. With
    // speeds 2 and 4, an override of 3 gives 3 and 3, a second of 5 restores 2 and 4 before
    // filling in 5 and 5, and 0 brings back 2 and 4.
    if (!m_speedOverridden && speed > 0.0f) m_savedSpeeds = speeds;
    if (m_speedOverridden) {
        if (m_savedSpeeds.size() != speeds.size()) {
            dbWarningf(kNislAnimWarn,
                       "CRITICAL WARNING! - Cannot restore the speed of a path. The path has changed size since "
                       "first override.");
            // The override in force stays as it is, and the new speed is not applied either.
            return;
        }
        speeds = m_savedSpeeds;
    }
    m_speedOverridden = speed > 0.0f;
    if (m_speedOverridden) std::fill(speeds.begin(), speeds.end(), speed);
}

void MoveAnim::ReadMoveFolder(Chunky& chunky, uint32_t id)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t version = chunky.ReadFolderChunk(id, kVersion).GetVersion();
    if (version < kVersion) {
        // Too old to hold a usable path: the defaults stay.
        chunky.PopChunk();
        return;
    }
    ReadPathAnimFolder(chunky);
    // Only this folder carries the ground flag; an object animation keeps the false set by its
    // constructor.
    if (id == AnimID("MANM")) {
        chunky.ReadDataChunk(AnimID("PDTA"), kGroundVersion);
        Chunky::CheckFitsInChunk(in, 1, 1, "Invalid move animation data");
        m_ground = in.ReadUInt8() != 0;
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

void MoveAnim::WriteMoveFolder(Chunky& chunky, uint32_t id, bool withGround) const
{
    chunky.WriteFolderChunk(id, kVersion);
    // Named with its class because a plain virtual call would come back to the subclass's Write
    // and recurse without end.
    PathAnim::Write(chunky);
    if (withGround) {
        chunky.WriteDataChunk(AnimID("PDTA"), kGroundVersion);
        chunky.GetAdapter().Write(static_cast<uint8_t>(m_ground ? 1 : 0));
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

bool MoveAnim::Read(Chunky& chunky)
{
    ReadMoveFolder(chunky, AnimID("MANM"));
    return true;
}

bool MoveAnim::Write(Chunky& chunky) const
{
    WriteMoveFolder(chunky, AnimID("MANM"), true);
    return true;
}

// With ground off, TransformEntity leaves y at the path's height plus the entity's offset.
ObjAnim::ObjAnim() : MoveAnim(Kind_Object, false) {}

bool ObjAnim::Read(Chunky& chunky)
{
    ReadMoveFolder(chunky, AnimID("OANM"));
    return true;
}

bool ObjAnim::Write(Chunky& chunky) const
{
    WriteMoveFolder(chunky, AnimID("OANM"), false);
    return true;
}
