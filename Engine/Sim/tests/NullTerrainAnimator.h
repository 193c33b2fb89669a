#pragma once
// A terrain animator that keeps nothing: every creation answers 0 and
// every other operation does nothing. Tests derive from it and override
// the operations they watch.
#include "Engine/Sim/TerrainAnimatorInterface.h"

#include <cstdint>

class NullTerrainAnimator : public TerrainAnimatorInterface {
public:
    void PreloadEvents(const char*, const char*) override {}
    uint32_t CreateAt(const char*, const Math::Matrix43f&) override { return 0; }
    uint32_t CreateAtPosition(const char*, const Math::Vector3f&) override { return 0; }
    uint32_t CreateWith(const char*, const Math::Vector3f&, const Math::Vector3f&) override { return 0; }
    void Remove(uint32_t) override {}
    void Show(uint32_t, bool) override {}
    void SetTransform(uint32_t, const Math::Matrix43f&) override {}
    void SetParameter(uint32_t, const char*, const char*) override {}
    uint32_t CreateGroup(const uint32_t&) override { return 0; }
    uint32_t AddToGroup(uint32_t, const Squad*, const Entity*, const Math::Vector3f*, float, float, float) override
    {
        return 0;
    }
    void RemoveFromGroup(uint32_t, uint32_t) override {}
    void ClearGroup(uint32_t) override {}
    uint32_t AddRecord(const MathPrim::OBBf&, const uint32_t&, const uint32_t&) override { return 0; }
    uint32_t RemoveRecord(uint32_t) override { return 0; }
    void ClearRecords() override {}
};
