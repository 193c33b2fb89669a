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

std::unique_ptr<CameraManager::CameraInput> CameraManager::RemoveInput(CameraInput* input)
{
    auto it =
        std::find_if(m_inputs.begin(), m_inputs.end(), [input](const Entry& e) { return e.input.get() == input; });
    if (it == m_inputs.end()) {
        return nullptr;
    }
    std::unique_ptr<CameraInput> out = std::move(it->input);
    m_inputs.erase(it);
    return out;
}

void CameraManager::Update(float dt)
{
    for (Entry& e : m_inputs) {
        e.input->Update(dt);
    }
    // The base: the first (highest-priority) active absolute input.
    auto base = std::find_if(m_inputs.begin(), m_inputs.end(),
                             [](const Entry& e) { return e.input->IsActive() && e.input->GetMode() == Absolute; });
    if (base == m_inputs.end()) {
        return; // no base: the camera stays as it was
    }
    CameraInput& baseInput = *base->input;
    // Relative inputs of higher priority steer the base.
    for (auto it = m_inputs.begin(); it != base; ++it) {
        CameraInput& in = *it->input;
        if (in.IsActive() && in.GetMode() == Relative) {
            in.BlendWith(baseInput, baseInput.GetWeight(in.GetId()));
        }
    }
    baseInput.UpdateView();
    m_camera = baseInput.GetCamera();
    for (Entry& e : m_inputs) {
        CameraInput& in = *e.input;
        if (in.IsActive() && in.GetMode() == Effect) {
            in.ApplyTo(m_camera, baseInput.GetWeight(in.GetId()));
        }
    }
}

} // namespace ra
