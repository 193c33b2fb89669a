/*
 * Holds the game's drawing object and two copies of the IME look in one static record. The setters
 * write to the pending copy, and ApplyChanges copies it whole to the applied one, so a half-set
 * look is not seen as in use. A non-null renderer is the sign that the service runs: without it,
 * setters and ApplyChanges do nothing, so Initialize has to come first.
 */
#include "Engine/Plat/Ime.h"

#include "Engine/Debug/Debug.h"

namespace Plat::Ime {
namespace {

struct ImeState {
    Render2DInterface* renderer = nullptr; // the game's; outlives the service
    ImeLook pending;
    ImeLook applied;
};

ImeState& State()
{
    static ImeState state;
    return state;
}

// Runs a change of the pending look only while the service runs: a look
// set before Initialize would be lost by it anyway.
template <class Change>
void ChangeLook(Change change)
{
    ImeState& state = State();
    if (state.renderer == nullptr) return;
    change(state.pending);
}

} // namespace

bool Initialize(Render2DInterface* renderer)
{
    ImeState& state = State();
    if (renderer == nullptr) {
        dbTracef("PLAT -- IME: no renderer given");
        return false;
    }
    if (state.renderer != nullptr) {
        dbTracef("PLAT -- IME: already initialized");
        return false;
    }
    // Both looks start from their defaults, and the renderer is set after the reset because the
    // reset clears it.
    state = ImeState{};
    state.renderer = renderer;
    return true;
}

void Shutdown()
{
    // Clearing the renderer is what stops the service; the looks go back to their defaults with
    // it.
    State() = ImeState{};
}

bool IsInitialized()
{
    return State().renderer != nullptr;
}

Render2DInterface* GetRenderer()
{
    return State().renderer;
}

void ApplyChanges()
{
    ImeState& state = State();
    if (state.renderer == nullptr) return;
    // The pending look stays as it is, so later setters change single fields on top of what is
    // applied now.
    state.applied = state.pending;
}

const ImeLook& GetPendingLook()
{
    // The reference is to the live record: it shows later setter calls and the reset by Shutdown.
    return State().pending;
}

const ImeLook& GetAppliedLook()
{
    return State().applied;
}

void SetSymbolColor(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.symbolColor = c; });
}
void SetSymbolColorText(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.symbolColorText = c; });
}
void SetSymbolHeight(uint8_t v)
{
    ChangeLook([&](ImeLook& l) { l.symbolHeight = v; });
}
void SetSymbolTranslucence(uint8_t v)
{
    ChangeLook([&](ImeLook& l) { l.symbolTranslucence = v; });
}
void SetSymbolPlacement(uint8_t v)
{
    ChangeLook([&](ImeLook& l) { l.symbolPlacement = v; });
}
void SetCandColorBase(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.candColorBase = c; });
}
void SetCandColorBorder(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.candColorBorder = c; });
}
void SetCandColorText(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.candColorText = c; });
}
void SetCompColorInput(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorInput = c; });
}
void SetCompColorTargetConv(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorTargetConv = c; });
}
void SetCompColorConverted(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorConverted = c; });
}
void SetCompColorTargetNotConv(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorTargetNotConv = c; });
}
void SetCompColorInputErr(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorInputErr = c; });
}
void SetCompTranslucence(uint8_t v)
{
    ChangeLook([&](ImeLook& l) { l.compTranslucence = v; });
}
void SetCompColorText(const ImeColour& c)
{
    ChangeLook([&](ImeLook& l) { l.compColorText = c; });
}

} // namespace Plat::Ime
