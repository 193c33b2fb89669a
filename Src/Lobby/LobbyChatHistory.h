#pragma once
// A lobby chat list with a bound on its length: adding a line appends it
// and drops the oldest while the list is longer than the bound. The bound
// is "max_chatlines" (Local.ini, else the product ini with its language
// section); without the key, or with a negative value, it is
// kDefaultMaxLines, so lines that other players send cannot grow the list
// without end. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Src/Lobby/LobbyEvents.h"

class LobbyChatHistory {
public:
    static constexpr size_t kDefaultMaxLines = 200;

    // The bound read from the configuration.
    LobbyChatHistory();
    explicit LobbyChatHistory(size_t maxLines) : m_maxLines(maxLines) {}

    // The configured bound ("max_chatlines"), kDefaultMaxLines without one.
    static size_t ReadMaxLines();

    void Add(LobbyChatLine line);
    void Clear() { m_lines.clear(); }
    const LobbyChatLineList& GetLines() const { return m_lines; }
    size_t GetMaxLines() const { return m_maxLines; }

private:
    size_t m_maxLines;
    LobbyChatLineList m_lines;
};
