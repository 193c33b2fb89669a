#pragma once
// The on-screen sink of the statistics graphs: a small overlay in the upper
// right corner of the screen (normalised 0.75 to 0.95 on both axes, from the
// lower left) with a pair of axes and one line per enabled channel, each
// labelled with its name and its two summary values.
//
// The application makes one, registers it with StatGraph and unregisters it
// before deleting it. Draws through the device layer; without a device the
// draws do nothing, but the renderer's own state (its vertices and the
// labels of the last draw) is kept all the same.
//
// The labels are drawn through the font database in one text pass (none
// while there is no database).
//
// Main thread only.
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Vantix/Common/View.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Util/StatGraph.h"

#include <cstdint>
#include <string>
#include <vector>

class StatGraphRenderer final : public StatGraph::Sink {
public:
    // Vertices of one channel's line: one per sample of a full ring. A
    // channel with more samples shows its newest ones.
    static constexpr size_t kLineVertexCount = StatGraph::kSampleCount;
    static constexpr size_t kAxisVertexCount = 16;

    // One label row of the last draw: "<name> (<mean>/<full scale>)" in the
    // channel's colour, row counting the labels from 0. The labels are set
    // right-aligned in "GillSans_16", one line height per row below 0.25 of
    // the screen, in the box from 0 to 0.99 across and down to 0.99.
    struct Label {
        std::u16string text;
        uint32_t colour = 0;
        int32_t row = 0;
    };

    StatGraphRenderer();

    // Does nothing unless visible. Leaves the device's fill mode, depth
    // state, matrices and viewport as it found them.
    void Draw(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end, bool visible) override;

    const std::vector<vx::ImmediateVertex>& GetAxisVertices() const { return m_axisVertices; }
    // As filled for the last channel drawn.
    const std::vector<vx::ImmediateVertex>& GetLineVertices() const { return m_lineVertices; }
    // The labels of the last visible draw, one per enabled channel in order.
    const std::vector<Label>& GetLabels() const { return m_labels; }
    const vx::View& GetView() const { return m_view; }
    // The labels' text format: "GillSans_16", right-aligned, every colour
    // white, everything else zero. A label draw sets its box and both text
    // colours in it (it holds those of the last label drawn).
    const TextFormat& GetTextFormat() const { return m_textFormat; }

private:
    // Fills the line vertices from the channel's ring, oldest first; returns
    // how many it filled.
    uint16_t FillLine(const StatGraph::Channel& channel);
    void BuildLabels(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end);

    TextFormat m_textFormat;
    std::vector<vx::ImmediateVertex> m_lineVertices;
    std::vector<vx::ImmediateVertex> m_axisVertices;
    vx::View m_view;
    std::vector<Label> m_labels;
};
