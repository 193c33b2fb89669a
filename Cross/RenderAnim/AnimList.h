#pragma once
// AnimList: the anims a render model can play, one AnimListEntry each. An
// entry binds its anim's channels to the model's own parts by name, so one
// anim serves every model whose parts bear the same names:
//   - bone map: per skeleton bone, the anim's bone channel (-1 = none). A
//     model's own anims store one channel per bone in skeleton order, so
//     bone i takes channel i; an anim cross-referenced from another model's
//     file (the entry has a source model name) is matched by bone name;
//   - camera map: per model camera, the camera channel of the same name;
//   - control map: per control channel, the material (kind 0) whose shader
//     bears the channel's name or the mesh slice (kind 2) of that name.
// Missing names bind to -1, which the pose evaluation skips; a map never
// names a channel the anim lacks, so sampling stays inside the anim.
// The animated-shader bits mark every material a kind-0 channel drives.
//
// Life: a model reader constructs the list for its model, adds each anim's
// entry (Add binds it; AddEmpty makes a placeholder for a motion's missing
// anim) and then calls RebuildAnimatedShaders once. Bindings are computed
// when an entry is added. The animated bounds of an entry are the ones its
// reader stored (SetBounds), or, when Add is asked to, computed by playing
// the anim alone on the model (ComputeBounds): frame count samples spread
// evenly over the anim's duration (bounded by the anim's keys:
// BoundsSampleCount), each the union of the visible slices' boxes under
// their bones; no visible slice gives a box at the origin.
//
// Ownership: the list owns its entries (from "AnimStatic"); each entry holds
// a reference to its anim's warehouse resource and releases it when
// destroyed. The model is the list's owner and outlives it. Entry indices
// must be in range (callers guarantee it). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Inventory.h"
#include "math/Vector3f.h"

class Anim;
class RenderModel;

class AnimListEntry : public AnimStaticObject {
public:
    // Maps of the given lengths (negative = 0), every element 0; no anim,
    // no source model, bounds invalid and zero.
    AnimListEntry(int32_t boneCount, int32_t cameraCount, int32_t controlCount);
    ~AnimListEntry();
    AnimListEntry(const AnimListEntry&) = delete;
    AnimListEntry& operator=(const AnimListEntry&) = delete;

    // References the anim's holder (an AnimTypeInfo resource), releasing
    // the old one. Null empties the entry.
    void SetAnim(Inv::Resource* holder);
    Inv::Resource* GetAnimHolder() const { return m_anim; }
    // The held anim; null while the entry has none.
    const Anim* GetAnim() const;

    // The model file the anim was cross-referenced from; null (the invalid
    // key) for the model's own anims.
    void SetSourceName(const char* modelName);
    const char* GetSourceName() const;
    uint32_t GetSourceKey() const { return m_sourceKey; }

    void SetBounds(const Math::Vector3f& min, const Math::Vector3f& max);
    bool HasBounds() const { return m_boundsValid != 0; }
    const Math::Vector3f& GetBoundsMin() const { return m_boundsMin; }
    const Math::Vector3f& GetBoundsMax() const { return m_boundsMax; }

    int32_t GetBoneCount() const { return static_cast<int32_t>(m_boneMap.size()); }
    void SetBoneMap(int32_t bone, int32_t channel) { m_boneMap[Idx(bone)] = channel; }
    int32_t GetBoneMap(int32_t bone) const { return m_boneMap[Idx(bone)]; }
    int32_t GetCameraCount() const { return static_cast<int32_t>(m_cameraMap.size()); }
    void SetCameraMap(int32_t camera, int32_t channel) { m_cameraMap[Idx(camera)] = channel; }
    // -1 for a camera past the end too.
    int32_t GetCameraMap(int32_t camera) const;
    int32_t GetControlCount() const { return static_cast<int32_t>(m_controlMap.size()); }
    void SetControlMap(int32_t control, int32_t target) { m_controlMap[Idx(control)] = target; }
    int32_t GetControlMap(int32_t control) const { return m_controlMap[Idx(control)]; }

private:
    friend class AnimList; // binding sizes the bone and camera maps to the model
    static size_t Idx(int32_t i) { return static_cast<size_t>(i); }

    Inv::Resource* m_anim = nullptr; // referenced
    uint32_t m_sourceKey = 0;        // Dictionary::Key::INVALID
    AnimStaticVector<int32_t> m_boneMap;
    AnimStaticVector<int32_t> m_cameraMap;
    AnimStaticVector<int32_t> m_controlMap;
    uint8_t m_boundsValid = 0;
    Math::Vector3f m_boundsMin;
    Math::Vector3f m_boundsMax;
};

// Grows the box (min, max) to hold the n points; each axis separately.
void AccumulateBox(const Math::Vector3f* points, int32_t n, Math::Vector3f& max, Math::Vector3f& min);

class AnimList {
public:
    // The model supplies the skeleton, cameras, materials and slices bound
    // to, and the name used in messages; it outlives the list.
    explicit AnimList(const RenderModel& model);
    virtual ~AnimList();
    AnimList(const AnimList&) = delete;
    AnimList& operator=(const AnimList&) = delete;

    // Binds bones, cameras and controls (in that order), appends the entry
    // and returns its index. computeBounds asks for the animated bounds of
    // an entry without stored ones; see the header comment.
    int32_t Add(std::unique_ptr<AnimListEntry> entry, bool computeBounds);
    // A placeholder for an anim the model lacks: an anim of that name with
    // one empty bone channel per skeleton bone, registered in the warehouse
    // (or the one registered under that name already), in an entry sized to
    // the model's bones and cameras without controls, appended unbound
    // (every bone and camera maps to -1). Its index, or -1 when the
    // warehouse refuses the anim.
    int32_t AddEmpty(const char* animName, const char* sourceModelName);

    // Index of the first entry whose anim has the name key; -1 when none.
    int32_t FindByName(uint32_t nameKey) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    AnimListEntry& GetEntry(int32_t i) { return *m_entries[static_cast<size_t>(i)]; }
    const AnimListEntry& GetEntry(int32_t i) const { return *m_entries[static_cast<size_t>(i)]; }

    // The binding passes of Add. BindBones and BindCameras size the maps to
    // the model's bone and camera counts. BindControls stops the program
    // with a fatal report when the anim's control count differs from the
    // entry's control map.
    void BindBones(AnimListEntry& entry) const;
    void BindCameras(AnimListEntry& entry) const;
    void BindControls(AnimListEntry& entry) const;

    // One bit per material of the mesh group, set for every material that a
    // kind-0 control channel of any entry drives.
    void RebuildAnimatedShaders();
    // False for a material outside the bits.
    bool IsShaderAnimated(int32_t material) const;

    // Destroys entry i, closes the gap and rebuilds the animated-shader bits.
    void RemoveEntry(int32_t i);
    // Plays the entry's anim on the model and stores the union of the
    // boxes it sweeps (see the header comment); marks the bounds valid.
    void ComputeBounds(AnimListEntry& entry) const;
    // The poses ComputeBounds evaluates for the anim: one per frame, but no
    // more than the larger of kMinBoundsSamples and the anim's key count, so
    // the work follows what the file holds rather than the count it
    // declares. Fewer samples are spread evenly over the same duration.
    static constexpr int32_t kMinBoundsSamples = 4096;
    static int32_t BoundsSampleCount(const Anim& anim);
    // Poses evaluated by ComputeBounds since the program started.
    static uint64_t BoundsPosesEvaluated();

    // Entries that carry a source model name.
    int32_t CountCrossReferenced() const;
    // Destroys every entry.
    void Clear();

    const RenderModel& GetModel() const { return *m_model; }

private:
    const RenderModel* m_model;
    AnimStaticVector<std::unique_ptr<AnimListEntry>> m_entries;
    AnimStaticVector<uint32_t> m_animatedShaders; // 32 materials a word
    int32_t m_materialBits = 0;
};
