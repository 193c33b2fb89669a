#pragma once
// The dynamic light manager: the scene's dynamic lights and light receivers
// (drawn objects lit by at most a fixed number of lights each). One global
// manager, created by the application's step "Light Manager".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LightManager {
public:
    static constexpr uint32_t kInvalidId = 0xFFFFFFFFu;

    // Creates the global manager with the number of lights per receiver;
    // always succeeds (replaces a manager that exists).
    static void Create(int32_t dynamicLights);
    static void Destroy();
    static LightManager* Instance();

    int32_t GetMaxLightsPerReceiver() const { return m_maxLights; }

    // Ids are handed out from running counters and never reused.
    uint32_t AddLight(const char* name);
    bool RemoveLight(uint32_t id);
    uint32_t AddReceiver(const char* name, float radius);
    bool RemoveReceiver(uint32_t id);
    size_t GetLightCount() const { return m_lights.size(); }
    size_t GetReceiverCount() const { return m_receivers.size(); }

    // Use Create; public so the global holder can make it.
    explicit LightManager(int32_t dynamicLights) : m_maxLights(dynamicLights) {}

private:
    struct Light {
        uint32_t id;
        std::string name;
    };
    struct Receiver {
        uint32_t id;
        std::string name;
        float radius;
    };
    int32_t m_maxLights;
    uint32_t m_nextLightId = 0;
    uint32_t m_nextReceiverId = 0;
    std::vector<Light> m_lights;
    std::vector<Receiver> m_receivers;
};
