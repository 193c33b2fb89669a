#pragma once
// The title's identity, as the GameSpy lobby library asks for it: the
// program derives from this and answers each query. The library may ask
// for any of these at any time on the main thread.
#include <cstdint>
#include <string>

class GSID {
public:
    virtual ~GSID() = default;
    virtual std::u16string GetFirstAccessText() const = 0;
    virtual std::u16string GetSecondAccessText() const = 0;
    virtual int32_t GetProductId() const = 0;
    virtual int32_t GetSecondFixedId() const = 0;
    virtual int32_t GetDistributionId() const = 0;
    virtual int32_t GetConstant() const = 0;
    virtual std::string GetPartnerTag() const = 0;
    virtual std::u16string GetVersionText() const = 0;
};
