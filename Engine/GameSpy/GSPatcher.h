#pragma once
// The patch check of the GameSpy lobby library. A check is asked of the
// patch service the program registers (GSPatcher::Service); without one no
// check starts. One check at a time: a new check replaces the callback of
// the one before. Main thread only; the answer comes on the main thread.
#include <cstdint>
#include <string>

class GSPatcher {
public:
    class CheckCallback {
    public:
        virtual ~CheckCallback() = default;
        virtual void OnPatchCheckResult(bool available, bool secondFlag, const std::u16string& version, int32_t value,
                                        const std::u16string& location) = 0;
    };

    // What the program behind the library provides: starting a check that
    // later answers through Answer(), and dropping it.
    class Service {
    public:
        virtual ~Service() = default;
        virtual bool StartCheck(int32_t productId, const std::u16string& version, int32_t distributionId) = 0;
        virtual void CancelCheck() {}
    };
    // Not owned; withdrawn (null) before it goes.
    static void RegisterService(Service* service);
    static Service* GetService();

    // False when no check started (no service, a null callback, or the
    // service refused).
    static bool CheckForPatch(int32_t productId, const std::u16string& version, int32_t distributionId, bool silent,
                              CheckCallback* callback);
    // The callback of the check under way hears nothing more.
    static void CancelPatchCheck();
    // The service's answer to the check under way; nothing without one.
    static void Answer(bool available, const std::u16string& version, const std::u16string& location);
    static bool IsCheckPending();
    // Whether the check under way answers `callback`.
    static bool IsCheckPendingFor(const CheckCallback* callback);
};
