#include "Src/Lua/ConsoleOutput.h"

#include <algorithm>

ConsoleOutput::ConsoleOutput() : m_buffer(std::make_unique<char16_t[]>(kBufferSize)) {}

void ConsoleOutput::AddLine(std::u16string_view text)
{
    const auto n = static_cast<uint32_t>(std::min(text.size(), kMaxLineLength));
    uint32_t start = m_write;
    uint32_t end = start + n + 1;
    if (end >= kBufferSize) {
        // The line goes to the start. The lines from the write position to
        // the end of the buffer are the oldest; the unused end is given up
        // with them, else the list would run out of buffer order and name
        // lines whose text the next lines overwrite.
        while (!m_starts.empty() && m_starts.front() >= m_write) m_starts.pop_front();
        start = 0;
        end = n + 1;
    }
    while (!m_starts.empty() && m_starts.front() >= start && m_starts.front() < end) m_starts.pop_front();
    std::copy_n(text.data(), n, m_buffer.get() + start);
    m_buffer[start + n] = u'\0';
    m_starts.push_back(start);
    m_write = end;
}

void ConsoleOutput::CopyFrom(const ConsoleOutput& other)
{
    if (&other == this) return;
    std::copy_n(other.m_buffer.get(), kBufferSize, m_buffer.get());
    m_write = other.m_write;
    m_starts.assign(other.m_starts.begin(), other.m_starts.end());
}

std::u16string_view ConsoleOutput::GetLine(size_t index) const
{
    if (index >= m_starts.size()) return {};
    return std::u16string_view(m_buffer.get() + m_starts[index]);
}

std::u16string_view ConsoleOutput::GetLineFromNewest(size_t index) const
{
    if (index >= m_starts.size()) return {};
    return GetLine(m_starts.size() - 1 - index);
}
