#pragma once
// The widget library's rectangle and point: normalised screen coordinates
// (x 0 at the left to 1 at the right, y 0 at the top to 1 at the bottom).
// The rectangle keeps its edges in the order left, right, top, bottom, the
// order the program's own screen rectangles use, so a caller converts by
// copying the four fields in turn.
namespace UI {

struct Rect2f {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    constexpr bool operator==(const Rect2f& o) const = default;
    // Edges included; a rectangle with no area holds only its edge points.
    constexpr bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    constexpr float CentreX() const { return (left + right) * 0.5f; }
    constexpr float CentreY() const { return (top + bottom) * 0.5f; }
};

struct Point2f {
    float x = 0.0f;
    float y = 0.0f;

    constexpr bool operator==(const Point2f& o) const = default;
};

} // namespace UI
