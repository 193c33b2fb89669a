/*
 * Writes the channels handed to each Draw call as CSV rows through a log file that the first call
 * opens.
 */
#include "Engine/Util/StatgraphFile.h"

#include "Engine/Util/LogFile.h"

namespace {

class StatgraphFileSink final : public StatGraph::Sink {
public:
    void Draw(const StatGraph::Channel* const* first, const StatGraph::Channel* const* end, bool visible) override
    {
        (void)visible;
        // Set before the attempt, so a failed open is not repeated on every Draw.
        if (!m_tried) {
            m_tried = true;
            if (m_log.CreateWithName(LogFile::MakeFilename("statgraph", "csv").c_str(), true, false))
                m_log.puts("update,channel,value,mean,max");
        }
        if (!m_log.IsOpen()) return;
        ++m_update;
        for (auto it = first; it != end; ++it) {
            const StatGraph::Channel& c = **it;
            if (c.samples.empty()) continue;
            // The samples form a ring and c.oldest is its start, so the newest lies one step
            // before it: with 4 samples and oldest 1, (1 + 4 - 1) % 4 = 0.
            const float newest = c.samples[(c.oldest + c.samples.size() - 1) % c.samples.size()];
            m_log.printf("%u,%s,%.3f,%.3f,%.3f", m_update, c.name.c_str(), newest, c.summary[0], c.summary[1]);
        }
    }

private:
    LogFile m_log;
    bool m_tried = false;
    unsigned m_update = 0;
};

} // namespace

std::unique_ptr<StatGraph::Sink> StatgraphFile::Create()
{
    return std::make_unique<StatgraphFileSink>();
}
