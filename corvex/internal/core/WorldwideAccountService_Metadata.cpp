// The account service's metadata: the account's bytes and the selected
// profile's text kept on the service, and the avatar categories of the
// account's profiles.
#include "corvex/internal/core/WorldwideAccountService.h"

#include <cstring>
#include <utility>
#include <vector>

#include "corvex/internal/core/BinaryText.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/WorldwideAccountJobs.h"

namespace Corvex {

namespace {

constexpr const char* kAccountMetadataOperation = "Corvex::WorldwideAccountService::SetAccountMetadata";
constexpr const char* kProfileMetadataOperation = "Corvex::WorldwideAccountService::SetProfileMetadata";

} // namespace

WorldwideSetAccountMetadataAsync::WorldwideSetAccountMetadataAsync(const AccountSetAccountMetadataEvent::Info& request,
                                                                   const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("SetAccountMetadataAsync", WorldwideCallContext::kGuardLogin, request, builder)
{}

WorldwideSetProfileMetadataAsync::WorldwideSetProfileMetadataAsync(WorldwideAccountService& account,
                                                                   const AccountSetProfileMetadataEvent::Info& request,
                                                                   const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("SetProfileMetadataAsync", WorldwideCallContext::kGuardProfile, request, builder),
      m_account(account)
{}

bool WorldwideSetProfileMetadataAsync::OnCallComplete(bool success)
{
    if (success && m_event.info.result == 0)
        UpdateProfileCaches(m_account.GetProfileInfoByIDCache(), m_event.info.profile);
    return true;
}

int32_t WorldwideAccountService::SetAccountMetadata(const NarrowString& bytes)
{
    if (m_callDriver == nullptr) return -1;
    AccountSetAccountMetadataEvent::Info info;
    if (bytes.Length() > kMaxAccountMetadataBytes) {
        info.result = kResultAccountMetadataTooLong;
        return PostResultEvent<AccountSetAccountMetadataEvent>(*m_callDriver, kAccountMetadataOperation, info);
    }
    if (m_loginRecord) info.login = m_loginRecord->info;
    info.metadata = bytes;

    HttpURLBuilder request;
    request.SetPath("/game/account/setAccountMetadata");
    // At most 1024 bytes: their Base64 text fits the buffer even when they
    // do not compress.
    std::vector<uint8_t> work(kBinaryTextBufferSize);
    std::vector<char> text(kBinaryTextBufferSize);
    ConvertBinaryToString(reinterpret_cast<const uint8_t*>(bytes.c_str()), bytes.Length(), work.data(), text.data());
    request.SetParam("metaData", NarrowString(text.data(), static_cast<uint32_t>(std::strlen(text.data()))));
    return m_callDriver->AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideSetAccountMetadataAsync(info, request)));
}

int32_t WorldwideAccountService::SetProfileMetadata(const NarrowString& text)
{
    if (m_callDriver == nullptr) return -1;
    AccountSetProfileMetadataEvent::Info info;
    if (text.Length() > kMaxProfileMetadataBytes) {
        info.result = kResultProfileMetadataTooLong;
        return PostResultEvent<AccountSetProfileMetadataEvent>(*m_callDriver, kProfileMetadataOperation, info);
    }
    info.metadata = text;
    HttpURLBuilder request;
    request.SetPath("/game/account/setAvatarMetadata");
    request.SetParam("metaData", text);
    return m_callDriver->AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideSetProfileMetadataAsync(*this, info, request)));
}

void WorldwideAccountService::AddAvatarCategory(int32_t categoryId, int64_t profileId)
{
    LocalProfileInfo* local = FindProfile(profileId);
    if (local == nullptr) return;
    for (int32_t known : local->avatarCategoryIDs) {
        if (known == categoryId) return;
    }
    local->avatarCategoryIDs.PushBack(categoryId);
}

void WorldwideAccountService::RemoveAvatarCategory(int32_t categoryId, int64_t profileId)
{
    LocalProfileInfo* local = FindProfile(profileId);
    if (local == nullptr) return;
    NetworkArray<int32_t>& ids = local->avatarCategoryIDs;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        if (ids[i] != categoryId) continue;
        ids.Erase(ids.begin() + i, ids.begin() + i + 1);
        return;
    }
}

} // namespace Corvex
