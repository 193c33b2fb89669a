#pragma once
// Calls `Fn` when the program ends, as the destructor of a function's
// static owner would. A singleton kept behind a plain pointer (so that its
// per-frame Instance() is an inline read, not a guarded static) declares
// `static CallAtExit<&T::Destroy> atExit;` where it is first made: the
// instance then goes at exit in the same order an owning static would.
template <void (*Fn)()>
class CallAtExit {
public:
    CallAtExit() = default;
    ~CallAtExit() { Fn(); }
    CallAtExit(const CallAtExit&) = delete;
    CallAtExit& operator=(const CallAtExit&) = delete;
};
