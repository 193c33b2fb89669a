#pragma once
// The camera manager: every picture of the world is seen through one camera
// that the manager computes once a frame from a list of camera inputs
// sorted by descending priority. An absolute input supplies the whole
// camera, a relative input steers the current base camera, an effect input
// disturbs the finished camera.
//
// The walk of Update, in list order:
//   1. before any input updates, the base is found: the first active
//      absolute input (it may be absent);
//   2. every input updates, active or not; then, for the active ones: the
//      first absolute input's camera record becomes the manager's camera
//      (the "applied" input; later absolute inputs are ignored), a relative
//      input blends with the base by the base's weight for its id, and an
//      effect input disturbs the manager's camera by the applied input's
//      weight for its id. A weight of 0 (the default) skips the input.
// So a relative input above the base (following, 150, over the game
// camera, 100) steers the base before the base updates, and an effect needs
// a lower priority than the camera it disturbs (the shake sits at 0).
// With no active absolute input the camera keeps the last record copied.
//
// One manager, created by the application's step "Camera Manager" together
// with the camera effects (CameraEffects.h); it owns every input added to
// it. Main thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Util/Dictionary.h"
#include "math/CameraDesc.h"

namespace ra {

class CameraManager {
public:
    enum CameraInputMode : int32_t { Absolute = 0, Relative = 1, Effect = 2 };

    class CameraInput {
    public:
        // The id is the dictionary key of the name: other inputs keep their
        // weights for this one under it.
        CameraInput(const char* name, int32_t mode, bool active);
        CameraInput(Dictionary::Key id, int32_t mode, bool active);
        virtual ~CameraInput() = default;
        CameraInput(const CameraInput&) = delete;
        CameraInput& operator=(const CameraInput&) = delete;

        // The weight this input gives to another input's kind (0 when none);
        // one entry per key, a second set overwrites.
        void SetWeight(Dictionary::Key key, float weight);
        float GetWeight(Dictionary::Key key) const;
        // Advances the input's own state; called every frame, also while
        // the input is inactive.
        virtual void Update(float dt) = 0;
        // Jumps to the goal state at once.
        virtual void Snap() {}
        // Rebuilds the input's camera record from its state.
        virtual void UpdateView() {}
        // Relative inputs act on the base input.
        virtual void BlendWith(CameraInput& base, float weight)
        {
            (void)base;
            (void)weight;
        }
        // Effect inputs disturb the finished camera.
        virtual void ApplyTo(CameraDesc& camera, float weight)
        {
            (void)camera;
            (void)weight;
        }

        Dictionary::Key GetId() const { return m_id; }
        int32_t GetMode() const { return m_mode; }
        bool IsActive() const { return m_active; }
        void SetActive(bool active) { m_active = active; }
        CameraDesc& GetCamera() { return m_camera; }
        const CameraDesc& GetCamera() const { return m_camera; }

    private:
        Dictionary::Key m_id;
        int32_t m_mode;
        CameraDesc m_camera;
        std::vector<std::pair<Dictionary::Key, float>> m_weights;
        bool m_active;
    };

    // Creates the global manager (a second call replaces it, deleting the
    // old one's inputs).
    static void Create();
    // Deletes the manager and every input still registered.
    static void Destroy();
    // A plain pointer read: the visuals ask for the manager every frame.
    static CameraManager* Instance() { return s_instance; }

    // Takes the input and sorts it into place by descending priority.
    // Inputs of equal priority come in no promised order (here: the order
    // of adding).
    void AddInput(std::unique_ptr<CameraInput> input, int32_t priority);
    // Deletes the input and closes its gap (the others keep their order);
    // false, changing nothing, when it is not registered.
    bool RemoveInput(CameraInput* input);
    size_t GetInputCount() const { return m_inputs.size(); }
    // The input at a place of the list (0 the highest priority), or null.
    CameraInput* GetInput(size_t index) const
    {
        return index < m_inputs.size() ? m_inputs[index].input.get() : nullptr;
    }
    // The first active absolute input in list order, or null: the camera
    // that wins (the rule of step 1 of Update).
    CameraInput* GetBaseInput() const;

    // One frame of the walk above; never fails.
    void Update(float dt);
    const CameraDesc& GetCamera() const { return m_camera; }

private:
    struct Entry {
        std::unique_ptr<CameraInput> input;
        int32_t priority;
    };
    std::vector<Entry> m_inputs; // descending priority
    CameraDesc m_camera;

    static CameraManager* s_instance; // owned; see Create, Destroy
};

} // namespace ra
