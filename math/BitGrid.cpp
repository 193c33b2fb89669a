/*
 * Keeps a grid of bits in one block of 32-bit words, with each row rounded up to whole words.
 * Resize sets the sizes and storage together; the bit accessors check coordinates against the
 * sizes first and look at the storage after, so an outside cell is fatal even once Free has run.
 */
#include "math/BitGrid.h"

#include <algorithm>

#include "Engine/Debug/Debug.h"

void BitGrid::Reset()
{
    m_words.reset();
    m_width = 0;
    m_wordsPerRow = 0;
    m_height = 0;
}

void BitGrid::Free()
{
    m_words.reset();
}

void BitGrid::Resize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0) dbFatalf("BitGrid::Resize - negative size %d x %d", width, height);
    m_width = width;
    m_height = height;
    // Worked out in 64 bits so that adding 31 cannot overflow for a width near the int32_t
    // maximum. Width 33 gives 64 / 32 = 2 words.
    m_wordsPerRow = static_cast<int32_t>((static_cast<int64_t>(width) + 31) / 32);
    m_words.reset();
    const size_t count = static_cast<size_t>(m_wordsPerRow) * static_cast<size_t>(height);
    if (count > 0) m_words = std::make_unique_for_overwrite<uint32_t[]>(count);
}

void BitGrid::Fill(bool bit)
{
    if (!m_words) return;
    std::fill_n(m_words.get(), WordCount(), bit ? 0xFFFFFFFFu : 0u);
}

bool BitGrid::GetBit(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        dbFatalf("BitGrid::GetBit - (%d, %d) outside %d x %d", x, y, m_width, m_height);
    if (!m_words) return false;
    const uint32_t word = m_words[static_cast<size_t>(y) * m_wordsPerRow + x / 32];
    return (word >> (x % 32)) & 1u;
}

void BitGrid::SetBit(int32_t x, int32_t y, bool bit)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        dbFatalf("BitGrid::SetBit - (%d, %d) outside %d x %d", x, y, m_width, m_height);
    if (!m_words) return;
    uint32_t& word = m_words[static_cast<size_t>(y) * m_wordsPerRow + x / 32];
    // For x = 37 the word is the row's second and the mask 1u << 5.
    const uint32_t mask = 1u << (x % 32);
    word = bit ? (word | mask) : (word & ~mask);
}
