// The player statistics form against a lobby that writes down its
// requests: it listens only while its screen is up, fills its rows from
// the lobby's answer (the last answer wins), closes on an answer without a
// record, on OK and on Escape.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerStatsForm.h"
#include "Src/Lobby/GameSpyPlayerStats.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Every test here starts with the player statistics screen already open on a fresh lobby. Answer
// plays the lobby's part by reporting an event, and Rows reads back what the form then shows, so
// the tests compare screen text and not the form's own state.
class PlayerStatsFormTest : public mptest::MultiplayerFormsTest {
protected:
    // The base SetUp comes first because the lines below use fe and app. The lobby has to exist
    // before Open, since the form registers as its listener when its screen comes up.
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        ASSERT_NE(fe.GetFormAs<PlayerStatsForm>(), nullptr);
        app.CreateLobby(Lobby::kGameSpy);
        DeactivateAllScreensAndFlush();
        Open("PlayerStats");
        ASSERT_TRUE(Active("PlayerStats"));
    }
    // The win percentage is not among the values set here: the form works it out from wins and
    // games.
    static GameSpyPlayerStats Stats(const char16_t* name, int32_t games, int32_t wins, int32_t draws, int32_t best)
    {
        GameSpyPlayerStats stats;
        stats.firstName = name;
        stats.games = games;
        stats.wins = wins;
        stats.draws = draws;
        stats.best = best;
        return stats;
    }
    // A null pointer stands for an answer without a record. Otherwise the record stays the
    // caller's and must live through the call.
    void Answer(const GameSpyPlayerStats* stats) { Report(LobbyOutputEvent_PlayerCompleteStats(stats)); }
    // Each row's label and value.
    static std::vector<std::u16string> Rows()
    {
        std::vector<std::u16string> out;
        const int32_t count = UI::CustomListBox(Screen("PlayerStats"), "listBoxStats").GetItemCount();
        for (int32_t i = 0; i < count; ++i) {
            // A row's widgets are addressed by path, so the value of the second row is
            // listBoxStats/1/lblStat.
            const std::string row = "listBoxStats/" + std::to_string(i) + "/";
            out.push_back(Text("PlayerStats", (row + "lblStatName").c_str()) + u"=" +
                          Text("PlayerStats", (row + "lblStat").c_str()));
        }
        return out;
    }
};

// Both answers carry a full record, so a form that added rows without clearing the old ones would
// show twelve here instead of six.
TEST_F(PlayerStatsFormTest, FillsItsRowsFromTheLastAnswer)
{
    EXPECT_FALSE(UI::ArtLabel(Screen("PlayerStats"), "artGameSpyLogo").GetVisible());
    const GameSpyPlayerStats first = Stats(u"Alpha", 4, 1, 0, 9);
    const GameSpyPlayerStats second = Stats(u"Bravo", 9, 7, 2, 1500);
    Answer(&first);
    Answer(&second);
    EXPECT_EQ(Text("PlayerStats", "titlePlayerProfile"), u"Bravo");
    // The first row is a label with an empty value. The percentage is cut, not rounded: 7 wins in
    // 9 games is 77.7 and shows as 77.
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{Loc(23151) + u"=", Loc(23152) + u"=9", Loc(23159) + u"=7",
                                                   Loc(23153) + u"=77", Loc(23154) + u"=1500", Loc(23155) + u"=2"}));
}

TEST_F(PlayerStatsFormTest, WinPercentage)
{
    struct Case {
        int32_t wins;
        int32_t games;
        int32_t percent;
    };
    // Zero or negative games give 0 whatever the wins, so there is never a division by zero.
    const Case cases[] = {{7, 9, 77}, {0, 0, 0}, {3, 0, 0}, {2, -1, 0}, {5, 5, 100}, {2'000'000, 2'000'000, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerStatsForm::WinPercentage(c.wins, c.games), c.percent) << c.wins << "/" << c.games;
    }
}

TEST_F(PlayerStatsFormTest, WaysTheScreenCloses)
{
    struct Case {
        const char* why;
        int act;
        bool closes;
    };
    const Case cases[] = {
        {"an answer without a record", 0, true},
        {"OK", 1, true},
        {"Escape", 2, true},
        {"another key", 3, false},
        {"another report", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The screen is opened again for each case, because the case before may have closed it.
        Open("PlayerStats");
        switch (c.act) {
        case 0: Answer(nullptr); break;
        case 1: Click("PlayerStats", "btnOK"); break;
        case 2: Escape(); break;
        case 3: Press(Plat::InputKey::Enter); break;
        default: Report(LobbyOutputEvent_LogInResult(0)); break;
        }
        // Flushing first lets a close that is still queued in the screen manager take effect
        // before the screen's state is read.
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(Active("PlayerStats"), !c.closes);
    }
}

TEST_F(PlayerStatsFormTest, ListensOnlyWhileItsScreenIsUp)
{
    EXPECT_EQ(app.lobby->GetListenerCount(), 1u);
    DeactivateScreenByName("PlayerStats");
    EXPECT_EQ(app.lobby->GetListenerCount(), 0u);
    // This answer arrives while nobody listens, so it must leave no trace: the title is still
    // empty when the screen opens again.
    const GameSpyPlayerStats stats = Stats(u"Late", 1, 1, 0, 0);
    Answer(&stats);
    Open("PlayerStats");
    EXPECT_EQ(Text("PlayerStats", "titlePlayerProfile"), u"");
}

// The game's own text tables: one text per id across all of them (a second
// table giving the same id silently replaces the first one's text), and
// every row label of the form present.
TEST(PlayerStatsTexts, ShippedTablesGiveEachIdOneText)
{
    // Maps each id to the first file seen giving it. The directory order is unspecified, so which
    // file counts as first may vary, but a clash is found in either order.
    std::map<uint32_t, std::string> owner;
    std::vector<std::string> clashes;
    for (const auto& entry : std::filesystem::directory_iterator(GRAVETIDE_DATA_DIR "/Engine/Locale/english")) {
        if (entry.path().extension() != ".loc") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            // Only lines that start with a digit and hold a tab count as entries; blank lines,
            // remarks and headings are passed over. The digit check also keeps stoul from throwing
            // on text that is no number.
            if (line.empty() || line[0] < '0' || line[0] > '9' || tab == std::string::npos) {
                continue;
            }
            const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(0, tab)));
            const auto [it, fresh] = owner.emplace(id, entry.path().filename().string());
            // emplace leaves an existing entry alone, so the first owner can still be named. An id
            // given twice within one file is a clash too.
            if (!fresh) {
                clashes.push_back(std::to_string(id) + " in " + it->second + " and " +
                                  entry.path().filename().string());
            }
        }
    }
    EXPECT_EQ(clashes, std::vector<std::string>{});
    for (const uint32_t id : {23151u, 23152u, 23153u, 23154u, 23155u, 23159u}) {
        // For an id no table gives, operator[] adds an empty name, so a lost label fails the
        // comparison instead of throwing.
        EXPECT_EQ(owner[id], "multiplayer_online.loc") << id;
    }
}

} // namespace
