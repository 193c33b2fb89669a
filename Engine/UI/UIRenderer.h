#pragma once
// The Flash kit's vector-graphics renderer, as the render device hands it
// out (vxGetUIRenderer): a counted object through which movies draw. Here
// it draws nothing and keeps what it was told, so that what reaches it can
// be checked.
#include <cstdint>
#include <vector>

namespace UI {

class UIRenderer {
public:
    // The area a movie is displayed in, in the order the renderer takes it.
    struct DisplayRect {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    };

    // A new renderer with one reference (the caller's).
    static UIRenderer* Create(uint32_t capabilities = 0);

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refs; }

    // What the renderer can do; movies keep it in their render configuration.
    uint32_t GetCapabilities() const { return m_capabilities; }

    // Sets the area the next movie display fills.
    void SetDisplayRect(float left, float top, float right, float bottom);
    // Every area set so far, oldest first.
    const std::vector<DisplayRect>& GetDisplayRects() const { return m_displayRects; }

    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

private:
    explicit UIRenderer(uint32_t capabilities) : m_capabilities(capabilities) {}
    ~UIRenderer() = default;

    uint32_t m_capabilities;
    std::vector<DisplayRect> m_displayRects;
    int32_t m_refs = 1;
};

} // namespace UI
