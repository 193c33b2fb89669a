#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"

#include "Engine/Win/Process.h"
#include "Engine/Win/Registry.h"
#include "Engine/TestSupport/TempRegistryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A registry file of the test's own.
class SteamTest : public RegistryFileTest {
protected:
    void SetUp() override { SteamStandIn::SetNotRunning(); }
    void TearDown() override { SteamStandIn::SetNotRunning(); }
};

// Receives callback 333 and keeps the payload's first 8 bytes.
struct Receiver final : CCallbackBase {
    std::vector<uint64_t> received;
    void Run(void*, bool, SteamAPICall_t) override {}
    void Run(void* param) override
    {
        uint64_t v = 0;
        if (param) std::memcpy(&v, param, sizeof v);
        received.push_back(v);
    }
    int GetCallbackSizeBytes() override { return 16; }
};

TEST_F(SteamTest, NotRunningByDefault)
{
    EXPECT_FALSE(SteamAPI_IsSteamRunning());
    EXPECT_FALSE(SteamAPI_Init());
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
    SteamAPI_RunCallbacks(); // harmless
    SteamAPI_Shutdown();
    // Nothing claims a client in the registry.
    std::string dll;
    EXPECT_FALSE(Win::Registry::GetString(Win::Registry::Root::CurrentUser, SteamStandIn::kActiveProcessKey,
                                          "SteamClientDll", dll));
}

TEST_F(SteamTest, RunningClientAnswersFromItsIdentityAndLeavesRegistryTrace)
{
    SteamIdentity id;
    id.steamId = CSteamID(1234, 1, 1, 1).ConvertToUint64();
    id.personaName = "Grimjaw";
    id.appId = 4570;
    id.country = "DE";
    ASSERT_TRUE(SteamStandIn::SetRunning(id));
    EXPECT_EQ(SteamUser(), nullptr); // not before Init
    ASSERT_TRUE(SteamAPI_Init());

    ASSERT_NE(SteamUser(), nullptr);
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    const CSteamID steamId = SteamUser()->GetSteamID();
    EXPECT_EQ(steamId.GetAccountID(), 1234u);
    EXPECT_EQ(steamId.GetEAccountType(), 1u);
    EXPECT_TRUE(steamId.IsValid());
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Grimjaw");
    EXPECT_EQ(SteamUtils()->GetAppID(), 4570u);
    EXPECT_STREQ(SteamUtils()->GetIPCountry(), "DE");
    SteamStandIn::SetLoggedOn(false);
    EXPECT_FALSE(SteamUser()->BLoggedOn());

    uint32_t pid = 0;
    ASSERT_TRUE(Win::Registry::GetDword(Win::Registry::Root::CurrentUser, SteamStandIn::kActiveProcessKey, "pid", pid));
    EXPECT_EQ(pid, Win::GetCurrentProcessId());

    SteamAPI_Shutdown();
    EXPECT_EQ(SteamUser(), nullptr);
    SteamStandIn::SetNotRunning();
    ASSERT_TRUE(Win::Registry::GetDword(Win::Registry::Root::CurrentUser, SteamStandIn::kActiveProcessKey, "pid", pid));
    EXPECT_EQ(pid, 0u);
}

TEST_F(SteamTest, CallbacksWaitForThePumpAndReachOnlyTheirReceivers)
{
    ASSERT_TRUE(SteamStandIn::SetRunning(SteamIdentity{}));
    ASSERT_TRUE(SteamAPI_Init());
    Receiver joins, invites;
    SteamAPI_RegisterCallback(&joins, 333);
    SteamAPI_RegisterCallback(&invites, 503);

    const uint64_t lobby = 0x0186000000000042ull;
    uint8_t payload[16] = {};
    std::memcpy(payload, &lobby, sizeof lobby);
    SteamStandIn::PostCallback(333, payload, sizeof payload);
    EXPECT_TRUE(joins.received.empty()); // queued until the pump
    SteamAPI_RunCallbacks();
    EXPECT_EQ(joins.received, std::vector<uint64_t>{lobby});
    EXPECT_TRUE(invites.received.empty());
    SteamAPI_RunCallbacks(); // delivered once only
    EXPECT_EQ(joins.received.size(), 1u);

    SteamAPI_UnregisterCallback(&joins);
    SteamStandIn::PostCallback(333, payload, sizeof payload);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(joins.received.size(), 1u);
    SteamAPI_UnregisterCallback(&invites);
}

// The lobby callbacks a receiver object took through its typed bindings.
struct LobbyWatcher {
    std::vector<LobbyCreated_t> created;
    void OnCreated(LobbyCreated_t* made) { created.push_back(*made); }
};

// Lobbies are made with the answers scripted for them in order (OK by
// default), each OK one under a new lobby ID; invitations and invite
// dialogs are recorded; a typed binding hears its callback until it goes.
TEST_F(SteamTest, LobbiesAreMadeAsScriptedAndInvitationsRecorded)
{
    static_assert(sizeof(GameLobbyJoinRequested_t) == 16 && sizeof(LobbyInvite_t) == 16 &&
                  sizeof(LobbyChatUpdate_t) == 32 && sizeof(LobbyCreated_t) == 16);
    EXPECT_EQ(SteamMatchmaking(), nullptr);
    ASSERT_TRUE(SteamStandIn::SetRunning(SteamIdentity{}));
    ASSERT_TRUE(SteamAPI_Init());
    ISteamMatchmaking* matchmaking = SteamMatchmaking();
    ASSERT_NE(matchmaking, nullptr);
    LobbyWatcher watcher;
    {
        CCallback<LobbyWatcher, LobbyCreated_t> binding(&watcher, &LobbyWatcher::OnCreated);
        SteamStandIn::ScriptLobbyCreation(16); // timeout
        for (int i = 0; i < 3; ++i) EXPECT_NE(matchmaking->CreateLobby(k_ELobbyTypePrivate, 1), k_uAPICallInvalid);
        EXPECT_TRUE(watcher.created.empty()) << "answered by the pump";
        SteamAPI_RunCallbacks();
    }
    ASSERT_EQ(watcher.created.size(), 3u);
    EXPECT_EQ(watcher.created[0].m_eResult, 16);
    EXPECT_EQ(watcher.created[0].m_ulSteamIDLobby, 0u);
    for (size_t i = 1; i < 3; ++i) {
        const CSteamID lobby(watcher.created[i].m_ulSteamIDLobby);
        EXPECT_EQ(watcher.created[i].m_eResult, 1);
        EXPECT_EQ(lobby.GetEAccountType(), k_EAccountTypeChat);
        EXPECT_NE(lobby.GetUnAccountInstance() & k_EChatInstanceFlagLobby, 0u);
    }
    EXPECT_NE(watcher.created[1].m_ulSteamIDLobby, watcher.created[2].m_ulSteamIDLobby);
    EXPECT_EQ(SteamStandIn::GetLobbyRequests().size(), 3u);
    matchmaking->CreateLobby(k_ELobbyTypePrivate, 1);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(watcher.created.size(), 3u) << "the binding went with its scope";

    const CSteamID lobby(watcher.created[1].m_ulSteamIDLobby);
    const CSteamID user(0x0110000100000007ull);
    EXPECT_TRUE(matchmaking->InviteUserToLobby(lobby, user));
    EXPECT_FALSE(matchmaking->InviteUserToLobby(CSteamID(), user)) << "no lobby";
    EXPECT_EQ(SteamStandIn::GetLobbyInvitations(),
              (std::vector<std::pair<uint64_t, uint64_t>>{{lobby.ConvertToUint64(), user.ConvertToUint64()}}));
    SteamFriends()->ActivateGameOverlayInviteDialog(lobby);
    EXPECT_EQ(SteamStandIn::GetInviteDialogLobbies(), std::vector<uint64_t>{lobby.ConvertToUint64()});
    SteamStandIn::SetNotRunning();
    EXPECT_TRUE(SteamStandIn::GetLobbyRequests().empty());
    EXPECT_TRUE(SteamStandIn::GetLobbyInvitations().empty());
}

std::vector<std::string> g_steamWarnings;

TEST_F(SteamTest, WarningsReachTheInstalledHookWhileAClientRuns)
{
    EXPECT_EQ(SteamClient(), nullptr);
    EXPECT_FALSE(SteamStandIn::EmitWarning(0, "nobody listens"));

    SteamStandIn::SetRunning(SteamIdentity{});
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_NE(SteamClient(), nullptr);
    EXPECT_FALSE(SteamStandIn::EmitWarning(0, "no hook yet"));
    g_steamWarnings.clear();
    SteamClient()->SetWarningMessageHook(
        [](int severity, const char* text) { g_steamWarnings.push_back(std::to_string(severity) + " " + text); });
    EXPECT_TRUE(SteamStandIn::EmitWarning(1, "disk low"));
    EXPECT_EQ(g_steamWarnings, std::vector<std::string>{"1 disk low"});

    SteamAPI_Shutdown(); // the hook goes with the session
    EXPECT_FALSE(SteamStandIn::EmitWarning(1, "gone"));
    EXPECT_EQ(g_steamWarnings.size(), 1u);
}

TEST(CSteamIDTest, FieldsPackIntoTheirBits)
{
    // A lobby: type 8, instance flag 0x40000, universe 1.
    const CSteamID lobby(0x42, 0x40000, 1, 8);
    EXPECT_EQ(lobby.ConvertToUint64(), 0x0184000000000042ull);
    EXPECT_EQ(lobby.GetUnAccountInstance(), 0x40000u);
    EXPECT_EQ(lobby.GetEAccountType(), 8u);
    EXPECT_EQ(lobby.GetEUniverse(), 1u);
    EXPECT_FALSE(CSteamID().IsValid());
    EXPECT_EQ(CSteamID(lobby.ConvertToUint64()), lobby);
}

} // namespace

// The environment's client for a process started as if one ran.
TEST(SteamUserVariableTest, NamesAnIdentityOrIsRefused)
{
    struct Row {
        const char* text;
        bool ok;
        uint64_t steamId;
        const char* name;
        uint32_t appId;
    };
    const Row rows[] = {
        {"76561198000000001", true, 76561198000000001ull, "", 0},
        {"76561198000000001:Walker", true, 76561198000000001ull, "Walker", 0},
        {"7:Walker:4000", true, 7, "Walker", 4000},
        {"7::4000", true, 7, "", 4000},
        {"", false, 0, "", 0},
        {"0:Nobody", false, 0, "", 0},
        {"x7:Walker", false, 0, "", 0},
        {"18446744073709551616", false, 0, "", 0},
        {"7:Walker:4294967296", false, 0, "", 0},
        {"7:Walker:", false, 0, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SteamIdentity identity;
        identity.personaName = "kept";
        EXPECT_EQ(SteamStandIn::ParseUserVariable(row.text, identity), row.ok);
        if (!row.ok) {
            EXPECT_EQ(identity.personaName, "kept");
            continue;
        }
        EXPECT_EQ(identity.steamId, row.steamId);
        EXPECT_EQ(identity.personaName, row.name);
        EXPECT_EQ(identity.appId, row.appId);
    }
}
