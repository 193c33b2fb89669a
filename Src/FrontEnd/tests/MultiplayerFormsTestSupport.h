/*
 * Drives the front end from outside: the fixture lays out the screen files, replaces the clock and
 * the game services, then steps frames until the menus are up. A test clicks buttons or presses
 * keys, and the requests that reach the lobby MpApp created last become lines of text, which
 * Posted hands back. Answers go the other way, posted through Report as that lobby's output
 * events. Clock, services, screens and texts are reached through process-wide calls, so TearDown
 * has to undo what SetUp installed before the next test. Among these helpers only Frame moves time
 * on.
 */
#pragma once
// The multiplayer forms' tests: the menu front end up on a profile of fake
// rules, the real english texts, an application whose lobbies write down
// every request they are handed, and a monotonic clock the test steps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"

namespace mptest {

// Cuts each 16-bit unit down to one char, so only ASCII text comes through unchanged. A null
// pointer gives an empty string, so an event's unset text field can be recorded without a check.
inline std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c) out.push_back(static_cast<char>(*c));
    return out;
}

// A lobby of a kind that writes down each request: the code's name, then
// its fields. Think ticks are left out.
class RecordingMpLobby final : public Lobby {
public:
    explicit RecordingMpLobby(int32_t kind) : m_kind(kind) {}
    int32_t GetType() const override { return m_kind; }
    // The chat panel's own requests for its lists (tested with the panel)
    // are left out, as the frame's think step is.
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // The codes listed here return before anything is stored, so a test can compare the whole
        // posted list without allowing for them. A code added here vanishes from each test's
        // expectations.
        switch (event.GetCode()) {
        case LIE_Think:
        case LIE_RequestChat:
        case LIE_RequestIgnoreList:
        case LIE_RequestWhisperList:
        case LIE_RequestBanList:
        case LIE_ListPlayers: return;
        default:
            if (event.GetCode() == LIE_Initialise) {
                const auto& sign = static_cast<const LobbyInputEvent_Initialise&>(event);
                // The full sign-on is kept apart because Describe gives only the nickname: nick
                // "Ann" with e-mail "a", password "b" and a create value of 1 is "Ann|a|b|1" here
                // and "Initialise Ann" in posted.
                signOns.push_back(Narrow(sign.nickName) + "|" + Narrow(sign.email) + "|" + Narrow(sign.password) + "|" +
                                  std::to_string(sign.createAccount));
            }
            posted.push_back(Describe(event));
        }
    }

    // The code alone decides which event type the reference is cast to, with no check at run time,
    // so each case must name the type that carries that code. Tests compare these strings exactly;
    // changing a word, space or field order changes what they must expect.
    static std::string Describe(const LobbyInputEvent& event)
    {
        switch (event.GetCode()) {
        case LIE_Initialise:
            return "Initialise " + Narrow(static_cast<const LobbyInputEvent_Initialise&>(event).nickName);
        case LIE_ListGames:
            return std::string("ListGames ") + (static_cast<const LobbyInputEvent_ListGames&>(event).flag ? "1" : "0");
        case LIE_StopListGames: return "StopListGames";
        case LIE_RequestGameUpdate:
            return "RequestGameUpdate " +
                   std::to_string(static_cast<const LobbyInputEvent_RequestGameUpdate&>(event).game);
        case LIE_JoinGame: {
            const auto& join = static_cast<const LobbyInputEvent_JoinGame&>(event);
            // The quotes keep an empty password visible: it reads as '' between the address and
            // the observe value.
            return "JoinGame " + std::to_string(join.game.GetId()) + " " + join.game.GetHostAddress() + " '" +
                   Narrow(join.password) + "' " + std::to_string(join.observe);
        }
        case LIE_QuitGame: return "QuitGame";
        case LIE_ValidateNickName:
            return "ValidateNickName " + Narrow(static_cast<const LobbyInputEvent_ValidateNickName&>(event).nickName);
        case LIE_CheckForPatch: return "CheckForPatch";
        case LIE_PatchDownload: {
            const auto& download = static_cast<const LobbyInputEvent_PatchDownload&>(event);
            return "PatchDownload " + Narrow(download.address) + " " + Narrow(download.localPath);
        }
        case LIE_PlayerUpdate:
            return "PlayerUpdate " + std::to_string(static_cast<const LobbyInputEvent_PlayerUpdate&>(event).slot);
        case LIE_JoinRoom:
            return "JoinRoom " + std::to_string(static_cast<const LobbyInputEvent_JoinRoom&>(event).room);
        case LIE_ChatInfoMessage: {
            const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
            // The bar separates sender from message, as either may hold spaces: sender "Ann" with
            // message "hi all" gives "ChatInfo Ann|hi all".
            return "ChatInfo " + Narrow(info.sender) + "|" + Narrow(info.message);
        }
        case LIE_TA_CreateTeam: {
            const auto& team = static_cast<const LobbyInputEvent_TA_CreateTeam&>(event);
            return "CreateTeam " + Narrow(team.teamName.c_str()) + " " + std::to_string(team.teamSize);
        }
        case LIE_TA_InviteOrCancel: {
            const auto& invite = static_cast<const LobbyInputEvent_TA_InviteOrCancel&>(event);
            return "Invite " + Narrow(invite.playerName.c_str()) + " " + std::to_string(invite.invite) + " " +
                   std::to_string(invite.team);
        }
        case LIE_TA_Kick: {
            const auto& kick = static_cast<const LobbyInputEvent_TA_Kick&>(event);
            return "Kick " + Narrow(kick.playerName.c_str()) + " " + std::to_string(kick.reason);
        }
        case LIE_TA_LoadTeam:
            return "LoadTeam " + Narrow(static_cast<const LobbyInputEvent_TA_LoadTeam&>(event).teamName.c_str());
        case LIE_TA_DeleteTeam:
            return "DeleteTeam " + Narrow(static_cast<const LobbyInputEvent_TA_DeleteTeam&>(event).teamName.c_str());
        case LIE_TA_SetTeamName:
            return "SetTeamName " + Narrow(static_cast<const LobbyInputEvent_TA_SetTeamName&>(event).teamName.c_str());
        case LIE_TA_Invitable:
            return std::string("Invitable ") +
                   (static_cast<const LobbyInputEvent_TA_Invitable&>(event).invitable ? "1" : "0");
        case LIE_TA_StartAM:
            return std::string("StartTeamSearch ") +
                   (static_cast<const LobbyInputEvent_TA_StartAM&>(event).flag ? "1" : "0");
        // A request with no case of its own is still recorded, as its bare code number and without
        // its fields, so an unexpected one shows up in a comparison instead of being lost.
        default: return std::to_string(event.GetCode());
        }
    }

    // The requests in the order they arrived, in Describe's wording. A sign-on adds an entry here
    // as well as one in signOns.
    std::vector<std::string> posted;
    // Each LIE_Initialise in full: "nick|e-mail|password|create".
    std::vector<std::string> signOns;

private:
    int32_t m_kind;
};

// Stands in for the application: it hands out the fixture's front end and its own GameInfo, and
// answers a request for a lobby with a recording one.
class MpApp final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    // The previous lobbies stay alive (the real one deletes them later).
    void CreateLobby(int32_t kind) override
    {
        // The new lobby is added behind the earlier ones and becomes the current one. Growing the
        // vector moves only the owning pointers, not the lobbies, so a raw pointer to an older
        // lobby stays valid until the app is destroyed.
        lobbies.push_back(std::make_unique<RecordingMpLobby>(kind));
        lobby = lobbies.back().get();
        kinds.push_back(kind);
    }
    bool HasProductRegistryValue(const char* name) override
    {
        // Just this one name can be present, and only while noAutoPatch is set; any other name is
        // reported missing. The name must not be null, as a string is built from it.
        return noAutoPatch && std::string(name) == "NoAutoPatch";
    }
    // The newest lobby with its recording type, so that posted and signOns can be read; null until
    // the first CreateLobby.
    RecordingMpLobby* Current() const { return lobbies.empty() ? nullptr : lobbies.back().get(); }

    // Not owned: SetUp points it at the fixture's front end and TearDown clears it.
    FrontEnd* frontEnd = nullptr;
    GameInfo info;
    std::vector<std::unique_ptr<RecordingMpLobby>> lobbies;
    // The kind asked for in each CreateLobby call, in step with lobbies: entry 0 belongs to the
    // first lobby made.
    std::vector<int32_t> kinds;
    bool noAutoPatch = false;
};

// A listed game: id, name, map, password.
struct MpGame final : LobbyGameDescription::Body {
    uint64_t id = 0;
    std::u16string name;
    std::u16string map;
    bool password = false;
    std::string address;
    std::u16string GetGameName() const override { return name; }
    std::u16string GetScenarioName() const override { return map; }
    bool HasPassword() const override { return password; }
    uint64_t GetId() const override { return id; }
    std::string GetHostAddress() const override { return address; }
};

// Builds a listed game whose host address ends in its id, so games with different ids also differ
// in address. Ids up to 255 keep it a well-formed IPv4 address.
inline LobbyGameDescription MakeMpGame(uint64_t id, std::u16string name, bool password = false,
                                       std::u16string map = u"Nowhere")
{
    auto body = std::make_shared<MpGame>();
    body->id = id;
    body->name = std::move(name);
    body->map = std::move(map);
    body->password = password;
    body->address = "10.0.0." + std::to_string(id) + ":6112";
    return LobbyGameDescription(body);
}

class MultiplayerFormsTest : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the copies below are written under m_dir.
        CampaignFolderTest::SetUp();
        // The sample screens, so the forms meet the widgets their files lay out.
        MakeFolder("data/art/ui/screens");
        for (const char* screen :
             {"MultiplayerMenu", "GamespyConnectingPopUp", "EnterPasswordBox", "DirectConnectPopup", "CreateGameBox",
              "LanJoinMenu", "GameSpyJoinMenu", "MessageBox", "PlayerStats", "GamespyPatchList", "GameSpyPatchDownLoad",
              "GamespyLoginPopup", "GamespyCreatePopup", "GamespyNicknameTaken"}) {
            const std::string file = std::string(screen) + ".lua";
            // Without an overwrite option copy_file throws when the target exists or the source is
            // missing, so each name may be listed just once.
            std::filesystem::copy_file(std::filesystem::path(GRAVETIDE_DATA_DIR) / "Engine/Data/art/ui/screens" / file,
                                       m_dir / "data/art/ui/screens" / file);
        }
        // SetUp runs after construction, so a derived test's override is the one called. It must
        // not repeat a name from the list above, or the copy fails on the existing file.
        for (const char* screen : ExtraScreens()) {
            const std::string file = std::string(screen) + ".lua";
            std::filesystem::copy_file(std::filesystem::path(GRAVETIDE_DATA_DIR) / "Engine/Data/art/ui/screens" / file,
                                       m_dir / "data/art/ui/screens" / file);
        }
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        // The clock reads this fixture's counter through a captured pointer, so it must be taken
        // out again before the fixture is destroyed; TearDown does that.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        m_texts = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
        // A failed ASSERT leaves SetUp at once and GoogleTest skips the test body, but TearDown
        // still runs.
        ASSERT_FALSE(m_texts.empty());
        // The profile is attached and the services installed before Begin, so the front end starts
        // with both in place.
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
        SetFrontEndMode(FEM_None);
        app.frontEnd = &fe;
        ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
        // The state is checked before each frame, so stepping stops as soon as the menus are
        // reached. If that takes two frames, the clock has moved by about 32 ms; if five are not
        // enough, the assertion below fails.
        for (int i = 0; i < 5 && fe.GetState() != UIFrontEnd::kMenus; ++i) Frame();
        ASSERT_EQ(fe.GetState(), UIFrontEnd::kMenus);
    }
    void TearDown() override
    {
        // The front end ends first, while the services, texts and clock it was started with are
        // still in place. The base fixture, set up first, is torn down last.
        fe.End(FEER_Quit);
        app.frontEnd = nullptr;
        // Only a test that called WriteColourScheme has a catalogue to destroy.
        if (m_madeCatalogue) DestroyUnitCustomizationManager();
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        Localizer::ResUnload(m_texts);
        Plat::Time::SetClock({});
        CampaignFolderTest::TearDown();
    }

    // A preset colour scheme of the race for the force, its five colours
    // (primary, secondary, trim, weapons, eyes) all different, and the
    // catalogue that lists it; the colours as the catalogue gives them, in
    // that order.
    std::array<uint32_t, 5> WriteColourScheme(const char* race, const char* force)
    {
        // Packed as alpha, red, green, blue from the top byte down. The names and values below are
        // paired by index, so both lists must keep the same order.
        const std::array<uint32_t, 5> colours = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u};
        // Race and force are put between quotes unescaped and also serve as folder and file name,
        // so they must be plain ASCII names without quotes, backslashes or slashes.
        std::string file = std::string("LocalInfo = { associated_race = \"") + race +
                           "\", badge_name = \"\", banner_name = \"\" }\nUnitCustomization = {\n\tforce_name = \"" +
                           force + "\",\n\tpattern_name = \"default\",\n";
        const char* names[5] = {"Primary", "Secondary", "Trim", "Weapons", "Eyes"};
        for (size_t i = 0; i < colours.size(); ++i) {
            // Each channel is shifted down and masked to one byte: 0xFF102030 becomes r = 16, g =
            // 32, b = 48. Alpha is not written to the file.
            file += std::string("\t") + names[i] + " = { r = " + std::to_string((colours[i] >> 16) & 0xFF) +
                    ", g = " + std::to_string((colours[i] >> 8) & 0xFF) + ", b = " + std::to_string(colours[i] & 0xFF) +
                    " },\n";
        }
        file += "}\n";
        MakeFolder(std::string("data/Art/Team_Colours/") + race);
        Write(std::string("data/Art/Team_Colours/") + race + "/" + force + ".teamcolour", file);
        // The scheme file is already on disk here, so the reload can find it.
        UnitCustomizationManager* catalogue = CreateUnitCustomizationManager();
        catalogue->ReloadSchemes();
        m_madeCatalogue = true;
        // As the catalogue reads them back.
        std::array<uint32_t, 5> read = {};
        const std::u16string name(force, force + std::char_traits<char>::length(force));
        // When the catalogue has no scheme for the force, the five entries stay zero.
        if (std::unique_ptr<TeamColour::UserChoice> choice = catalogue->GetTeamColourForForce(name.c_str())) {
            for (uint32_t i = 0; i < 5; ++i) read[i] = choice->GetUnitCustomization().GetColour(i);
        }
        // Compares the first colour without alpha, which the file does not carry; a scheme that
        // was not found leaves 0 against 0x102030 and fails. An EXPECT is used because the ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_EQ(read[0] & 0xFFFFFFu, colours[0] & 0xFFFFFFu) << "the scheme is listed";
        return read;
    }

    // Further sample screens a test's forms need laid out.
    virtual std::vector<const char*> ExtraScreens() const { return {}; }

    void Frame(float seconds = 0.016f)
    {
        // The clock moves before the updates, so code reading it during this frame sees the new
        // time. The default step adds 16,000,000 ns. The seconds must not be negative, since the
        // result is converted to an unsigned count.
        m_nanoseconds += static_cast<uint64_t>(seconds * 1e9);
        fe.Update(true, seconds);
        UI::ScreenManager::i().Update(seconds);
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static UI::Screen* Screen(const char* screen) { return UI::ScreenManager::i().FindScreen(screen); }
    static void Click(const char* screen, const char* button)
    {
        // The screen must be loaded already. A button that cannot be clicked fails the test, but
        // the ASSERT returns only from this helper, so the test's next lines still run.
        ASSERT_TRUE(Screen(screen)->ClickButton(button)) << screen << "/" << button;
        UI::ScreenManager::i().Flush();
    }
    static void Open(const char* screen) { ActivateScreenByName(screen, 0); }
    // Only the screens named are active, in any order.
    static std::vector<std::string> ActiveScreens()
    {
        // The result follows the order of this list, not the order of opening: a message box over
        // the multiplayer menu gives MultiplayerMenu, then MessageBox. A screen missing from the
        // list is not reported, even if ExtraScreens laid it out.
        std::vector<std::string> out;
        for (const char* name :
             {"MainMenu", "MultiplayerMenu", "LanJoinMenu", "GameSpyJoinMenu", "DirectConnectPopup", "CreateGameBox",
              "EnterPasswordBox", "GamespyConnectingPopUp", "GamespyLoginPopup", "GamespyLobby", "LanGameSetup",
              "DirectConnectionGameSetup", "MessageBox", "PlayerStats", "GamespyPatchList", "GameSpyPatchDownLoad",
              "GamespyCreatePopup", "GamespyNicknameTaken"}) {
            if (Active(name)) out.emplace_back(name);
        }
        return out;
    }
    // A press of the key as the player makes it: through the screen
    // manager's routing (hooks, a field holding the keyboard, the top-most
    // screen), with the field of the screen named holding the keyboard as
    // it does while the player types.
    static void Press(int32_t key, const char* screen = nullptr, const char* field = nullptr)
    {
        // The field takes the keyboard only when both names are given; otherwise whatever holds it
        // already stays as it is. Only the press is sent, with no release after it.
        if (screen != nullptr && field != nullptr) UI::EditText(Screen(screen), field).StartCapturing();
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.state = 1;
        event.key = key;
        UI::ScreenManager::i().HandleInput(event);
        UI::ScreenManager::i().Flush();
    }
    static void Escape(const char* screen = nullptr, const char* field = nullptr)
    {
        Press(Plat::InputKey::Escape, screen, field);
    }
    static std::u16string Text(const char* screen, const char* widget)
    {
        return UI::TextLabel(Screen(screen), widget).GetText();
    }
    static std::u16string Loc(uint32_t id) { return Localizer::GetString(id).text; }
    // The message box's title and message while it shows; empty otherwise.
    std::u16string BoxTitle()
    {
        // Flush comes before the check, so the box is looked for after the screen manager's
        // pending work is done.
        UI::ScreenManager::i().Flush();
        return Active("MessageBox") ? Text("MessageBox", "lblTitle") : std::u16string();
    }
    std::u16string BoxText()
    {
        UI::ScreenManager::i().Flush();
        return Active("MessageBox") ? Text("MessageBox", "lblMsg") : std::u16string();
    }
    void AnswerBox(const char* button) { Click("MessageBox", button); }
    std::vector<std::string> Posted() const
    {
        // A copy of the newest lobby's requests. Once another lobby is created, the earlier one's
        // entries no longer appear here, though they remain in app.lobbies.
        return app.Current() != nullptr ? app.Current()->posted : std::vector<std::string>();
    }
    void ClearPosted()
    {
        // Empties only the current lobby's requests; its signOns and the older lobbies' records
        // stay.
        if (app.Current() != nullptr) app.Current()->posted.clear();
    }
    // Plays the lobby's side by sending an event out of the newest one. A lobby must have been
    // created first.
    void Report(const LobbyOutputEvent& event) { app.Current()->PostOutputEvent(event); }

    // Members are destroyed in reverse order, so the front end goes before the profile, services
    // and application it was run with.
    MpApp app;
    FakeServices services;
    LuaConfig profile;
    UIFrontEnd fe;
    // Starts at 1000 seconds rather than zero, in nanoseconds as the clock returns them.
    uint64_t m_nanoseconds = 1'000'000'000'000ull;
    Localizer::ResourceList m_texts;
    bool m_madeCatalogue = false;
};

} // namespace mptest
