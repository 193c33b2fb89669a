#pragma once
// A two-dimensional array of bits stored row after row in 32-bit words (the
// terrain's grids). Bit x of row y lives in word y * wordsPerRow + x / 32 at
// bit position x % 32 (bit 0 least significant); the high bits of a row's
// last word belong to no cell. Owners may read and write the words directly
// by that rule.
#include <cstddef>
#include <cstdint>
#include <memory>

class BitGrid {
public:
    BitGrid() = default;
    BitGrid(BitGrid&&) noexcept = default;
    BitGrid& operator=(BitGrid&&) noexcept = default;

    // Back to the empty grid: no storage, all sizes 0.
    void Reset();
    // Releases the storage; the sizes stay (Fill and the bit accessors then
    // do nothing / read 0 until the next Resize).
    void Free();
    // Stores the sizes and replaces the storage with wordsPerRow * height
    // words, not initialised: follow with Fill. Negative sizes are misuse
    // (fatal).
    void Resize(int32_t width, int32_t height);
    // Every word all zeros or all ones, the unused high bits included.
    void Fill(bool bit);

    // Checked access; a cell outside the grid is misuse (fatal).
    bool GetBit(int32_t x, int32_t y) const;
    void SetBit(int32_t x, int32_t y, bool bit);

    uint32_t* Words() { return m_words.get(); }
    const uint32_t* Words() const { return m_words.get(); }
    size_t WordCount() const
    {
        return m_words ? static_cast<size_t>(m_wordsPerRow) * static_cast<size_t>(m_height) : 0;
    }
    int32_t GetWidth() const { return m_width; }
    int32_t GetWordsPerRow() const { return m_wordsPerRow; }
    int32_t GetHeight() const { return m_height; }

private:
    std::unique_ptr<uint32_t[]> m_words;
    int32_t m_width = 0;
    int32_t m_wordsPerRow = 0;
    int32_t m_height = 0;
};
