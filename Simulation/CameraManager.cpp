#include "Simulation/CameraManager.h"

#include "Engine/Util/AtExit.h"

#include <algorithm>
#include <utility>

namespace ra {

CameraManager* CameraManager::s_instance = nullptr;

CameraManager::CameraInput::CameraInput(const char* name, int32_t mode, bool active)
    : CameraInput(KeyFromName(name), mode, active)
{}

CameraManager::CameraInput::CameraInput(Dictionary::Key id, int32_t mode, bool active)
    : m_id(id), m_mode(mode), m_active(active)
{}

void CameraManager::CameraInput::SetWeight(Dictionary::Key key, float weight)
{
    for (auto& entry : m_weights) {
        if (entry.first == key) {
            entry.second = weight;
            return;
        }
    }
    m_weights.emplace_back(key, weight);
}

float CameraManager::CameraInput::GetWeight(Dictionary::Key key) const
{
    for (const auto& entry : m_weights) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return 0.0f;
}

void CameraManager::Create()
{
    // The new manager is in place before the old one goes (as a reset
    // would do it).
    // A manager still alive when the program ends goes with it.
    static CallAtExit<&CameraManager::Destroy> atExit;
    delete std::exchange(s_instance, new CameraManager());
}

void CameraManager::Destroy()
{
    delete std::exchange(s_instance, nullptr);
}

void CameraManager::AddInput(std::unique_ptr<CameraInput> input, int32_t priority)
{
    if (!input) {
        return;
    }
    // After every input of equal or higher priority.
    auto it =
        std::find_if(m_inputs.begin(), m_inputs.end(), [priority](const Entry& e) { return e.priority < priority; });
    m_inputs.insert(it, Entry{std::move(input), priority});
}

bool CameraManager::RemoveInput(CameraInput* input)
{
    auto it =
        std::find_if(m_inputs.begin(), m_inputs.end(), [input](const Entry& e) { return e.input.get() == input; });
    if (it == m_inputs.end()) {
        return false;
    }
    // Out of the list before it goes: its destructor may look at the list.
    std::unique_ptr<CameraInput> gone = std::move(it->input);
    m_inputs.erase(it);
    return true;
}

CameraManager::CameraInput* CameraManager::GetBaseInput() const
{
    for (const Entry& e : m_inputs) {
        if (e.input->IsActive() && e.input->GetMode() == Absolute) {
            return e.input.get();
        }
    }
    return nullptr;
}

void CameraManager::Update(float dt)
{
    // Chosen before anything updates: relative inputs steer this one even
    // when another absolute input activates itself during the walk.
    CameraInput* const base = GetBaseInput();
    CameraInput* applied = nullptr;
    for (Entry& e : m_inputs) {
        CameraInput& in = *e.input;
        in.Update(dt);
        if (!in.IsActive()) {
            continue;
        }
        switch (in.GetMode()) {
        case Absolute:
            if (applied == nullptr) {
                m_camera = in.GetCamera();
                applied = &in;
            }
            break;
        case Relative:
            if (base != nullptr) {
                const float weight = base->GetWeight(in.GetId());
                if (weight > 0.0f) {
                    in.BlendWith(*base, weight);
                }
            }
            break;
        case Effect:
            if (applied != nullptr) {
                const float weight = applied->GetWeight(in.GetId());
                if (weight > 0.0f) {
                    in.ApplyTo(m_camera, weight);
                }
            }
            break;
        default: break;
        }
    }
}

} // namespace ra
