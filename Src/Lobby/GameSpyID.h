#pragma once
// The title's identity as the GameSpy lobby library asks for it. The two
// access texts come from the product ini ("lobbyAccessText",
// "lobbyAccessSecret", with the language fallback) and are empty when it
// sets none: no key is kept in the program. The version is the
// application's, the distribution id the product ini's "distributionID"
// (0 when absent).
#include <cstdint>
#include <string>

#include "Engine/GameSpy/GSID.h"

class GameSpyID final : public GSID {
public:
    static constexpr int32_t kProductId = 1;
    static constexpr int32_t kSecondFixedId = 1;
    // Longest access text taken from the configuration.
    static constexpr size_t kMaxAccessTextLength = 64;

    GameSpyID();

    std::u16string GetFirstAccessText() const override { return m_firstAccess; }
    std::u16string GetSecondAccessText() const override { return m_secondAccess; }
    int32_t GetProductId() const override { return kProductId; }
    int32_t GetSecondFixedId() const override { return kSecondFixedId; }
    int32_t GetDistributionId() const override { return m_distributionId; }
    int32_t GetConstant() const override { return 7; }
    std::string GetPartnerTag() const override { return "-brannock"; }
    std::u16string GetVersionText() const override { return m_version; }

private:
    std::u16string m_firstAccess;
    std::u16string m_secondAccess;
    std::u16string m_version;
    int32_t m_distributionId = 0;
};
