/*
 * Draws a small overlay graph: a pair of axes with ticks, one line strip per enabled channel, then
 * a text label for each of those channels. The constructor builds what stays the same between
 * draws, namely the axis vertices, the text format and the view that places the unit square on the
 * screen. Each visible draw refills one shared line buffer channel by channel, so a channel has to
 * be drawn before the next one is filled. The labels come last, after the graph's view is
 * restored, and are rebuilt even when there is no font database to render them.
 */
#include "Src/GameObj/GUI/StatGraphRenderer.h"

#include "Cross/Font/FontDB.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Win/Format.h"

#include <cmath>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kPrimitiveLineList = 1;
constexpr int32_t kPrimitiveLineStrip = 2;
constexpr int32_t kFillSolid = 0;
constexpr int32_t kDepthAlways = 7;
constexpr float kTickLength = 0.025f;
constexpr int32_t kAlignRight = 1;
// Serves as both the right and the bottom limit of the label box.
constexpr float kLabelRight = 0.99f;
constexpr float kLabelTop = 0.25f;

// Sets position and colour only; the vertex's other fields stay as its construction leaves them.
vx::ImmediateVertex MakeVertex(float x, float y, uint32_t colour)
{
    vx::ImmediateVertex v;
    v.x = x;
    v.y = y;
    v.diffuse = colour;
    return v;
}

// Halves go towards positive infinity: 2.5 gives 3, -2.5 gives -2.
float RoundHalfUp(float v)
{
    return std::floor(v + 0.5f);
}

} // namespace

// The line buffer gets its full size here because FillLine writes by index and never grows it.
StatGraphRenderer::StatGraphRenderer() : m_lineVertices(kLineVertexCount)
{
    m_textFormat.SetFontName("GillSans_16");
    m_textFormat.horizontalAlignment = kAlignRight;
    for (uint32_t* colour :
         {&m_textFormat.textColourTop, &m_textFormat.textColourBottom, &m_textFormat.selectedTextColourTop,
          &m_textFormat.selectedTextColourBottom, &m_textFormat.selectionColourTop, &m_textFormat.selectionColourBottom,
          &m_textFormat.caretColourTop, &m_textFormat.caretColourBottom})
        *colour = kWhite;

    // The two axes, then six ticks left of the y axis at every fifth.
    m_axisVertices.reserve(kAxisVertexCount);
    // A line list takes vertices in pairs, so every segment pushes both its ends: 4 for the axes
    // and 6 x 2 for the ticks make the 16 of kAxisVertexCount.
    m_axisVertices.push_back(MakeVertex(0.0f, 0.0f, kWhite));
    m_axisVertices.push_back(MakeVertex(0.0f, 1.0f, kWhite));
    m_axisVertices.push_back(MakeVertex(0.0f, 0.0f, kWhite));
    m_axisVertices.push_back(MakeVertex(1.0f, 0.0f, kWhite));
    for (int i = 0; i <= 5; ++i) {
        const float y = static_cast<float>(i) * 0.2f;
        m_axisVertices.push_back(MakeVertex(0.0f, y, kWhite));
        m_axisVertices.push_back(MakeVertex(-kTickLength, y, kWhite));
    }

    // Graph square 0..1 to clip space: scale 0.2, move by 0.75 (the square's
    // corner in 0..1 screen units), then 0..1 to -1..1. Depth is left alone.
    float matrix[16] = {};
    // The corner (1, 1) lands at 0.9 in clip space, which is 0.95 of the screen; a tick's outer
    // end at x = -0.025 lands at 0.49, or 0.745 of the screen.
    matrix[0] = 0.4f; // x' = 0.4 x + 0.5
    matrix[5] = 0.4f; // y' = 0.4 y + 0.5
    matrix[10] = 1.0f;
    matrix[12] = 0.5f;
    matrix[13] = 0.5f;
    matrix[15] = 1.0f;
    m_view.SetProjectionKind(0);
    m_view.SetViewMatrix(matrix);
}

// Reads the ring without changing it and overwrites the buffer from index 0. Entries past the
// returned count are left from earlier fills, so a caller must draw only that many. An empty
// channel returns 0.
uint16_t StatGraphRenderer::FillLine(const StatGraph::Channel& channel)
{
    const std::vector<float>& samples = channel.samples;
    const size_t count = samples.size();
    const float fullScale = channel.summary[1];
    // A full scale of 50 puts a sample of 25 at height 0.5. Zero or negative full scale leaves
    // samples unscaled, and a sample above full scale is not clamped, so it rises above the
    // square.
    const float yScale = fullScale > 0.0f ? 1.0f / fullScale : 1.0f;
    const float xStep = count > 0 ? 1.0f / static_cast<float>(count) : 1.0f;
    // A ring index past the end would read outside the samples: start at
    // the front then.
    const size_t oldest = channel.oldest < count ? channel.oldest : 0;
    // Only the newest samples fit; they keep the places they have in a full
    // plot, so the line ends at the right edge either way.
    const size_t skip = count > kLineVertexCount ? count - kLineVertexCount : 0;

    uint16_t filled = 0;
    for (size_t i = skip; i < count; ++i) {
        // With 4 samples and the oldest at 3, the slots are read as 3, 0, 1, 2. The modulo is
        // never reached with a count of zero.
        const float sample = samples[(oldest + i) % count];
        m_lineVertices[filled] = MakeVertex(static_cast<float>(i) * xStep, sample * yScale, channel.colour);
        ++filled;
    }
    return filled;
}

void StatGraphRenderer::BuildLabels(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end)
{
    m_labels.clear();
    int32_t row = 0;
    for (const StatGraph::Channel* const* it = first; it != end; ++it) {
        const StatGraph::Channel* channel = *it;
        if (!channel || !channel->enabled) continue;
        Label label;
        label.text = Win::FormatWide(u"%S (%.f/%.f)", channel->name.c_str(),
                                     static_cast<double>(RoundHalfUp(channel->summary[0])),
                                     static_cast<double>(RoundHalfUp(channel->summary[1])));
        label.colour = channel->colour;
        // The row advances only for channels that get a label, so null or disabled ones leave no
        // gap.
        label.row = row++;
        m_labels.push_back(std::move(label));
    }
}

void StatGraphRenderer::Draw(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end, bool visible)
{
    // Returning here keeps the labels and line vertices of the previous draw.
    if (!visible || !first || !end) return;

    vx::ScopedStates savedFill{vx::SavedState::FillMode};
    vxSetFillMode(kFillSolid);
    m_view.Apply();
    vxDrawPrimitives(nullptr, kPrimitiveLineList, m_axisVertices.data(), static_cast<uint16_t>(m_axisVertices.size()));
    for (const StatGraph::Channel* const* it = first; it != end; ++it) {
        const StatGraph::Channel* channel = *it;
        if (!channel || !channel->enabled) continue;
        const uint16_t count = FillLine(*channel);
        vxDrawPrimitives(nullptr, kPrimitiveLineStrip, m_lineVertices.data(), count);
    }
    m_view.Restore();

    // Labels go over everything drawn before them.
    vx::ScopedStates savedDepth{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite};
    // Labels pass whatever depth is already there and, with writes off, leave none of their own.
    vxSetDepthFunc(kDepthAlways);
    vxSetDepthWrite(false);
    BuildLabels(first, end);
    if (FontDB* fonts = FontDB::Instance()) {
        fonts->BeginRender();
        for (const Label& label : m_labels) {
            // One line height a row, below a quarter of the target.
            m_textFormat.left = 0.0f;
            m_textFormat.right = kLabelRight;
            m_textFormat.top = fonts->GetLineHeight(m_textFormat, static_cast<float>(label.row)) + kLabelTop;
            m_textFormat.bottom = kLabelRight;
            m_textFormat.textColourTop = label.colour;
            m_textFormat.textColourBottom = label.colour;
            fonts->RenderText(label.text.c_str(), m_textFormat);
        }
        fonts->EndRender();
    }
    savedDepth.Restore();

    savedFill.Restore();
}
