#pragma once
// The processor math library: a set of bulk pixel and grid operations with
// one implementation per processor feature level, chosen at Initialize.
// Plain C++ here; "CPU extensions" only changes which variant is reported,
// never a result.
//
// Main thread: Initialize and Shutdown bracket every use of s_pMathBox.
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

private:
    explicit MathBox(bool cpuExtensions) : m_cpuExtensions(cpuExtensions) {}

    bool m_cpuExtensions;
};

// What the processor reports about itself. Texts are NUL-terminated.
struct CpuIdInfo {
    char vendor[13] = {};      // "GenuineIntel", "AuthenticAMD"...
    char modelName[49] = {};   // the processor's brand text, leading blanks removed
    int32_t family = 0;        // with the extended family folded in
    int32_t model = 0;         // with the extended model folded in
    int32_t stepping = 0;
    int32_t feature = 0;       // FeatureBit flags the processor has
    int32_t osSupport = 0;     // FeatureBit flags the operating system supports
    int32_t checks = 0;        // FeatureBit flags that were tested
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
