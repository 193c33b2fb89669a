#include "corvex/internal/session/Relay.h"

#include <gtest/gtest.h>

#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace {

// A relay that fires its callbacks on demand.
class ScriptedRelay final : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t*, uint32_t) override { return true; }
    void Process() override {}
    bool CarriesGameData() const override { return true; }
    void Fire()
    {
        m_reconnectBegin();
        m_reconnectComplete(7);
        m_receivedCount(9);
    }
};

struct RelayOwner {
    void Begin() { ++begins; }
    void Complete(uint32_t count) { completed = count; }
    void Received(uint32_t count) { received = count; }
    int begins = 0;
    uint32_t completed = 0;
    uint32_t received = 0;
};

void Install(ScriptedRelay& relay, RelayOwner& owner)
{
    relay.SetReconnectBeginCallback(Corvex::ILobbyRelay::Callback<>(&owner, &RelayOwner::Begin));
    relay.SetReconnectCompleteCallback(Corvex::ILobbyRelay::Callback<uint32_t>(&owner, &RelayOwner::Complete));
    relay.SetReceivedCountCallback(Corvex::ILobbyRelay::Callback<uint32_t>(&owner, &RelayOwner::Received));
}

class RelaySettingsTest : public ::testing::Test {
protected:
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

TEST_F(RelaySettingsTest, WithoutSettingsReconnectionsAreOnAfter15Seconds)
{
    ScriptedRelay relay;
    EXPECT_TRUE(relay.ReconnectionsEnabled());
    EXPECT_EQ(relay.GetReconnectMS(), 15000);
    RelayOwner owner;
    Install(relay, owner);
    relay.Fire();
    EXPECT_EQ(owner.begins, 1);
    EXPECT_EQ(owner.completed, 7u);
    EXPECT_EQ(owner.received, 9u);
}

TEST_F(RelaySettingsTest, TheServerSettingsTurnReconnectionsOffAndSetTheirTime)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    manager->SetClientSetting("CX_EnableReconnections", "0");
    manager->SetClientSetting("CX_ClientReconnectMS", "5000");
    ScriptedRelay relay;
    EXPECT_FALSE(relay.ReconnectionsEnabled());
    EXPECT_EQ(relay.GetReconnectMS(), 5000);
    RelayOwner owner;
    Install(relay, owner);
    relay.Fire();
    EXPECT_EQ(owner.begins, 0) << "reconnection callbacks are not installed";
    EXPECT_EQ(owner.completed, 0u);
    EXPECT_EQ(owner.received, 9u);
}

} // namespace
