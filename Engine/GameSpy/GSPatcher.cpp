#include "Engine/GameSpy/GSPatcher.h"

namespace {

struct PatcherState {
    static PatcherState& Get()
    {
        static PatcherState state;
        return state;
    }
    GSPatcher::Service* service = nullptr;
    GSPatcher::CheckCallback* pending = nullptr;
};

} // namespace

void GSPatcher::RegisterService(Service* service)
{
    PatcherState& st = PatcherState::Get();
    st.service = service;
    if (service == nullptr) st.pending = nullptr;
}

GSPatcher::Service* GSPatcher::GetService()
{
    return PatcherState::Get().service;
}

bool GSPatcher::CheckForPatch(int32_t productId, const std::u16string& version, int32_t distributionId, bool silent,
                              CheckCallback* callback)
{
    (void)silent;
    PatcherState& st = PatcherState::Get();
    if (st.service == nullptr || callback == nullptr) return false;
    st.pending = callback;
    if (!st.service->StartCheck(productId, version, distributionId)) {
        st.pending = nullptr;
        return false;
    }
    return true;
}

void GSPatcher::CancelPatchCheck()
{
    PatcherState& st = PatcherState::Get();
    if (st.pending != nullptr && st.service != nullptr) st.service->CancelCheck();
    st.pending = nullptr;
}

void GSPatcher::Answer(bool available, const std::u16string& version, const std::u16string& location)
{
    PatcherState& st = PatcherState::Get();
    CheckCallback* callback = st.pending;
    st.pending = nullptr;
    if (callback != nullptr) callback->OnPatchCheckResult(available, false, version, 0, location);
}

bool GSPatcher::IsCheckPending()
{
    return PatcherState::Get().pending != nullptr;
}

bool GSPatcher::IsCheckPendingFor(const CheckCallback* callback)
{
    return callback != nullptr && PatcherState::Get().pending == callback;
}
