#include "Engine/TestSupport/LogCapture.h"

#include <utility>

std::vector<std::string> LinesStarting(const db::CaptureSink& sink, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (std::string& line : sink.Texts()) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(std::move(line));
    }
    return lines;
}

bool HasLineStarting(const db::CaptureSink& sink, const std::string& prefix)
{
    return !LinesStarting(sink, prefix).empty();
}
