#pragma once
// Entity shadows: blob shadows laid on the terrain under entities and
// shadow maps drawn from the sun. One manager exists while a game runs: the
// game's rendering start-up step makes it (Create) with the two techniques
// switched on or off from the user's settings, and its unload deletes it
// (Destroy); Instance is null outside that span.
//
// This first version keeps the settings; the shadows themselves belong to
// the entities' animators, which do not cast any yet. Main thread only.
#include <cstdint>

struct SimVisFrameContext;

class EntityShadowManager {
public:
    // Makes the global manager. False (trace line) when one exists already;
    // that one is kept.
    static bool Create(bool blobsEnabled, bool mapsEnabled);
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static EntityShadowManager* Instance();

    EntityShadowManager(const EntityShadowManager&) = delete;
    EntityShadowManager& operator=(const EntityShadowManager&) = delete;

    // The shadow pass of a frame (ShadowHandler): the shadows of the
    // animators in view are brought up to date, then drawn, each kind only
    // while the pass asks for it. No animator casts a shadow yet (see
    // above), so there is nothing to bring up to date or draw.
    void Update(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs)
    {
        (void)context;
        (void)drawMaps;
        (void)drawBlobs;
    }
    void Render(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs)
    {
        (void)context;
        (void)drawMaps;
        (void)drawBlobs;
    }

    // Whether blob (and directional blob) shadows and shadow maps may be
    // made.
    bool AreBlobsEnabled() const { return m_blobsEnabled; }
    bool AreMapsEnabled() const { return m_mapsEnabled; }
    // Width and height of the next shadow-map render target: 256, or 1
    // without shadow maps.
    uint32_t GetTargetSize() const { return m_targetSize; }
    // The scenario's shadow strength (255 at creation); 0 stops new shadow
    // maps.
    void SetShadowStrength(uint8_t strength) { m_shadowStrength = strength; }
    uint8_t GetShadowStrength() const { return m_shadowStrength; }

private:
    EntityShadowManager(bool blobsEnabled, bool mapsEnabled);

    bool m_blobsEnabled;
    bool m_mapsEnabled;
    uint32_t m_targetSize;
    uint8_t m_shadowStrength = 255;
};
