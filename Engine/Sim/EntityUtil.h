#pragma once
// Small geometric questions about entities that scripts and cinematics ask.
class Entity;

namespace EntityUtil {

// A direction on the ground plane: x along world x, z along world z.
struct GroundDirection {
    float x = 0.0f;
    float z = 0.0f;
};

// The unit direction on the ground from `from` to `target` (heights are
// ignored); (0, 0) when one stands right above the other, as there is no
// line between them on the ground.
GroundDirection GetDirToTarget(const Entity& from, const Entity& target);

} // namespace EntityUtil
