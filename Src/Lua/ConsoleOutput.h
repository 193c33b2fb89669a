#pragma once
// The developer console's stored output: lines of wide text in one circular
// buffer of 12,288 characters, allocated once, and the list of where each
// line starts, oldest first. Storing a line overwrites the oldest lines when
// the buffer is full, so the output keeps the newest lines that fit.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

class ConsoleOutput {
public:
    static constexpr uint32_t kBufferSize = 12288;
    // A stored line is never longer (the console cuts longer ones).
    static constexpr size_t kMaxLineLength = 95;

    ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // Stores one line (cut to kMaxLineLength). A line costs its length and
    // its terminating zero; when that does not fit before the end of the
    // buffer, the line goes to the start, and the lines it overwrites and
    // those left in the unused end of the buffer are dropped.
    void AddLine(std::u16string_view text);
    // Forgets every line; the buffer and the write position stay.
    void ClearLines() { m_starts.clear(); }
    // Copies the other output's buffer and lines (no allocation once this
    // holds as many line starts).
    void CopyFrom(const ConsoleOutput& other);

    size_t GetLineCount() const { return m_starts.size(); }
    // Line `index`, 0 the oldest; empty past the last.
    std::u16string_view GetLine(size_t index) const;
    // Line `index` counted from the newest (0 the newest).
    std::u16string_view GetLineFromNewest(size_t index) const;
    uint32_t GetWritePosition() const { return m_write; }

private:
    std::unique_ptr<char16_t[]> m_buffer;
    uint32_t m_write = 0;
    std::deque<uint32_t> m_starts;
};
