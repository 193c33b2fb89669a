/*
 * Holds a path as parallel per-key channels, evaluates them as splines, and converts between
 * distance along the curve and the spline parameter. Edits change the keyed channels together,
 * copy the end entries and set a stale flag; queries that need derived data call Refresh first,
 * which rebuilds key lengths, then look vectors, then angles. Keys aimed at a scripting group are
 * turned and moved by RefreshKeysAround, which starts from their base positions. Reading fills a
 * separate Path, checks it and swaps the result in; writing refreshes first, so the derived
 * channels are stored up to date.
 */
#include "Simulation/NISletPath.h"

#include "Simulation/NISletAnim.h"
#include "Simulation/NISletPathAnim.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "math/MathFunc.h"
#include "math/Spline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kPathDataVersion = 2004;
constexpr uint32_t kSplineVersion = 2000;
constexpr uint32_t kNislPathWarn = DB_CODE("NISL");
// Entries of the arc-length table: 64 intervals at the finest.
constexpr int kArcSlots = 65;

constexpr uint32_t PathID(const char* text)
{
    return Chunky::MakeID(text);
}

// The float channels of the chunk, in their order; index into Path's table.
constexpr const char* kFloatChannelNames[] = {
    "pathLength", "pathx", "pathy", "pathz", "basepathx", "basepathy", "basepathz", "speed",    "tension", "continuity",
    "bias",       "time",  "roll",  "decl",  "baseDecl",  "rot",       "baseRot",   "lookDist", "zoomDist"};
// Also sizes the pointer table in Path::FloatChannel, which must list its members in the same
// order as these names. Shake is a float channel too but stays outside, because it is stored after
// the target records.
constexpr size_t kFloatChannelCount = sizeof kFloatChannelNames / sizeof kFloatChannelNames[0];
// These indices count from 0 in the name table: "speed" is entry 7 and "time" entry 11. A name
// inserted ahead of them shifts them, and it also changes the order of the stored chunks.
constexpr size_t kKeyLengthChannel = 0;
constexpr size_t kSpeedChannel = 7;
constexpr size_t kTimeChannel = 11;
constexpr size_t kDeclinationChannel = 13;
constexpr size_t kRotationChannel = 15;

// Stores the whole vector, end entries included, so a path of 3 keys writes a count of 5.
// ReadFloatChannel expects that same count.
void WriteFloatChannel(Chunky& chunky, const char* name, const std::vector<float>& values)
{
    chunky.WriteDataChunk(PathID("FSPL"), kSplineVersion, name);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<int32_t>(values.size()));
    out.WriteArray(values.data(), values.size());
    chunky.PopChunk();
}

// What a channel's stored values may be. Derived ones (key lengths and
// the angles) are rebuilt from the others after every read, so whatever
// they hold is never used; every other value must be a finite number (a
// NaN or an infinity reaches the arc lengths or the speed, and a run along
// the path then never reaches its end), and speeds must not be negative
// either (a run backwards never ends).
enum class ChannelValues { Derived, Finite, Speed };

// Picks the check by position in the name table. The base angles count as Finite: they are inputs
// to the rebuild, so a bad value there would not be replaced.
ChannelValues AllowedIn(size_t channel)
{
    if (channel == kSpeedChannel) return ChannelValues::Speed;
    if (channel == kKeyLengthChannel || channel == kDeclinationChannel || channel == kRotationChannel)
        return ChannelValues::Derived;
    return ChannelValues::Finite;
}

// A channel with its two end entries at least.
void ReadFloatChannel(Chunky& chunky, std::vector<float>& values, ChannelValues allowed = ChannelValues::Finite)
{
    chunky.ReadDataChunk(PathID("FSPL"), kSplineVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The 4 is the size in bytes of one stored float.
    const uint32_t count = Chunky::ReadCount(in, 4, "Invalid path channel count");
    // GetKeyCount subtracts 2 from an unsigned size, so a shorter channel would wrap round to a
    // huge key count.
    if (count < 2) Chunky::ThrowBadData("Path channel without its end entries");
    values.resize(count);
    for (float& value : values) {
        value = in.ReadFloat();
        // Derived values are still read, to move the stream on to the next value, but skip both
        // checks.
        if (allowed == ChannelValues::Derived) continue;
        if (!std::isfinite(value)) Chunky::ThrowBadData("Path channel value that is not a finite number");
        if (allowed == ChannelValues::Speed && value < 0.0f) Chunky::ThrowBadData("Negative path speed");
    }
    chunky.PopChunk();
}

// Writes either kind of target as two 32-bit integers per key. The loop runs from 1 to the key
// count, so the two end entries stay out of the file, unlike in the float channels.
template <typename Record>
void WriteRecords(Chunky& chunky, const char* id, const char* name, const std::vector<Record>& records)
{
    chunky.WriteDataChunk(PathID(id), kSplineVersion, name);
    ByteStreamAdapter& out = chunky.GetAdapter();
    // Relies on the vector holding its two end entries even for a path without keys, as Clear
    // leaves it; otherwise the subtraction would wrap.
    const size_t keys = records.size() - 2;
    out.Write(static_cast<int32_t>(keys));
    for (size_t i = 1; i <= keys; ++i) {
        const Record& record = records[i];
        if constexpr (std::is_same_v<Record, PathTarget>) {
            out.Write(record.kind);
            out.Write(record.id);
        } else {
            out.Write(record.animationId);
            out.Write(record.keyIndex);
        }
    }
    chunky.PopChunk();
}

// Keys only in the file; the channel gets its two end entries back.
template <typename Record>
void ReadRecords(Chunky& chunky, const char* id, std::vector<Record>& records)
{
    chunky.ReadDataChunk(PathID(id), kSplineVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // One record takes 8 bytes: two 32-bit integers.
    const uint32_t keys = Chunky::ReadCount(in, 8, "Invalid path target count");
    // The count is widened to size_t before the 2 is added. The end entries keep the default
    // Record, which means no target.
    records.assign(size_t{keys} + 2, Record{});
    for (uint32_t i = 1; i <= keys; ++i) {
        const int32_t first = in.ReadInt32();
        const int32_t second = in.ReadInt32();
        if constexpr (std::is_same_v<Record, PathTarget>)
            records[i] = PathTarget{first, second};
        else
            records[i] = PathLookTarget{first, second};
    }
    chunky.PopChunk();
}

// Reads the names with their end entries, so a path of 3 keys has 5 strings here. Longer strings
// than a name can hold are cut rather than refused.
void ReadNames(Chunky& chunky, std::vector<std::array<char, 64>>& names)
{
    chunky.ReadDataChunk(PathID("SSPL"), kSplineVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Each string takes its 4-byte length at least.
    const uint32_t count = Chunky::ReadCount(in, 4, "Invalid path name count");
    if (count < 2) Chunky::ThrowBadData("Path names without their end entries");
    names.assign(count, std::array<char, 64>{});
    std::string text;
    for (auto& name : names) {
        // A string that cannot be read is reported as bad data, like the other faults of a path
        // chunk, with the stream's own message attached.
        try {
            in.ReadString(text);
        } catch (const ByteStream::Exception& e) {
            Chunky::ThrowBadData(std::string("Invalid path key name: ") + e.what());
        }
        // Copies at most 63 characters into an array already filled with zeros, so the last byte
        // stays a terminator.
        std::strncpy(name.data(), text.c_str(), name.size() - 1);
    }
    chunky.PopChunk();
}

// Gives the spline its neighbours beyond the first and last key. For keys 5, 6, 7 the channel
// becomes 5, 5, 6, 7, 7.
template <typename T>
void CopyEnds(std::vector<T>& channel)
{
    // Without keys there are just the two end entries, and index 1 would be the back entry itself,
    // so there is nothing to copy.
    if (channel.size() < 3) return;
    channel.front() = channel[1];
    channel.back() = channel[channel.size() - 2];
}

// Takes an entry number, not a key number: key i sits at entry i + 1.
template <typename T>
void InsertAt(std::vector<T>& channel, size_t entry, const T& value)
{
    channel.insert(channel.begin() + static_cast<std::ptrdiff_t>(entry), value);
}

// Returns the same direction as angle, shifted by whole turns to lie within half a turn of
// previous, so that interpolating between two keys takes the short way round. For angle 3.0 and
// previous -3.0, delta is 6.0, above pi, so the result is 3.0 - 6.283 = -3.283, only 0.283 away
// from previous.
float UnwrapAgainst(float angle, float previous)
{
    // Whole turns go in one step: a loop of 2pi steps never ends on an
    // angle too large for them to change (a hostile file's 1e30).
    float delta = angle - previous;
    // The fmod of an infinity is a NaN, so such an angle is returned unchanged.
    if (!std::isfinite(delta)) return angle;
    if (std::fabs(delta) > Math::kTwoPi) {
        delta = std::fmod(delta, Math::kTwoPi);
        angle = previous + delta;
    }
    if (delta > Math::kPi)
        angle -= Math::kTwoPi;
    else if (delta < -Math::kPi)
        angle += Math::kTwoPi;
    // After the fmod, delta lies within one turn either way, so a single correction is enough to
    // bring it within half a turn.
    return angle;
}

} // namespace

// Clear gives the channels their two end entries, which GetKeyCount and the record writer rely on
// from the start.
Path::Path()
{
    Clear();
}

Path::~Path() = default;

// Lets code loop over the channels by index. The index is not checked and must be below
// kFloatChannelCount.
std::vector<float>* Path::FloatChannel(size_t index)
{
    std::vector<float>* const channels[kFloatChannelCount] = {
        &m_keyLengths, &m_x,       &m_y,          &m_z,        &m_baseX,   &m_baseY, &m_baseZ,
        &m_speed,      &m_tension, &m_continuity, &m_bias,     &m_time,    &m_roll,  &m_decl,
        &m_baseDecl,   &m_rot,     &m_baseRot,    &m_lookDist, &m_zoomDist};
    return channels[index];
}

// Leaves an empty path: two end entries per channel and no keys. The derived data of an empty path
// is empty too, so the path is marked current. Colours, hooks and the show settings are kept.
void Path::Clear()
{
    for (size_t i = 0; i < kFloatChannelCount; ++i) FloatChannel(i)->assign(2, 0.0f);
    m_shake.assign(2, 0.0f);
    m_names.assign(2, Name{});
    m_targets.assign(2, PathTarget{});
    m_pathTargets.assign(2, PathLookTarget{});
    m_lookVectors.clear();
    m_selection.clear();
    m_stale = false;
}

// Puts one key into the keyed channels at the same entry, which keeps them equal in length as
// Evaluate requires. The entry must lie between 1 and the key count plus 1, inside the two end
// entries. The time channel is not keyed and is left alone.
void Path::InsertEntries(size_t entry, const PathKey& key)
{
    InsertAt(m_x, entry, key.position.x);
    InsertAt(m_y, entry, key.position.y);
    InsertAt(m_z, entry, key.position.z);
    // A new key starts with its current and base positions equal; RefreshKeysAround may later move
    // the current one, for a key with a target.
    InsertAt(m_baseX, entry, key.position.x);
    InsertAt(m_baseY, entry, key.position.y);
    InsertAt(m_baseZ, entry, key.position.z);
    InsertAt(m_speed, entry, key.speed);
    InsertAt(m_tension, entry, key.tension);
    InsertAt(m_continuity, entry, key.continuity);
    InsertAt(m_bias, entry, key.bias);
    InsertAt(m_lookDist, entry, key.lookDistance);
    InsertAt(m_decl, entry, key.declination);
    InsertAt(m_baseDecl, entry, key.declination);
    InsertAt(m_zoomDist, entry, key.zoomDistance);
    InsertAt(m_rot, entry, key.rotation);
    InsertAt(m_baseRot, entry, key.rotation);
    InsertAt(m_roll, entry, key.roll);
    InsertAt(m_shake, entry, key.shake);
    // A placeholder that keeps this channel in step; RebuildKeyLengths replaces the whole channel.
    InsertAt(m_keyLengths, entry, 0.0f);
    Name name = key.name;
    // Names are written as C strings, so a caller's array filled to the last byte still needs a
    // terminator.
    name.back() = '\0';
    InsertAt(m_names, entry, name);
    InsertAt(m_targets, entry, key.target);
    InsertAt(m_pathTargets, entry, key.pathTarget);
    RefreshEnds();
    MarkStale();
}

// Appends before the back end entry: with 2 keys the entries are 0 to 3, and the new key goes in
// at entry 3. Derived data is left stale until the next query.
void Path::AddKey(const Math::Vector3f& position)
{
    PathKey key;
    key.position = position;
    const size_t index = GetKeyCount();
    InsertEntries(index + 1, key);
    m_selection.assign(1, index);
}

void Path::InsertKey(size_t index, const Math::Vector3f& position)
{
    PathKey key;
    key.position = position;
    // An index past the end is lowered to the key count, which makes this an append.
    index = std::min(index, GetKeyCount());
    InsertEntries(index + 1, key);
    m_selection.assign(1, index);
}

// Inserts a fully described key and refreshes at once, since the key may carry a target that moves
// it. Unlike AddKey and InsertKey it leaves the selection as it was.
void Path::InsertKeyData(size_t index, const PathKey& key)
{
    index = std::min(index, GetKeyCount());
    InsertEntries(index + 1, key);
    RefreshKeysAround(index);
}

void Path::RemoveKey(size_t index)
{
    if (index >= GetKeyCount()) return;
    const auto at = static_cast<std::ptrdiff_t>(index + 1);
    // Erases the same entry from the keyed channels. The time channel keeps its own length, so the
    // entry may not exist there.
    for (size_t i = 0; i < kFloatChannelCount; ++i)
        if (i != kTimeChannel) FloatChannel(i)->erase(FloatChannel(i)->begin() + at);
    m_shake.erase(m_shake.begin() + at);
    m_names.erase(m_names.begin() + at);
    m_targets.erase(m_targets.begin() + at);
    m_pathTargets.erase(m_pathTargets.begin() + at);
    // The stored indices may no longer name the same keys once one has gone.
    m_selection.clear();
    RefreshEnds();
    MarkStale();
    // After the last key is removed, index equals the new key count and there is no key there; the
    // rebuild then waits for the next query that calls Refresh.
    if (index < GetKeyCount()) RefreshKeysAround(index);
}

// Changes just the base; RefreshKeysAround then carries it over to the current position, or to the
// zoomed one when the key has a target.
void Path::SetBasePosition(size_t index, const Math::Vector3f& position)
{
    if (index >= GetKeyCount()) return;
    m_baseX[index + 1] = position.x;
    m_baseY[index + 1] = position.y;
    m_baseZ[index + 1] = position.z;
    RefreshEnds();
    MarkStale();
    RefreshKeysAround(index);
}

// Returns the base position and base angles, not the moved position or the unwrapped angles, so
// the result can be handed to InsertKeyData without taking derived values for placed ones.
bool Path::GetKey(size_t index, PathKey& out) const
{
    if (index >= GetKeyCount()) return false;
    const size_t e = index + 1;
    out.position = {m_baseX[e], m_baseY[e], m_baseZ[e]};
    out.speed = m_speed[e];
    out.tension = m_tension[e];
    out.continuity = m_continuity[e];
    out.bias = m_bias[e];
    out.name = m_names[e];
    out.lookDistance = m_lookDist[e];
    out.declination = m_baseDecl[e];
    out.zoomDistance = m_zoomDist[e];
    out.rotation = m_baseRot[e];
    out.roll = m_roll[e];
    out.shake = m_shake[e];
    out.target = m_targets[e];
    out.pathTarget = m_pathTargets[e];
    return true;
}

float Path::Evaluate(const std::vector<float>& channel, float u) const
{
    // The tension, continuity and bias channels always match the others in
    // size (edits go through every channel; reads refuse a mismatch).
    return EvalTCBSpline(u, static_cast<int32_t>(channel.size()), channel.data(), m_tension.data(), m_continuity.data(),
                         m_bias.data());
}

// Needs no Refresh: the key edits copy the end entries themselves, and the rebuild depends on
// calling this while derived data is still being made.
Math::Vector3f Path::GetPosition(float u) const
{
    return {Evaluate(m_x, u), Evaluate(m_y, u), Evaluate(m_z, u)};
}

// The current position, which differs from the base one when a target with a zoom distance has
// moved the key.
Math::Vector3f Path::GetKeyPosition(size_t index) const
{
    if (index >= GetKeyCount()) return {0.0f, 0.0f, 0.0f};
    return {m_x[index + 1], m_y[index + 1], m_z[index + 1]};
}

float Path::GetSpeed(float u) const
{
    return Evaluate(m_speed, u);
}

// Approximates the curve by straight pieces, doubling their number until the total grows by no
// more than m_tolerance or 64 pieces are reached. Points are kept in their slots, so a finer round
// evaluates just the new midpoints.
float Path::GetArcLength(float from, float to) const
{
    float params[kArcSlots];
    Math::Vector3f points[kArcSlots];
    params[0] = from;
    params[kArcSlots - 1] = to;
    points[0] = GetPosition(from);
    points[kArcSlots - 1] = GetPosition(to);
    float length = (points[kArcSlots - 1] - points[0]).Length();
    // Step is the slot distance between neighbouring points. The first round fills slot 32, the
    // next slots 16 and 48, then 8, 24, 40 and 56, so the slots one step to either side have been
    // filled before they are averaged.
    for (int step = 32;; step /= 2) {
        for (int slot = step; slot < kArcSlots - 1; slot += 2 * step) {
            params[slot] = (params[slot - step] + params[slot + step]) * 0.5f;
            points[slot] = GetPosition(params[slot]);
        }
        float refined = 0.0f;
        for (int slot = step; slot < kArcSlots; slot += step) refined += (points[slot] - points[slot - step]).Length();
        // At step 1 the slots are used up, so this also ends the loop when the difference stays
        // large or is a NaN.
        if (std::fabs(refined - length) <= m_tolerance || step == 1) return refined;
        length = refined;
    }
}

// Target records are left out, because their end entries are neither interpolated nor stored.
void Path::RefreshEnds()
{
    for (size_t i = 0; i < kFloatChannelCount; ++i) CopyEnds(*FloatChannel(i));
    CopyEnds(m_shake);
    CopyEnds(m_names);
}

// Sums the arc lengths between neighbouring keys. Keys are evenly spaced in the parameter: with 3
// keys they lie at u = 0, 0.5 and 1, and the segment ending at key 1 runs from 0 to 0.5. Key 0
// stays at length 0.
void Path::RebuildKeyLengths()
{
    const size_t keys = GetKeyCount();
    m_keyLengths.assign(keys + 2, 0.0f);
    // Does not run for fewer than two keys, which also keeps span from dividing by zero.
    for (size_t i = 1; i < keys; ++i) {
        const float span = static_cast<float>(keys - 1);
        m_keyLengths[i + 1] =
            m_keyLengths[i] + GetArcLength(static_cast<float>(i - 1) / span, static_cast<float>(i) / span);
    }
    CopyEnds(m_keyLengths);
}

// Finds a direction for each key: towards a key of another path if one is named and found,
// otherwise along this path. The key lengths must be current, because DistanceToParameter searches
// them.
void Path::RebuildLookVectors()
{
    const size_t keys = GetKeyCount();
    m_lookVectors.assign(keys, Math::Vector3f{0.0f, 0.0f, 0.0f});
    const NISletAnimManager* manager = NISletAnimManager::Instance();
    for (size_t i = 0; i < keys; ++i) {
        const Math::Vector3f here = GetKeyPosition(i);
        Math::Vector3f look{0.0f, 0.0f, 0.0f};
        bool found = false;
        const PathLookTarget& target = m_pathTargets[i + 1];
        if (target.animationId != -1 && manager) {
            const NISletAnim* other = manager->FindById(static_cast<uint32_t>(target.animationId));
            if (other && other->GetType() == NISletAnim::Type_Path) {
                const Path& otherPath = static_cast<const PathAnim*>(other)->GetPath();
                if (otherPath.GetKeyCount() > 0) {
                    // An index of -1 pairs keys by number, other negative indices become 0, and
                    // the next line limits the result to the other path's last key. Key 5 paired
                    // with a path of 3 keys looks at its key 2.
                    size_t j = target.keyIndex == -1 ? i : static_cast<size_t>(std::max(target.keyIndex, 0));
                    j = std::min(j, otherPath.GetKeyCount() - 1);
                    look = (otherPath.GetKeyPosition(j) - here).Normalised();
                    found = true;
                }
            }
        }
        if (!found) {
            if (i + 1 < keys) {
                // Aims at the point lookDist further along the curve. The extra 0.01 keeps that
                // point ahead of the key when the look distance is 0. A key at length 10 with look
                // distance 1 aims at distance 11.01.
                const float u = DistanceToParameter(m_keyLengths[i + 1] + m_lookDist[i + 1] + 0.01f, nullptr);
                look = GetPosition(u) - here;
            } else {
                // The last key has no curve ahead of it, so the direction comes from a point 0.1
                // behind it up to the key.
                const float u = DistanceToParameter(m_keyLengths[i + 1] - 0.1f, nullptr);
                look = here - GetPosition(u);
            }
        }
        // Happens for instance when keys share one place. A fixed direction along +y stands in, so
        // the angles are not derived from a zero vector or a NaN.
        if (look.LengthSquared() == 0.0f || !std::isfinite(look.LengthSquared())) {
            dbWarningf(kNislPathWarn, "Warning: zero length lookat vector");
            look = {0.0f, 1.0f, 0.0f};
        }
        m_lookVectors[i] = look;
    }
}

// The angle above the horizontal in radians: 0 for a level direction, pi/2 for one along +y. An
// installed hook replaces the calculation entirely, including the zero-length case.
float Path::DeriveDeclination(const Math::Vector3f& v) const
{
    if (m_declinationHook.function) return m_declinationHook.function(m_declinationHook.context, v);
    const float length = v.Length();
    if (length == 0.0f) return 0.0f;
    // Rounding can push the ratio slightly past 1, for which asin would give a NaN.
    return static_cast<float>(std::asin(std::clamp(static_cast<double>(v.y / length), -1.0, 1.0)));
}

// The heading in the x-z plane, in radians, with zero along +x: (1, 0, 0) gives atan2(1, 0) - pi/2
// = 0, and (0, 0, 1) gives -pi/2.
float Path::DeriveRotation(const Math::Vector3f& v) const
{
    if (m_rotationHook.function) return m_rotationHook.function(m_rotationHook.context, v);
    // A vertical direction has no heading, so 0 is used.
    if (v.x == 0.0f && v.z == 0.0f) return 0.0f;
    return static_cast<float>(std::atan2(static_cast<double>(v.x), static_cast<double>(v.z))) - Math::kHalfPi;
}

// Takes base angles as placed, or derives them when they equal kDeriveAngle. The result goes to
// the current channels and leaves the base ones alone, so the marker survives and the angle
// follows the path again after the next edit.
void Path::RebuildAngles()
{
    const size_t keys = GetKeyCount();
    for (size_t i = 0; i < keys; ++i) {
        const size_t e = i + 1;
        float decl = m_baseDecl[e] == kDeriveAngle ? DeriveDeclination(m_lookVectors[i]) : m_baseDecl[e];
        float rot = m_baseRot[e] == kDeriveAngle ? DeriveRotation(m_lookVectors[i]) : m_baseRot[e];
        // Compares with the previous key's unwrapped angle, so the keys must be handled in order.
        // A path that keeps turning builds up angles beyond one turn instead of jumping back.
        if (i > 0) {
            decl = UnwrapAgainst(decl, m_decl[e - 1]);
            rot = UnwrapAgainst(rot, m_rot[e - 1]);
        }
        m_decl[e] = decl;
        m_rot[e] = rot;
    }
    CopyEnds(m_decl);
    CopyEnds(m_rot);
}

void Path::RebuildDerived()
{
    // Cleared first: the look vectors measure distances along the path.
    m_stale = false;
    // The order matters: lengths need the end entries, look vectors need the lengths, and angles
    // need the look vectors.
    RefreshEnds();
    RebuildKeyLengths();
    RebuildLookVectors();
    RebuildAngles();
}

void Path::Refresh()
{
    if (m_stale) RebuildDerived();
}

// Sets the current positions of the key and up to two neighbours on either side, then brings
// derived data up to date. For index 5 of 10 keys it covers keys 3 to 7.
void Path::RefreshKeysAround(size_t index)
{
    const size_t keys = GetKeyCount();
    if (keys == 0) return;
    const size_t first = index >= 2 ? index - 2 : 0;
    const size_t last = std::min(index + 2, keys - 1);
    const NISletAnimManager* manager = NISletAnimManager::Instance();
    const PathTargetLocator* locator = manager ? manager->GetTargetLocator() : nullptr;
    bool changed = false;
    // Notes whether a value really changes, so that a call which alters nothing does not force a
    // rebuild of the whole path.
    auto set = [&changed](float& value, float wanted) {
        changed |= value != wanted;
        value = wanted;
    };
    for (size_t i = first; i <= last; ++i) {
        const size_t e = i + 1;
        // Starts from the base position rather than the current one, so repeated calls do not push
        // the key further each time.
        const Math::Vector3f base{m_baseX[e], m_baseY[e], m_baseZ[e]};
        Math::Vector3f position = base;
        const PathTarget& target = m_targets[e];
        Math::Vector3f aim;
        if (target.kind != PathTarget::Kind_None && LocateTarget(locator, target, aim)) {
            // The aim point is raised by 1 along y before the direction is taken.
            const Math::Vector3f dir = (aim + Math::Vector3f{0.0f, 1.0f, 0.0f} - base).Normalised();
            // Moves the key away from the target, along the line of sight, by the zoom distance
            // plus 4: a zoom distance of 6 puts it 10 units behind its base position.
            if (m_zoomDist[e] != kNoZoom) position = base - dir * (m_zoomDist[e] + 4.0f);
            // The angles found here also overwrite the base angles, so RebuildAngles takes them as
            // placed and does not derive them from the look vector.
            const float decl = DeriveDeclination(dir);
            const float rot = DeriveRotation(dir);
            set(m_decl[e], decl);
            set(m_baseDecl[e], decl);
            set(m_rot[e], rot);
            set(m_baseRot[e], rot);
        }
        set(m_x[e], position.x);
        set(m_y[e], position.y);
        set(m_z[e], position.z);
    }
    if (changed) {
        RefreshEnds();
        MarkStale();
    }
    Refresh();
}

// A false result leaves the key at its base position with its angles untouched.
bool Path::LocateTarget(const PathTargetLocator* locator, const PathTarget& target, Math::Vector3f& out) const
{
    // Without a locator (tools, a table outside a game) keys stay put.
    if (locator == nullptr) return false;
    // Serves the wording of the warnings alone; the locator gets the whole target.
    const bool entities = target.kind == PathTarget::Kind_EGroup;
    const PathTargetLocator::Result result = locator->Locate(target, out);
    if (result == PathTargetLocator::Result_Found) return true;
    if (result == PathTargetLocator::Result_Empty)
        dbWarningf(kNislPathWarn,
                   entities ? "EGroup with id %d cannot be used as a target, it is empty!."
                            : "SGroup with id %d cannot be used as a target, it is empty!.",
                   target.id);
    else
        dbWarningf(kNislPathWarn, entities ? "EGroup with id %d not found." : "SGroup with id %d not found.",
                   target.id);
    return false;
}

// Not const, like the other queries of derived data, because it may rebuild first.
float Path::GetKeyLength(size_t index)
{
    Refresh();
    if (index >= GetKeyCount()) return 0.0f;
    return m_keyLengths[index + 1];
}

float Path::GetLength()
{
    const size_t keys = GetKeyCount();
    return keys == 0 ? 0.0f : GetKeyLength(keys - 1);
}

// Finds the segment whose end reaches the distance, then narrows down the parameter inside it by
// interpolating between the known lengths at both sides. With key lengths 0, 10 and 30, a distance
// of 20 falls in segment 1 (u from 0.5 to 1), and the first guess is 0.75. The result is accepted
// once its measured length is within m_tolerance.
float Path::DistanceToParameter(float distance, int32_t* hint)
{
    Refresh();
    const int32_t keys = static_cast<int32_t>(GetKeyCount());
    // The search goes forward from this segment and does not look at earlier ones; a negative hint
    // counts as 0.
    const int32_t start = hint ? std::max(*hint, 0) : 0;
    if (distance == 0.0f) return 0.0f;
    const float span = static_cast<float>(keys - 1);
    for (int32_t i = start; i < keys - 1; ++i) {
        // Segment i ends at key i + 1, which is entry i + 2.
        const float end = m_keyLengths[static_cast<size_t>(i) + 2];
        if (end == distance) {
            if (hint) *hint = i;
            return static_cast<float>(i + 1) / span;
        }
        if (end > distance) {
            float lo = static_cast<float>(i) / span;
            float hi = static_cast<float>(i + 1) / span;
            float lengthLo = m_keyLengths[static_cast<size_t>(i) + 1];
            float lengthHi = end;
            float u = lo;
            bool settled = false;
            for (int round = 0; round < 10 && !settled; ++round) {
                // Keeps the next line from dividing by zero when the bracket has shrunk to equal
                // lengths.
                if (lengthLo == lengthHi) lengthHi += 0.001f;
                const float f = (distance - lengthLo) / (lengthHi - lengthLo);
                u = (1.0f - f) * lo + f * hi;
                // Measures from the lower bound, whose length is already known, so the measured
                // part gets shorter as that bound moves up.
                const float length = lengthLo + GetArcLength(lo, u);
                if (length > distance + m_tolerance) {
                    hi = u;
                    lengthHi = length;
                } else if (length < distance - m_tolerance) {
                    lo = u;
                    lengthLo = length;
                } else {
                    settled = true;
                }
            }
            // After ten rounds the last bracket is interpolated once more and taken without a
            // further check.
            if (!settled) {
                if (lengthLo == lengthHi) lengthHi += 0.001f;
                const float f = (distance - lengthLo) / (lengthHi - lengthLo);
                u = (1.0f - f) * lo + f * hi;
            }
            if (hint) *hint = i;
            return u;
        }
    }
    // Entry number keys is the last key, so this is the length of the whole path.
    const float last = keys > 0 ? m_keyLengths[static_cast<size_t>(keys)] : 0.0f;
    if (distance >= last) {
        // Names the last segment, or 0 when there are too few keys to form one.
        if (hint) *hint = std::max(keys - 2, 0);
        return 1.0f;
    }
    if (hint) *hint = start;
    // Reached when no segment matched and the distance is below the path's length, for example a
    // negative distance on a path with one key.
    return 0.0f;
}

void Path::GetAngles(float u, float& rotation, float& declination, float& roll)
{
    Refresh();
    rotation = Evaluate(m_rot, u);
    declination = Evaluate(m_decl, u);
    roll = Evaluate(m_roll, u);
}

float Path::GetShake(float u)
{
    Refresh();
    // A spline can overshoot between keys, so keys that stay between 0 and 1 do not keep the curve
    // there.
    return std::clamp(Evaluate(m_shake, u), 0.0f, 1.0f);
}

// An index without a key throws std::out_of_range, unlike the angle queries below, which return 0.
// The reference points into a vector that the next rebuild refills.
const Math::Vector3f& Path::GetLookVector(size_t index)
{
    Refresh();
    return m_lookVectors.at(index);
}

float Path::GetKeyDeclination(size_t index)
{
    Refresh();
    return index < GetKeyCount() ? m_decl[index + 1] : 0.0f;
}

float Path::GetKeyRotation(size_t index)
{
    Refresh();
    return index < GetKeyCount() ? m_rot[index + 1] : 0.0f;
}

void Path::Write(Chunky& chunky)
{
    Refresh();
    // GetSpeedChannel and GetRollChannel hand out channels that can be changed without marking the
    // path stale, so Refresh alone might leave their end entries out of date.
    RefreshEnds();
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(PathID("PATH"), kVersion);
    chunky.WriteDataChunk(PathID("DATA"), kPathDataVersion);
    out.Write(m_resolution);
    out.Write(static_cast<uint8_t>(m_showSpeed ? 1 : 0));
    out.Write(static_cast<uint8_t>(m_showPath ? 1 : 0));
    chunky.PopChunk();
    // The chunks follow the name table's order, and ReadChannels expects them in that order.
    for (size_t i = 0; i < kFloatChannelCount; ++i) WriteFloatChannel(chunky, kFloatChannelNames[i], *FloatChannel(i));
    chunky.WriteDataChunk(PathID("SSPL"), kSplineVersion, "name");
    out.Write(static_cast<int32_t>(m_names.size()));
    for (const Name& name : m_names) out.WriteString(name.data());
    chunky.PopChunk();
    WriteRecords(chunky, "GSPL", "target", m_targets);
    WriteRecords(chunky, "PSPL", "pathtarget", m_pathTargets);
    WriteFloatChannel(chunky, "shake", m_shake);
    chunky.PopChunk();
}

// Evaluate passes the tension, continuity and bias arrays with the size of another channel, so
// equal sizes keep it within them. Key lengths are left out because they are rebuilt, the time
// channel because it is not keyed, and the look targets because the callers reset them to fit.
void Path::CheckKeyedCounts() const
{
    const size_t entries = m_x.size();
    for (const std::vector<float>* channel :
         {&m_y, &m_z, &m_baseX, &m_baseY, &m_baseZ, &m_speed, &m_tension, &m_continuity, &m_bias, &m_roll, &m_decl,
          &m_baseDecl, &m_rot, &m_baseRot, &m_lookDist, &m_zoomDist, &m_shake})
        if (channel->size() != entries) Chunky::ThrowBadData("Path channels of different key counts");
    if (m_names.size() != entries || m_targets.size() != entries)
        Chunky::ThrowBadData("Path channels of different key counts");
}

// The one list of what a read replaces, used both for copying and for swapping. A new member that
// reads fill in belongs here, or it is lost with the temporary path.
template <typename Visit>
void Path::VisitReadMembers(Path& other, Visit visit)
{
    visit(m_resolution, other.m_resolution);
    visit(m_showSpeed, other.m_showSpeed);
    visit(m_showPath, other.m_showPath);
    for (size_t i = 0; i < kFloatChannelCount; ++i) visit(*FloatChannel(i), *other.FloatChannel(i));
    visit(m_shake, other.m_shake);
    visit(m_names, other.m_names);
    visit(m_targets, other.m_targets);
    visit(m_pathTargets, other.m_pathTargets);
    visit(m_lookVectors, other.m_lookVectors);
    visit(m_stale, other.m_stale);
    visit(m_selection, other.m_selection);
}

void Path::TakeReadMembers(Path& read)
{
    // The old contents end up in the temporary path and are freed with it.
    VisitReadMembers(read, [](auto& mine, auto& theirs) { std::swap(mine, theirs); });
}

void Path::PrepareRead(Path& read, bool withKeys)
{
    // The owner's angle hooks shape the derived angles of what is read.
    read.m_rotationHook = m_rotationHook;
    read.m_declinationHook = m_declinationHook;
    // Called on the temporary path, so mine is its member and theirs is the owner's, which is
    // copied and not changed.
    if (withKeys) read.VisitReadMembers(*this, [](auto& mine, const auto& theirs) { mine = theirs; });
}

// Each read goes into a copy that replaces this path only once the whole
// read succeeded: one that fails part-way leaves the path as it was, never
// with channels of different lengths.
void Path::Read(Chunky& chunky)
{
    Path read;
    // The hooks must be in place before the channels are read, because ReadChannels ends by
    // deriving the angles.
    PrepareRead(read, false);
    read.ReadChannels(chunky);
    TakeReadMembers(read);
}

void Path::ReadChannels(Chunky& chunky)
{
    Clear();
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The folder's own version decides below which of the later channels the file holds.
    const uint32_t version = chunky.ReadFolderChunk(PathID("PATH"), kVersion).GetVersion();
    chunky.ReadDataChunk(PathID("DATA"), kPathDataVersion);
    // The fixed settings take 6 bytes: 4 for the resolution and 1 for each of the two flags.
    Chunky::CheckFitsInChunk(in, 1, 6, "Invalid path data");
    m_resolution = in.ReadInt32();
    m_showSpeed = in.ReadUInt8() != 0;
    m_showPath = in.ReadUInt8() != 0;
    chunky.PopChunk();
    for (size_t i = 0; i < kFloatChannelCount; ++i) ReadFloatChannel(chunky, *FloatChannel(i), AllowedIn(i));
    ReadNames(chunky, m_names);
    ReadRecords(chunky, "GSPL", m_targets);
    // For older files m_pathTargets keeps the two entries from Clear and is resized below.
    if (version > 2004) ReadRecords(chunky, "PSPL", m_pathTargets);
    if (version >= 2006)
        ReadFloatChannel(chunky, m_shake);
    else
        m_shake.assign(m_x.size(), 1.0f);
    chunky.PopChunk();
    // Must come before RebuildDerived, which evaluates the channels and relies on their equal
    // sizes.
    CheckKeyedCounts();
    // Look targets that are absent or disagree in number are replaced by none for each key,
    // instead of refusing the path.
    if (m_pathTargets.size() != m_targets.size()) m_pathTargets.assign(m_targets.size(), PathLookTarget{});
    CheckTargets();
    RebuildDerived();
}

// Takes the key count from m_x, so positions must have been read first. The default angles equal
// kDeriveAngle and so follow the look vectors.
void Path::FillDefaults()
{
    const size_t entries = m_x.size();
    const PathKey defaults;
    m_baseX = m_x;
    m_baseY = m_y;
    m_baseZ = m_z;
    m_lookDist.assign(entries, defaults.lookDistance);
    m_decl.assign(entries, defaults.declination);
    m_baseDecl.assign(entries, defaults.declination);
    m_zoomDist.assign(entries, defaults.zoomDistance);
    m_rot.assign(entries, defaults.rotation);
    m_baseRot.assign(entries, defaults.rotation);
    m_roll.assign(entries, defaults.roll);
    m_shake.assign(entries, defaults.shake);
    m_keyLengths.assign(entries, 0.0f);
    m_targets.assign(entries, PathTarget{});
    m_pathTargets.assign(entries, PathLookTarget{});
}

void Path::ReadOldSplines(Chunky& chunky)
{
    Path read;
    PrepareRead(read, false);
    read.ReadOldSplineChannels(chunky);
    TakeReadMembers(read);
}

void Path::ReadOldSplineChannels(Chunky& chunky)
{
    Clear();
    chunky.ReadFolderChunk(PathID("SPLS"), kSplineVersion);
    // Speed is recognised by its address in the list, as these channels have no index in the name
    // table here.
    for (std::vector<float>* channel : {&m_x, &m_y, &m_z, &m_speed, &m_tension, &m_continuity, &m_bias})
        ReadFloatChannel(chunky, *channel, channel == &m_speed ? ChannelValues::Speed : ChannelValues::Finite);
    ReadNames(chunky, m_names);
    chunky.PopChunk();
    // Runs before the count check so that the filled-in channels match m_x; a mismatch found there
    // then comes from the channels read from the file.
    FillDefaults();
    CheckKeyedCounts();
    MarkStale();
    Refresh();
}

void Path::ReadOldCameraSplines(Chunky& chunky)
{
    // Over the keys already read: the copy starts from them.
    Path read;
    // With true the copy starts with the owner's keys, since this folder holds no positions,
    // speeds or names.
    PrepareRead(read, true);
    read.ReadOldCameraChannels(chunky);
    TakeReadMembers(read);
}

void Path::ReadOldCameraChannels(Chunky& chunky)
{
    chunky.ReadFolderChunk(PathID("SPLS"), kSplineVersion);
    // The stored angles are replaced by derived ones below.
    for (std::vector<float>* channel : {&m_lookDist, &m_decl, &m_zoomDist, &m_rot, &m_roll})
        ReadFloatChannel(chunky, *channel,
                         channel == &m_decl || channel == &m_rot ? ChannelValues::Derived : ChannelValues::Finite);
    ReadRecords(chunky, "GSPL", m_targets);
    chunky.PopChunk();
    // Compares the camera channels just read with the positions already there, before the angles
    // are replaced and could hide a difference.
    CheckKeyedCounts();
    // Old camera paths always looked along the path, with roll in degrees.
    m_decl.assign(m_x.size(), kDeriveAngle);
    m_rot.assign(m_x.size(), kDeriveAngle);
    m_baseDecl = m_decl;
    m_baseRot = m_rot;
    // Converts to radians: 90 degrees becomes about 1.571.
    for (float& roll : m_roll) roll *= Math::kTwoPi / 360.0f;
    m_pathTargets.assign(m_x.size(), PathLookTarget{});
    CheckTargets();
    MarkStale();
    Refresh();
}

// An empty group is kept, since it does exist; just an unknown one is dropped. Without a locator
// the groups cannot be checked and stay as read.
void Path::CheckTargets()
{
    const NISletAnimManager* manager = NISletAnimManager::Instance();
    const PathTargetLocator* locator = manager ? manager->GetTargetLocator() : nullptr;
    for (PathTarget& target : m_targets) {
        Math::Vector3f unused;
        if (target.kind == PathTarget::Kind_None)
            target.id = -1;
        else if (target.kind != PathTarget::Kind_EGroup && target.kind != PathTarget::Kind_SGroup)
            target = PathTarget{};
        else if (locator && locator->Locate(target, unused) == PathTargetLocator::Result_NoGroup)
            target = PathTarget{};
    }
}
