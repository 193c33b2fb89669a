#pragma once
// PoseEvaluator: writes a model instance's AnimPose from its play list once
// a frame, on top of the skeleton's bind pose and the model's default pose.
//
// Bones: play states are taken in list order with their weights; the first
// one that animates a bone at full weight takes it entirely, later ones add
// only what is left (remaining = (1 - w x remaining) x remaining per anim).
// Deltas are relative to the bind pose, composed as R = R * dr (Hamilton
// product, QuatMultiply(out, a, b) = b * a). A play state fading out is
// crossfaded with the next one that animates the bone by that one's share
// 1 - fade weight; when none follows, the fading motion keeps the bone at
// full strength. A slot set from outside is used once as the local
// transform. Local transforms are then combined with the parent's slot
// (row vectors: local x parent); root bones take the bounds scale.
//
// Cameras blend every contribution by its share; a pose whose cameras no
// weighted state animates, and that holds them as the last evaluation wrote
// them, is not written again (AnimPose::HoldsStillCameras). Control
// channels add every weighted sample (shader parameters and slice
// visibility).
//
// Animated bounds: the union of the playing anims' stored bounds, cached
// until the play list marks them dirty; anims without bounds fall back to
// the model's bound volume.
//
// Allocates nothing while evaluating up to 8 weighted play states of 16
// anims in all (more take a heap block for the frame). Main thread only.
#include <cstdint>

#include "math/Matrix43f.h"
#include "math/Vector3f.h"

class AnimPose;
struct BoundVolume;
class PlayList;
class RenderModel;

class PoseEvaluator {
public:
    PoseEvaluator(const RenderModel* model, PlayList* playList) : m_model(model), m_playList(playList) {}

    // Bones, cameras, shader parameters and visibility; returns whether some
    // slice got a positive visibility contribution.
    bool Evaluate(AnimPose& pose);
    // The instance's bound volume for the world matrix.
    void GetAnimatedBounds(BoundVolume& volume, const Math::Matrix43f& world);

    bool AreShadersAnimated() const { return m_shadersAnimated != 0; }
    bool AreBonesSampled() const { return m_bonesSampled != 0; }
    bool AreSlicesShown() const { return m_slicesShown != 0; }
    void SetBoundsScale(float scale) { m_boundsScale = scale; }
    float GetBoundsScale() const { return m_boundsScale; }

private:
    void EvaluateBones(AnimPose& pose);
    // Whether a weighted play state samples one of the pose's cameras.
    bool AreCamerasAnimated(const AnimPose& pose) const;
    void EvaluateCameras(AnimPose& pose);
    void EvaluateControls(AnimPose& pose);

    const RenderModel* m_model;
    PlayList* m_playList;
    uint8_t m_shadersAnimated = 0;
    uint8_t m_bonesSampled = 0;
    uint8_t m_slicesShown = 0;
    float m_boundsScale = 1.0f;
    Math::Vector3f m_boundsMin{};
    Math::Vector3f m_boundsMax{};
};
