#include "corvex/internal/core/WorldwideItemService.h"

namespace Corvex {

void WorldwideItemService::ClearAccountBalances(const WideString& accountName)
{
    m_accountBalances.erase(std::u16string(accountName.c_str(), accountName.Length()));
    ++m_balanceClears;
    m_lastClearedAccount = accountName;
}

} // namespace Corvex
