#pragma once
// The pose benchmarks' anims: every bone channel of an anim of one second
// holds two keys (at 0 and 1). The keys are made once, before timing, into
// a flat array that both the anim and the plain reference loops read: the
// loops sample the very keys the game samples (a fraction from the key
// times, a slerp and a lerp), so neither side pays for making them.
#include "Cross/RenderAnim/Anim.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

#include <memory>
#include <vector>

namespace benchanim {

// One bone's two keys of each channel.
struct TwoKeyBone {
    PositionKey positions[2];
    RotationKey rotations[2];
};

// turn (bone, key) -> Math::Quatf, shift (bone, key) -> Math::Vector3f.
template <class Turn, class Shift>
std::vector<TwoKeyBone> MakeTwoKeyBones(int bones, Turn&& turn, Shift&& shift)
{
    std::vector<TwoKeyBone> keys(static_cast<size_t>(bones));
    for (int b = 0; b < bones; ++b) {
        for (int k = 0; k < 2; ++k) {
            const Math::Vector3f p = shift(b, k);
            const Math::Quatf q = turn(b, k);
            keys[static_cast<size_t>(b)].positions[k] = {static_cast<float>(k), p.x, p.y, p.z};
            keys[static_cast<size_t>(b)].rotations[k] = {static_cast<float>(k), q.x, q.y, q.z, q.w};
        }
    }
    return keys;
}

inline std::unique_ptr<Anim> MakeTwoKeyBoneAnim(const char* name, const std::vector<TwoKeyBone>& keys)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    anim->SetDuration(1.0f);
    const int bones = static_cast<int>(keys.size());
    anim->ResizeBoneChannels(bones);
    for (int b = 0; b < bones; ++b) {
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        for (int k = 0; k < 2; ++k) {
            positions->push_back(keys[static_cast<size_t>(b)].positions[k]);
            rotations->push_back(keys[static_cast<size_t>(b)].rotations[k]);
        }
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
        anim->SetBoneChannelActive(b, 1);
    }
    return anim;
}

// The bone's rotation and translation at `time` between its two keys.
inline void SampleTwoKeyBone(const TwoKeyBone& bone, float time, Math::Quatf& rotation, Math::Vector3f& translation)
{
    const PositionKey& p0 = bone.positions[0];
    const PositionKey& p1 = bone.positions[1];
    const RotationKey& r0 = bone.rotations[0];
    const RotationKey& r1 = bone.rotations[1];
    const float s = (time - r0.time) / (r1.time - r0.time);
    Math::Quatf::Slerp(rotation, {r0.x, r0.y, r0.z, r0.w}, {r1.x, r1.y, r1.z, r1.w}, s);
    const float u = (time - p0.time) / (p1.time - p0.time);
    translation = {p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u, p0.z + (p1.z - p0.z) * u};
}

} // namespace benchanim
