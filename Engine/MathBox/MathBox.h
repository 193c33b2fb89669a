#pragma once
// The processor math library: a set of bulk pixel and grid operations with
// one implementation per processor feature level, chosen at Initialize.
// Plain C++ here; "CPU extensions" only changes which variant is reported,
// never a result.
//
// Main thread: Initialize and Shutdown bracket every use of s_pMathBox.
#include <cstddef>
#include <cstdint>

class MathBox {
public:
    // The interface revision this library implements; Initialize refuses
    // any other.
    static constexpr int32_t kVersion = 5;

    // Creates the instance. disableCpuExtensions forces the generic variant.
    // False, with a trace line, when already initialised or for another
    // version.
    static bool Initialize(bool disableCpuExtensions, int32_t version);
    // Deletes the instance; harmless when there is none.
    static void Shutdown();

    // The instance between Initialize and Shutdown, else null.
    static MathBox* s_pMathBox;

    // Whether the variant using the processor's vector extensions was
    // chosen (false when disabled or when the processor lacks them).
    bool UsesCpuExtensions() const { return m_cpuExtensions; }

    // --- Pixel operations -------------------------------------------------
    // Pixels are 32-bit colours 0xAARRGGBB stored as their little-endian
    // bytes (blue, green, red, alpha), as the 32-bit image type keeps them.
    // Ranges are given as a first pixel and a count of whole pixels; every
    // source and mask must hold at least that many pixels or bytes.
    //
    // Blends mix each of the four channels linearly by a mask byte m:
    //   result = (pixel * (255 - m) + other * m + 127) / 255
    // so 0 keeps the pixel and 255 replaces it exactly.

    // The range becomes the source's pixels.
    void CopyPixels(uint8_t* pixels, size_t count, const uint8_t* source) const;
    // Blends one colour into each pixel by that pixel's mask byte.
    void BlendColourMasked(uint8_t* pixels, size_t count, uint32_t argb, const uint8_t* mask) const;
    // Blends each source pixel into the pixel at the same place by that
    // pixel's mask byte.
    void BlendPixelsMasked(uint8_t* pixels, size_t count, const uint8_t* source, const uint8_t* mask) const;
    // Writes an insignia of insigniaWidth x insigniaHeight pixels into an
    // image of width x height pixels with its top left corner at (left,
    // top). Only the part that lies inside the image is written, so a
    // corner outside the image never writes outside its pixels.
    void CopyIntoRect(uint8_t* pixels, uint32_t width, uint32_t height, int32_t left, int32_t top,
                      const uint8_t* insignia, uint32_t insigniaWidth, uint32_t insigniaHeight) const;

    // --- Grid operations --------------------------------------------------
    // The fog of war's brightness words: one 32-bit word per byte of the
    // game's grid, brightness b repeated in all four bytes (b << 24 | b << 16
    // | b << 8 | b), so the most significant byte is the brightness. Cell 0
    // is never seen (0), cell 1 explored (value1) and any higher cell
    // visible now (value2); both values are clamped to 0..255. `out` holds
    // count words.
    void ConvertFogOfWarGrid(const uint8_t* grid, size_t count, int32_t value1, int32_t value2, uint32_t* out) const;

private:
    explicit MathBox(bool cpuExtensions) : m_cpuExtensions(cpuExtensions) {}

    bool m_cpuExtensions;
};

// What the processor reports about itself. Texts are NUL-terminated.
struct CpuIdInfo {
    char vendor[13] = {};    // "GenuineIntel", "AuthenticAMD"...
    char modelName[49] = {}; // the processor's brand text, leading blanks removed
    int32_t family = 0;      // with the extended family folded in
    int32_t model = 0;       // with the extended model folded in
    int32_t stepping = 0;
    int32_t feature = 0;   // FeatureBit flags the processor has
    int32_t osSupport = 0; // FeatureBit flags the operating system supports
    int32_t checks = 0;    // FeatureBit flags that were tested
};

namespace CpuFeature {
inline constexpr int32_t CPUID = 0x0001;
inline constexpr int32_t FPU = 0x0002;
inline constexpr int32_t MMX = 0x0004;
inline constexpr int32_t SSE = 0x0008;
inline constexpr int32_t SSE2 = 0x0010;
inline constexpr int32_t SSE3 = 0x0020;
inline constexpr int32_t TSC = 0x0040;
inline constexpr int32_t HTT = 0x0080;
inline constexpr int32_t AVX = 0x0100;
} // namespace CpuFeature

// Fills the record; returns its feature bits. On processors without a
// cpuid instruction (anything but x86 here) the record is left zeroed and
// 0 returned.
int32_t _cpuid(CpuIdInfo* info);
