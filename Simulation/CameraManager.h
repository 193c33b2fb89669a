#pragma once
// The camera manager: every picture of the world is seen through one camera
// that the manager computes once a frame from a list of camera inputs
// sorted by descending priority. An absolute input supplies the whole
// camera, a relative input steers the current base camera, an effect input
// disturbs the finished camera.
//
// One manager, created by the application's step "Camera Manager" together
// with the camera effects (CameraEffects.h). Main thread only.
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
        CameraInput(const char* name, int32_t mode, bool active);
        CameraInput(Dictionary::Key id, int32_t mode, bool active);
        virtual ~CameraInput() = default;
        CameraInput(const CameraInput&) = delete;
        CameraInput& operator=(const CameraInput&) = delete;

        // The weight this input gives to another input's kind (0 when none).
        void SetWeight(Dictionary::Key key, float weight);
        float GetWeight(Dictionary::Key key) const;
        // Advances the input's own state.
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

    // Creates the global manager (a second call replaces it).
    static void Create();
    static void Destroy();
    // A plain pointer read: the visuals ask for the manager every frame.
    static CameraManager* Instance() { return s_instance; }

    // Takes the input; inputs of equal priority keep their order of adding.
    void AddInput(std::unique_ptr<CameraInput> input, int32_t priority);
    // Takes the input out and hands it back (null when it is not listed).
    std::unique_ptr<CameraInput> RemoveInput(CameraInput* input);
    size_t GetInputCount() const { return m_inputs.size(); }

    // Updates every input, then builds the camera: the base is the
    // highest-priority active absolute input; the active relative inputs
    // above it blend with it by the base's weight for them; the active
    // effects apply to the result by the base's weight for them.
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
