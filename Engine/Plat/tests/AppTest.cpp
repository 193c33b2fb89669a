#include "Engine/Plat/App.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TestApp final : public Plat::App::Application {
public:
    std::string GetApplicationGuid() const override { return "{test}"; }
    int32_t Init() override { return 0; }
    int32_t Shutdown() override { return 7; }
    int32_t InitDevices() override { return 0; }
    void ShutdownDevices() override {}
    bool Frame() override { return false; }
    bool IsRestartRequested() override { return false; }
};

TEST(Application, ConstructionRegistersAndDestructionUnregisters)
{
    Plat::App::RegisterApplication(nullptr);
    EXPECT_EQ(Plat::App::GetApplication(), nullptr);
    {
        auto first = std::make_unique<TestApp>();
        EXPECT_EQ(Plat::App::GetApplication(), first.get());
        EXPECT_EQ(Plat::App::GetApplication()->Shutdown(), 7);
        auto second = std::make_unique<TestApp>();
        EXPECT_EQ(Plat::App::GetApplication(), second.get());
        // Destroying an application that is not the registered one leaves
        // the registration alone.
        first.reset();
        EXPECT_EQ(Plat::App::GetApplication(), second.get());
    }
    EXPECT_EQ(Plat::App::GetApplication(), nullptr);
}

} // namespace
