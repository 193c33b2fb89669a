#pragma once
// The pose benchmarks' anims: every bone channel of an anim of one second
// holds two keys (at 0 and 1) from the benchmark's own functions, so a
// plain loop can rebuild the same bones from the same functions.
#include "Cross/RenderAnim/Anim.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

#include <memory>

namespace benchanim {

// turn (bone, key) -> Math::Quatf, shift (bone, key) -> Math::Vector3f.
template <class Turn, class Shift>
std::unique_ptr<Anim> MakeTwoKeyBoneAnim(const char* name, int bones, Turn&& turn, Shift&& shift)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    anim->SetDuration(1.0f);
    anim->ResizeBoneChannels(bones);
    for (int b = 0; b < bones; ++b) {
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        for (int k = 0; k < 2; ++k) {
            const Math::Vector3f p = shift(b, k);
            const Math::Quatf q = turn(b, k);
            positions->push_back({static_cast<float>(k), p.x, p.y, p.z});
            rotations->push_back({static_cast<float>(k), q.x, q.y, q.z, q.w});
        }
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
        anim->SetBoneChannelActive(b, 1);
    }
    return anim;
}

} // namespace benchanim
