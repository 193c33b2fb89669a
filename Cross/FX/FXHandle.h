#pragma once
// The handle of a running effect: what every user of an effect keeps
// instead of a pointer.
//
// Two 32-bit words:
//   slot        bits 0..19  the index of the manager's object slot
//               bits 20..31 the stamp of the manager that made it (1..4095)
//   tagSerial   bits 0..15  the tag, always 222 (kTag)
//               bits 16..31 the slot's serial when the handle was made
// The null handle is both words 0; every failed creation returns it. A
// handle is live while its manager still exists, its slot holds an object
// and the slot's serial equals the handle's: a slot that is released and
// handed out again changes its serial, and a new manager has another stamp,
// so a handle kept past its object, a reset or the manager's end is found
// dead in constant time and never reaches freed memory.
#include <cstdint>

struct FXHandle {
    static constexpr uint16_t kTag = 222;
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

    uint32_t slot = 0;
    uint32_t tagSerial = 0;

    constexpr bool IsNull() const { return slot == 0 && tagSerial == 0; }
    constexpr uint32_t Index() const { return slot & kIndexMask; }
    constexpr uint32_t Stamp() const { return slot >> kIndexBits; }
    constexpr uint16_t Tag() const { return static_cast<uint16_t>(tagSerial); }
    constexpr uint16_t Serial() const { return static_cast<uint16_t>(tagSerial >> 16); }

    static constexpr FXHandle Make(uint32_t stamp, uint32_t index, uint16_t serial)
    {
        FXHandle h;
        h.slot = (stamp << kIndexBits) | (index & kIndexMask);
        h.tagSerial = kTag | (uint32_t(serial) << 16);
        return h;
    }
    constexpr bool operator==(const FXHandle&) const = default;
};

inline constexpr FXHandle kNullFXHandle{};
