// The service-wide calls on the call handler itself (no sockets): news,
// tips and the online statistics (no session needed, limited per peer
// address), with the operator's files read and bounded; telemetry reports
// kept in the store for the caller's account, within their bounds. Replies are read
// back with the online client's own readers, so a reply the client cannot
// read fails here.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/NewsEvents.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

// Named, so that its helpers stay apart from the other test files' in a
// unity build.
namespace servicecalls {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

// Sends form-encoded calls straight to a call handler built over a temporary store, and decodes
// the replies with the client's record types. A test changes the settings and then builds a new
// handler for them to apply, which also ends the sessions of the previous one. Telemetry is
// checked at three points: the reply, the log, and the rows read from the database file over a
// separate connection. Many cases also search the log, both for the line that must be there and
// for values that must not be.
std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

// Copies by length, so the text need not end in a zero.
std::string Text(const Corvex::NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Reads a whole reply into the client's record; false when the reader
// fails or leaves text over.
template <typename Info>
bool ReadInfo(const std::string& body, Info& info)
{
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    // Parsing alone is not enough: the position must also have reached the end, or a reply with
    // something after its closing bracket would pass.
    return info.ReadJson(stream) && stream.GetPosition() == stream.GetSize();
}

// Base of the handler tests. Member order matters: the handler is declared last and so destroyed
// first, before the store, the settings and the log that it works with, and the folder holding the
// database goes last of all.
class ServiceCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000; // the tests' logins need no real cost
        // With these three bursts at 0 the calls here go through without a limit. A test that
        // wants to meet one sets its burst and makes a new handler.
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
        AddAccount("alice", "alice pw");
        AddAccount("bob", "bob pw");
        MakeHandler();
    }
    // Has to be called after each change of settings. Sessions signed in through the previous
    // handler are not known to the new one, so sign in again afterwards.
    void MakeHandler() { handler = std::make_unique<OnlineService::CallHandler>(*store, settings); }
    // Writes the account straight into the store without a call, so it works at any time, also
    // while a handler is running.
    void AddAccount(const std::string& name, const std::string& password)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        EXPECT_TRUE(OnlineService::HashPassword(password, 1000, record));
        EXPECT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
    }

    // One call, answered at once.
    WebReply Call(const std::string& path, const Params& params, const std::string& peer = "127.0.0.1")
    {
        WebReply answer;
        int answers = 0;
        // The answer is captured by reference in locals, so the handler must reply before Handle
        // returns. The count proves that it did, and did so exactly once.
        handler->Handle({"POST", path, onlinetest::FormEncode(params), peer}, OnlineService::Clock::now(),
                        [&](WebReply reply) {
                            answer = std::move(reply);
                            ++answers;
                        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    // Cuts out the first quoted string of the reply. For a body of [0,"abc"] the quotes are at 3
    // and 7, so it takes 3 characters from position 4. A refused login has no such string and
    // fails the check on the closing quote.
    std::string SignIn(const std::string& name, const std::string& password)
    {
        const WebReply reply = Call("/game/login/login", {{"accountName", name}, {"password", password}});
        // The session ID is the reply's second element.
        const size_t open = reply.body.find('"');
        const size_t close = reply.body.find('"', open + 1);
        EXPECT_NE(close, std::string::npos) << reply.body;
        return reply.body.substr(open + 1, close - open - 1);
    }
    // The common parameters of a call that needs no session.
    static Params Common() { return {{"title", "gravetide"}, {"language", "en"}}; }

    TempFolder folder{"servicecalls"};
    std::string log; // before the handler, which logs as it goes
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
};

// Covers both parsers in one table: what they skip, each bound just passed, and the rule that a
// refused file changes nothing in the caller's list.
TEST(NewsContentTest, ReadsTheOperatorsFilesOrRefusesThemWhole)
{
    struct Case {
        const char* name;
        std::string text;
        bool news; // else tips
        bool read;
        size_t entries = 0;
        // Compared as a part of the reason, so a row may give only its beginning or its middle.
        const char* reason = "";
    };
    std::string manyNews, manyTips;
    // The loop runs up to and including the bound, which makes one line too many: 51 news items
    // for a bound of 50, and 201 tips for 200 in the next line.
    for (size_t i = 0; i <= OnlineService::kMaxNewsItems; ++i) manyNews += "item\n";
    for (size_t i = 0; i <= OnlineService::kMaxTips; ++i) manyTips += "tip\n";
    const std::string longField(OnlineService::kMaxContentFieldBytes + 1, 'a');
    // The bounds are tried from both sides where it matters: a field of 1025 bytes is refused and
    // a tip of exactly 1024 is read. A control character is reported with the same reason as an
    // overlong field. In the first row the comment and the blank line do not count, which leaves
    // three entries.
    const Case cases[] = {
        {"comments, blank lines and CRLF are skipped", "# news\n\nOne\r\n\tonly text\nA\tB\tC\thttp://x\n", true, true,
         3},
        {"an empty file", "", true, true, 0},
        {"a fifth field", "a\tb\tc\td\te\n", true, false, 0, "line 1: more than four fields"},
        {"one news item too many", manyNews, true, false, 0, "line 51: more than 50 news items"},
        {"a field over the bound", "ok\n" + longField + "\n", true, false, 0, "line 2: a field over 1024 bytes"},
        {"a control character", "bell\x07\n", true, false, 0, "line 1: a field over"},
        {"not UTF-8", "caf\xe9\n", true, false, 0, "not UTF-8"},
        {"a file over 64 KiB", std::string(OnlineService::kMaxContentFileBytes + 1, '#'), true, false, 0,
         "over 65536 bytes"},
        {"tips: one a line", "Build walls.\nScout early.\n", false, true, 2},
        {"tips: a tab", "a\tb\n", false, false, 0, "line 1: a tip over"},
        {"tips: one too many", manyTips, false, false, 0, "line 201: more than 200 tips"},
        {"tips: a tip at the bound", std::string(OnlineService::kMaxContentFieldBytes, 'x'), false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry is put in beforehand to tell the outcomes apart. A file that is read replaces
        // it, so the empty file gives 0 entries, and a refused one must leave exactly this 1.
        std::vector<OnlineService::NewsItem> news{{"kept", "", "", ""}};
        std::vector<std::string> tips{"kept"};
        std::string reason;
        const bool read = c.news ? OnlineService::ParseNewsFile(c.text, news, reason)
                                 : OnlineService::ParseTipsFile(c.text, tips, reason);
        EXPECT_EQ(read, c.read) << reason;
        if (c.read) {
            EXPECT_EQ(c.news ? news.size() : tips.size(), c.entries);
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            // A refused file leaves what was there, and the reason never quotes it.
            EXPECT_EQ(c.news ? news.size() : tips.size(), 1u);
            // "bell" is the text of the control character row, so this catches a reason that
            // repeats the operator's content.
            EXPECT_EQ(reason.find("bell"), std::string::npos);
        }
    }
    std::vector<OnlineService::NewsItem> news;
    std::string reason;
    // A line may begin with a tab: the headline is then empty and the text is the second field.
    // Fields run headline, text, caption, link.
    ASSERT_TRUE(OnlineService::ParseNewsFile("\tonly text\nA\tB\tC\thttp://x\n", news, reason));
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].headline, "");
    EXPECT_EQ(news[0].text, "only text");
    EXPECT_EQ(news[1].caption, "C");
    EXPECT_EQ(news[1].link, "http://x");
}

// Asks first with nothing configured, then with entries whose accents, quotes, backslash and dash
// must survive the JSON writing and the client's reading unchanged.
TEST_F(ServiceCallsTest, NewsAndTipsAnswerTheOperatorsEntriesWithoutASession)
{
    // Nothing given: empty lists, still a good reply.
    {
        Corvex::NewsGetNewsEvent::Info news;
        Corvex::NewsGetTipsEvent::Info tips;
        ASSERT_TRUE(ReadInfo(Call("/game/news/getNews", Common()).body, news));
        ASSERT_TRUE(ReadInfo(Call("/game/news/getTips", Common()).body, tips));
        EXPECT_EQ(news.result, 0);
        EXPECT_EQ(news.news.Count(), 0u);
        EXPECT_EQ(news.events.Count(), 0u);
        EXPECT_EQ(tips.result, 0);
        EXPECT_EQ(tips.tips.Count(), 0u);
    }
    settings.news = {{"Season \xc3\xa9t\xc3\xa9", "New maps \"quoted\"", "Read more", "https://example.invalid/n"},
                     {"Second", "", "", ""}};
    settings.tips = {"Scout early.", "Walls \\ towers \xe2\x80\x94 both."};
    // The handler made in SetUp answered the empty lists; the entries set above need a new one.
    MakeHandler();
    Corvex::NewsGetNewsEvent::Info news;
    const WebReply newsReply = Call("/game/news/getNews", Common());
    ASSERT_TRUE(ReadInfo(newsReply.body, news)) << newsReply.body;
    EXPECT_EQ(news.result, 0);
    ASSERT_EQ(news.news.Count(), 2u);
    EXPECT_EQ(Utf8(news.news[0].firstText), "Season \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Utf8(news.news[0].secondText), "New maps \"quoted\"");
    EXPECT_EQ(Utf8(news.news[0].thirdText), "Read more");
    // The link is the one field the client keeps as narrow text; the other three are wide and are
    // converted back to UTF-8 for the comparison.
    EXPECT_EQ(Text(news.news[0].narrowText), "https://example.invalid/n");
    EXPECT_EQ(Utf8(news.news[1].firstText), "Second");
    EXPECT_EQ(news.events.Count(), 0u);
    Corvex::NewsGetTipsEvent::Info tips;
    const WebReply tipsReply = Call("/game/news/getTips", Common());
    ASSERT_TRUE(ReadInfo(tipsReply.body, tips)) << tipsReply.body;
    ASSERT_EQ(tips.tips.Count(), 2u);
    EXPECT_EQ(Utf8(tips.tips[0]), "Scout early.");
    EXPECT_EQ(Utf8(tips.tips[1]), "Walls \\ towers \xe2\x80\x94 both.");
    EXPECT_EQ(log.find("Scout"), std::string::npos) << "the log quotes a tip";
}

// Takes the statistics after each step of a small story. The counts carry over from step to step,
// starting with the two accounts of SetUp.
TEST_F(ServiceCallsTest, OnlineStatsCountAccountsAndPlayersOnline)
{
    struct Stat {
        std::string name;
        int32_t value;
    };
    // Fetches the statistics afresh on each use and keeps the reply's order, because the checks
    // below go by position.
    const auto stats = [&] {
        Corvex::NewsGetOnlineStatsEvent::Info info;
        const WebReply reply = Call("/game/news/getStats", Common());
        EXPECT_TRUE(ReadInfo(reply.body, info)) << reply.body;
        EXPECT_EQ(info.result, 0);
        std::vector<Stat> shown;
        for (const Corvex::StatPeriodic& stat : info.stats) shown.push_back({Text(stat.name), stat.firstValue});
        return shown;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int32_t accounts, online;
    };
    // Declared before the table because the steps capture it by reference: one step fills it in
    // and a later one logs out with it.
    std::string aliceSession;
    // The fourth row has three sign-ins behind it but expects 2 online, as alice's second login
    // does not count beside her first. Logging out with her latest session then leaves only bob,
    // which gives 1.
    const Step steps[] = {
        {"no one online", [] {}, 2, 0},
        {"alice signs in", [&] { aliceSession = SignIn("alice", "alice pw"); }, 2, 1},
        {"a new account", [&] { AddAccount("carol", "carol pw"); }, 3, 1},
        {"bob signs in, alice again (still one session each)",
         [&] {
             SignIn("bob", "bob pw");
             aliceSession = SignIn("alice", "alice pw");
         },
         3, 2},
        {"alice logs out",
         [&] {
             Call("/game/login/logout", {{"sessionID", aliceSession}});
         },
         3, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const std::vector<Stat> shown = stats();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].name, "accounts");
        EXPECT_EQ(shown[0].value, step.accounts);
        EXPECT_EQ(shown[1].name, "playersOnline");
        EXPECT_EQ(shown[1].value, step.online);
        EXPECT_EQ(shown[2].name, "matchesAdvertised");
        // Stays 0 throughout, since no step advertises a match.
        EXPECT_EQ(shown[2].value, 0);
    }
}

// Shows that the three news calls draw on one common allowance per address: one call of each uses
// it up, and the fourth is refused.
TEST_F(ServiceCallsTest, NewsCallsAreLimitedPerPeerAddress)
{
    settings.newsCallBurst = 3;
    // One call regained in 1000 seconds, so nothing comes back while the test runs and the count
    // of 3 is exact.
    settings.newsCallsPerSecond = 0.001;
    MakeHandler();
    for (const char* path : {"/game/news/getNews", "/game/news/getTips", "/game/news/getStats"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Call(path, Common()).status, 200u);
    }
    const WebReply refused = Call("/game/news/getTips", Common());
    EXPECT_EQ(refused.status, 429u);
    EXPECT_EQ(refused.failureCode, 5);
    EXPECT_NE(log.find("refused /game/news/getTips from 127.0.0.1: too many news calls"), std::string::npos) << log;
    // Another address has its own bucket; a GET is refused as for every call.
    EXPECT_EQ(Call("/game/news/getTips", Common(), "10.0.0.2").status, 200u);
    WebReply get;
    // Goes to the handler directly, because the Call helper sends nothing but POST.
    handler->Handle({"GET", "/game/news/getNews", "", "10.0.0.3"}, OnlineService::Clock::now(),
                    [&](WebReply reply) { get = std::move(reply); });
    EXPECT_EQ(get.status, 405u);
}

// The telemetry call's lists, as the client writes them.
struct Telemetry {
    // Five parallel lists, held as the JSON text that is sent: entry i of each one belongs to
    // report i. The defaults make a valid batch of two, and a test overwrites a single list to
    // break just that one.
    std::string tables = R"(["match","ui"])";
    std::string versions = "[1,2]";
    std::string timeOffsets = "[100,250]";
    std::string seqIDs = "[1,2]";
    std::string data = R"(["eyJhIjoiMSJ9","e30="])";
    Params Form(const std::string& session) const
    {
        return {{"tables", tables}, {"versions", versions}, {"timeOffsets", timeOffsets},
                {"seqIDs", seqIDs}, {"data", data},         {"sessionID", session}};
    }
};

// The fields stand in the order of the columns in the query below, sequence before offset. Both
// are plain integers, so swapping them on one side would compile and mix up the values.
struct TelemetryRow {
    int64_t account;
    std::string table;
    int64_t version, sequence, offset;
    std::string data;
    bool operator==(const TelemetryRow&) const = default;
};

// The reports as the store's file holds them, oldest first.
std::vector<TelemetryRow> TelemetryRows(const std::string& path)
{
    // Reads the file over its own read-only connection while the store has it open, so it sees
    // what was really written and not what the store reports. If opening or preparing fails the
    // list stays empty, which a test expecting rows will notice.
    std::vector<TelemetryRow> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT account_id, table_name, version, sequence, time_offset, data FROM telemetry"
                           " ORDER BY id",
                           -1, &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, column)));
            };
            rows.push_back({sqlite3_column_int64(select, 0), text(1), sqlite3_column_int64(select, 2),
                            sqlite3_column_int64(select, 3), sqlite3_column_int64(select, 4), text(5)});
        }
    }
    // The statement is finalized before the connection is closed, because sqlite3_close refuses
    // while one is still open. Both calls accept null, so this also covers a failed open or
    // prepare.
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// Adds to the common fixture a way to send a batch and to find the account ID under which its rows
// should be stored.
class TelemetryCallTest : public ServiceCallsTest {
protected:
    // The result the client reads, or the HTTP status of a refusal.
    int32_t Send(const Telemetry& telemetry, const std::string& session, unsigned* status = nullptr)
    {
        const WebReply reply = Call("/game/telemetry/setData", telemetry.Form(session));
        // Written before the early return, so that a refusal's status reaches the caller too.
        if (status != nullptr) *status = reply.status;
        // INT32_MIN stands for any reply other than 200, since such a reply has no result to read.
        // The status itself comes back only through the pointer.
        if (reply.status != 200) return INT32_MIN;
        Corvex::TelemetrySetDataEvent::Info info;
        EXPECT_TRUE(ReadInfo(reply.body, info)) << reply.body;
        return info.result;
    }
    int64_t AccountId(const std::string& name)
    {
        OnlineService::AccountRow account;
        std::string reason;
        EXPECT_TRUE(store->FindAccount(name, account, reason)) << reason;
        return account.id;
    }
};

// Each row breaks one thing in a valid batch and checks status, result, log line and the number of
// rows stored. The stored rows are compared in full at the end.
TEST_F(TelemetryCallTest, ReportsAreKeptForTheCallersAccountOrRefused)
{
    // Signed in on purpose before the handler is replaced: it serves as the dead session at the
    // end of the test.
    const std::string session = SignIn("alice", "alice pw");
    const int64_t alice = AccountId("alice");
    struct Case {
        const char* name;
        std::function<void(Telemetry&)> change;
        unsigned status = 200;
        int32_t result = 0;
        const char* logLine = "account 'alice' sent 2 telemetry reports";
    };
    // There are two kinds of refusal. Lists that can be read but hold unacceptable values or
    // differ in length get status 200 with result 1; a parameter that is no JSON array, or holds
    // too many entries, gets status 400. 2147483648 is one more than the largest signed 32-bit
    // number.
    const Case cases[] = {
        {"a batch of two", [](Telemetry&) {}},
        {"an empty batch", [](Telemetry& t) { t.tables = t.versions = t.timeOffsets = t.seqIDs = t.data = "[]"; }, 200,
         0, "account 'alice' sent 0 telemetry reports"},
        {"lists of different lengths", [](Telemetry& t) { t.seqIDs = "[1]"; }, 200, 1, "lists of different lengths"},
        {"an empty table name", [](Telemetry& t) { t.tables = R"(["match",""])"; }, 200, 1, "a table name"},
        {"a version beyond 32 bits", [](Telemetry& t) { t.versions = "[1,2147483648]"; }, 200, 1,
         "a number outside 32 bits"},
        {"data not Base64", [](Telemetry& t) { t.data = R"(["e30=","{}"])"; }, 200, 1, "data that is not Base64"},
        {"an empty data list", [](Telemetry& t) { t.data.clear(); }, 400, 0, "data: not a JSON array"},
        {"a list that is not JSON", [](Telemetry& t) { t.timeOffsets = "[100,"; }, 400, 0, "timeOffsets"},
        {"more reports than a call may carry",
         [](Telemetry& t) {
             t.tables = R"(["a","b","c","d"])";
             t.versions = t.timeOffsets = t.seqIDs = "[1,2,3,4]";
             t.data = R"(["e30=","e30=","e30=","e30="])";
         },
         400, 0, "tables"},
    };
    // Lowered so that four short reports are already too many, while the usual two still fit.
    settings.maxTelemetryReportsPerCall = 3;
    MakeHandler();
    const std::string live = SignIn("alice", "alice pw");
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a line from an earlier row could satisfy this one's search.
        log.clear();
        Telemetry telemetry;
        c.change(telemetry);
        unsigned status = 0;
        const int32_t result = Send(telemetry, live, &status);
        EXPECT_EQ(status, c.status);
        // For other statuses Send returns its placeholder, which says nothing about the row's
        // expected result.
        if (c.status == 200) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        // No table name, no data and no session ID in the log.
        for (const char* value : {"match", "eyJhIjoiMSJ9", "e30="}) {
            EXPECT_EQ(log.find(value), std::string::npos) << value << " in " << log;
        }
        EXPECT_EQ(log.find(live), std::string::npos);
        // Only the first row adds anything. The total must stay at 2 through all the others, so a
        // batch with one bad report is refused whole, including its good one.
        const size_t added = c.name == std::string("a batch of two") ? 2 : 0;
        kept += added;
        EXPECT_EQ(TelemetryRows(folder.File("online.sqlite")).size(), kept);
    }
    // Kept as sent, under the session's account (no parameter names one).
    const std::vector<TelemetryRow> expected = {{alice, "match", 1, 1, 100, "eyJhIjoiMSJ9"},
                                                {alice, "ui", 2, 2, 250, "e30="}};
    EXPECT_EQ(TelemetryRows(folder.File("online.sqlite")), expected);
    // The session signed in before the handler was made is not live, nor is none.
    unsigned status = 0;
    // The old session and an empty one get the same 401.
    for (const std::string& stale : {session, std::string()}) {
        Send(Telemetry{}, stale, &status);
        EXPECT_EQ(status, 401u);
    }
}

// Uses one set of small limits for two rules: at most 5 reports stay in the store, and each
// session may make 3 calls.
TEST_F(TelemetryCallTest, TheOldestReportsGoBeyondTheCapAndCallsAreLimitedPerSession)
{
    settings.maxTelemetryKept = 5;
    settings.telemetryBurst = 3;
    settings.telemetryCallsPerSecond = 0.001;
    MakeHandler();
    const std::string alice = SignIn("alice", "alice pw");
    const std::string bob = SignIn("bob", "bob pw");
    std::vector<int64_t> sequences;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        Telemetry telemetry;
        // Numbers the reports across the calls: call 0 sends 1 and 2, call 1 sends 3 and 4, call 2
        // sends 5 and 6. That makes six for a cap of five, so number 1 has to go.
        telemetry.seqIDs = "[" + std::to_string(2 * call + 1) + "," + std::to_string(2 * call + 2) + "]";
        EXPECT_EQ(Send(telemetry, alice), 0);
    }
    for (const TelemetryRow& row : TelemetryRows(folder.File("online.sqlite"))) sequences.push_back(row.sequence);
    EXPECT_EQ(sequences, (std::vector<int64_t>{2, 3, 4, 5, 6}));
    int64_t count = 0;
    std::string reason;
    ASSERT_TRUE(store->CountTelemetry(count, reason)) << reason;
    EXPECT_EQ(count, 5);
    // Alice's fourth call is over her rate; Bob has his own.
    unsigned status = 0;
    Send(Telemetry{}, alice, &status);
    EXPECT_EQ(status, 429u);
    EXPECT_NE(log.find("too many telemetry calls"), std::string::npos) << log;
    // Bob's two reports are accepted, yet the count stays at 5, so the cap is for the whole store
    // and not for each account.
    EXPECT_EQ(Send(Telemetry{}, bob), 0);
    ASSERT_TRUE(store->CountTelemetry(count, reason)) << reason;
    EXPECT_EQ(count, 5);

    // Kept across a reopen of the store.
    handler.reset();
    store = std::make_unique<OnlineService::SqliteStore>();
    ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
    ASSERT_TRUE(store->CountTelemetry(count, reason)) << reason;
    EXPECT_EQ(count, 5);
}

// The client's largest batch: 200 reports of 64-byte table names whose
// data stays below 200,000 characters together; `dataChars` past that
// makes a larger one.
Telemetry LargestBatch(size_t dataChars = 199996)
{
    // Each list starts as a bare opening bracket; the closing ones are added in one go after the
    // loop.
    Telemetry batch;
    batch.tables = batch.versions = batch.timeOffsets = batch.seqIDs = batch.data = "[";
    size_t left = dataChars;
    for (int i = 0; i < 200; ++i) {
        const char* comma = i == 0 ? "" : ",";
        const std::string number = std::to_string(i + 1);
        // The number is padded with letters to exactly 64 bytes, for example 63 letters and 1 for
        // the first report, so all 200 names differ at full length.
        batch.tables += comma + ("\"" + std::string(64 - number.size(), 't') + number + "\"");
        batch.versions += comma + number;
        batch.timeOffsets += comma + number;
        batch.seqIDs += comma + number;
        // The share is rounded down to a multiple of 4, as Base64 comes in groups of four, and the
        // last report takes the rest. For 199996 the share is 199996 / 200 = 999, rounded to 996;
        // 199 of them make 198204, which leaves 1792, again a multiple of 4.
        const size_t chars = i == 199 ? left : std::min<size_t>(left, dataChars / 200 / 4 * 4);
        batch.data += comma + ("\"" + std::string(chars, '/') + "\"");
        left -= chars;
    }
    for (std::string* list : {&batch.tables, &batch.versions, &batch.timeOffsets, &batch.seqIDs, &batch.data}) {
        *list += "]";
    }
    return batch;
}

// Sends the largest batch at its full size and then a bigger one, to show that the telemetry call
// takes far more than other calls do and still has an end.
TEST_F(TelemetryCallTest, ABatchAtTheClientsBoundIsKept)
{
    const std::string session = SignIn("alice", "alice pw");
    EXPECT_EQ(Send(LargestBatch(), session), 0);
    EXPECT_EQ(TelemetryRows(folder.File("online.sqlite")).size(), 200u);
    // Past the bound of the call's lists: refused whole.
    unsigned status = 0;
    // The same 200 reports with 1024 characters of data each. Only the size differs from the
    // accepted batch, so the refusal comes from that, and the row count must not move.
    Send(LargestBatch(204800), session, &status);
    EXPECT_EQ(status, 400u);
    EXPECT_EQ(TelemetryRows(folder.File("online.sqlite")).size(), 200u);
    // Other calls keep the general bound.
    EXPECT_EQ(
        Call("/game/account/setAccountMetadata", {{"sessionID", session}, {"metaData", std::string(4100, 'A')}}).status,
        400u);
}

// Calls the echo extension under well-formed and malformed paths. A good call answers with the
// number of parameters, and the log may name the account and the extension but neither the values
// nor the session.
TEST_F(ServiceCallsTest, EchoExtensionCountsTheCallersParametersAndOthersAreUnknown)
{
    const std::string session = SignIn("alice", "alice pw");
    struct Case {
        const char* name;
        std::string path;
        Params params;
        unsigned status;
        // Compared only when the status is 200, so the refused rows leave it out.
        std::string body = "";
    };
    // The session parameter is not counted: a, b and sessionID give 2, and the session alone gives
    // 0. A title may hold dots and dashes, while an extension name with a dot is unknown. A
    // missing session gives 401 on a good path; the bad paths are sent with a live session, so
    // their 404 is due to the path alone.
    const Case cases[] = {
        {"two parameters",
         "/extension/gravetide/echo",
         {{"a", "1"}, {"b", "secret value"}, {"sessionID", session}},
         200,
         "[0,2]"},
        {"none but the session", "/extension/gravetide/echo", {{"sessionID", session}}, 200, "[0,0]"},
        {"a title with a dot and a dash", "/extension/grave-tide.1/echo", {{"sessionID", session}}, 200, "[0,0]"},
        {"no session", "/extension/gravetide/echo", {{"a", "1"}}, 401},
        {"an unknown extension", "/extension/gravetide/time", {{"sessionID", session}}, 404},
        {"a name with another character", "/extension/gravetide/ec.ho", {{"sessionID", session}}, 404},
        {"a deeper path", "/extension/gravetide/echo/x", {{"sessionID", session}}, 404},
        {"no title", "/extension/echo", {{"sessionID", session}}, 404},
        {"an empty title", "/extension//echo", {{"sessionID", session}}, 404},
        {"an empty name", "/extension/gravetide/", {{"sessionID", session}}, 404},
        {"a title with a slash escape", "/extension/%2e%2e/echo", {{"sessionID", session}}, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the line searched for below must come from this very call.
        log.clear();
        const WebReply reply = Call(c.path, c.params);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.body, c.body);
            EXPECT_NE(log.find("account 'alice' called extension echo with"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("secret value"), std::string::npos) << log;
        EXPECT_EQ(log.find(session), std::string::npos) << log;
    }
}

} // namespace
} // namespace servicecalls
