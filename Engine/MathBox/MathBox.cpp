/*
 * Keeps the math library's single instance and detects what the processor offers. Initialize
 * checks the version, asks _cpuid for the feature and system support bits, and settles from them
 * whether extensions are reported. Owner() holds the object, while s_pMathBox is the raw pointer
 * the rest of the program reads; both change together in Initialize and Shutdown. _cpuid does not
 * depend on the instance and can be called before Initialize.
 */
#include "Engine/MathBox/MathBox.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define MATHBOX_HAS_CPUID 1
#else
#define MATHBOX_HAS_CPUID 0
#endif

MathBox* MathBox::s_pMathBox = nullptr;

namespace {

// The instance lives here; s_pMathBox is the library's published view of
// it. Named, so a second test in the process starts from nothing.
std::unique_ptr<MathBox>& Owner()
{
    // Built on first use, so it does not depend on the order in which static objects of different
    // files are constructed.
    static std::unique_ptr<MathBox> owner;
    return owner;
}

#if MATHBOX_HAS_CPUID
// Whether the operating system saves the AVX registers (XCR0 bits 1 and 2).
bool OsSavesAvxState()
{
    uint32_t eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // This test has to come before xgetbv, which raises an invalid opcode fault when the system
    // has not enabled XSAVE.
    if (!(ecx & bit_OSXSAVE)) return false;
    uint32_t xcr0Low, xcr0High;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    (void)xcr0High;
    // Both bits must be set: a low word of 0x7 passes, while 0x3 has only one of the two and
    // fails.
    return (xcr0Low & 0x6u) == 0x6u;
}
#endif

} // namespace

bool MathBox::Initialize(bool disableCpuExtensions, int32_t version)
{
    // A second call changes nothing, so the running instance keeps the variant it was created
    // with.
    if (s_pMathBox) {
        dbTracef("MATHBOX -- Already initialized");
        return false;
    }
    if (version != kVersion) {
        dbTracef("MATHBOX -- Version %d requested, this library is version %d", version, kVersion);
        return false;
    }
    CpuIdInfo info;
    const int32_t features = _cpuid(&info);
    // SSE2 alone decides; AVX is detected but plays no part in the choice.
    const bool extensions =
        !disableCpuExtensions && (features & CpuFeature::SSE2) && (info.osSupport & CpuFeature::SSE2);
    Owner().reset(new MathBox(extensions)); // constructor is private
    s_pMathBox = Owner().get();
    return true;
}

void MathBox::Shutdown()
{
    // The published pointer is cleared first, so it never points at a destroyed object.
    s_pMathBox = nullptr;
    Owner().reset();
}

int32_t _cpuid(CpuIdInfo* info)
{
    if (!info) return 0;
    *info = CpuIdInfo{};
#if MATHBOX_HAS_CPUID
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    const uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf == 0) return 0;
    info->checks = CpuFeature::CPUID | CpuFeature::FPU | CpuFeature::MMX | CpuFeature::SSE | CpuFeature::SSE2 |
                   CpuFeature::SSE3 | CpuFeature::TSC | CpuFeature::HTT | CpuFeature::AVX;
    int32_t feature = CpuFeature::CPUID;

    __cpuid(0, eax, ebx, ecx, edx);
    // The vendor text comes in the register order EBX, EDX, ECX, not alphabetically.
    std::memcpy(info->vendor + 0, &ebx, 4);
    std::memcpy(info->vendor + 4, &edx, 4);
    std::memcpy(info->vendor + 8, &ecx, 4);
    info->vendor[12] = '\0';

    if (maxLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        const int32_t baseFamily = (eax >> 8) & 0xF;
        const int32_t baseModel = (eax >> 4) & 0xF;
        info->stepping = eax & 0xF;
        // The extended family is added only when the base field is full: base 0xF with extended 8
        // gives 23.
        info->family = baseFamily == 0xF ? baseFamily + int32_t((eax >> 20) & 0xFF) : baseFamily;
        // The extended model forms the high four bits: extended 9 and base 0xA give 0x9A, or 154.
        info->model =
            (baseFamily == 0x6 || baseFamily == 0xF) ? (int32_t((eax >> 16) & 0xF) << 4) | baseModel : baseModel;
        if (edx & (1u << 0)) feature |= CpuFeature::FPU;
        if (edx & (1u << 4)) feature |= CpuFeature::TSC;
        if (edx & bit_MMX) feature |= CpuFeature::MMX;
        if (edx & bit_SSE) feature |= CpuFeature::SSE;
        if (edx & bit_SSE2) feature |= CpuFeature::SSE2;
        if (edx & (1u << 28)) feature |= CpuFeature::HTT;
        if (ecx & bit_SSE3) feature |= CpuFeature::SSE3;
        if (ecx & bit_AVX) feature |= CpuFeature::AVX;
    }

    // The brand text: leaves 0x80000002..4, 16 bytes each.
    if (static_cast<unsigned int>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000004u) {
        char brand[49] = {};
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            __cpuid(0x80000002 + leaf, eax, ebx, ecx, edx);
            std::memcpy(brand + leaf * 16 + 0, &eax, 4);
            std::memcpy(brand + leaf * 16 + 4, &ebx, 4);
            std::memcpy(brand + leaf * 16 + 8, &ecx, 4);
            std::memcpy(brand + leaf * 16 + 12, &edx, 4);
        }
        const char* text = brand;
        while (*text == ' ') ++text;
        // The three leaves fill at most 48 of brand's 49 zeroed bytes, so strlen always finds a
        // terminator.
        const size_t length = std::min(std::strlen(text), sizeof info->modelName - 1);
        std::memcpy(info->modelName, text, length);
        info->modelName[length] = '\0';
    }

    info->feature = feature;
    // A 64-bit system saves the SSE state of every process; AVX needs the
    // system's say-so.
    info->osSupport = feature & ~CpuFeature::AVX;
    if ((feature & CpuFeature::AVX) && OsSavesAvxState()) info->osSupport |= CpuFeature::AVX;
    return feature;
#else
    return 0;
#endif
}
