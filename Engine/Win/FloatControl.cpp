/*
 * Saves, reads and sets the floating-point state, including the precision field of the x87 control
 * word. Access to that word goes through ReadControlWord and WriteControlWord, which have a
 * hardware and a recorded variant. A guard restores on leaving its scope what it saw on entry, so
 * a precision set inside it is undone.
 */
#include "Engine/Win/FloatControl.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#define GRAVETIDE_HAS_X87 1
#else
#include <atomic>
#define GRAVETIDE_HAS_X87 0
#endif

namespace Win {

namespace {

#if GRAVETIDE_HAS_X87
constexpr unsigned short kPrecisionMask = 0x0300; // bits 8 and 9 of the control word

unsigned short ReadControlWord()
{
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    return static_cast<unsigned short>(cw);
}

void WriteControlWord(unsigned short value)
{
    fpu_control_t cw = value;
    _FPU_SETCW(cw);
}
#else
std::atomic<unsigned short> g_controlWord{0};
constexpr unsigned short kPrecisionMask = 0x0300;
unsigned short ReadControlWord()
{
    return g_controlWord.load();
}
void WriteControlWord(unsigned short value)
{
    g_controlWord.store(value);
}
#endif

} // namespace

FloatEnvironmentGuard::FloatEnvironmentGuard() : m_controlWord(ReadControlWord())
{
    std::fegetenv(&m_saved);
}

FloatEnvironmentGuard::~FloatEnvironmentGuard()
{
    std::fesetenv(&m_saved);
    // Goes last, so the saved precision holds whatever fesetenv left there.
    WriteControlWord(m_controlWord);
}

FpPrecision GetFpPrecision()
{
    // 0x027F masks to 0x0200 and shifts to 2, Double; the unlisted value 1 counts as Extended.
    switch ((ReadControlWord() & kPrecisionMask) >> 8) {
    case 0: return FpPrecision::Single;
    case 2: return FpPrecision::Double;
    default: return FpPrecision::Extended;
    }
}

void SetFpPrecision(FpPrecision precision)
{
    const unsigned short bits = static_cast<unsigned short>(static_cast<unsigned>(precision) << 8);
    WriteControlWord(static_cast<unsigned short>((ReadControlWord() & ~kPrecisionMask) | bits));
}

void ClearFpExceptions()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

} // namespace Win
