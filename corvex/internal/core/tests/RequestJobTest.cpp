// The request-job engine against a scripted call sender: what a listener
// sees for each way a call can end, what the reply reader logs, and that
// logged texts are bounded and free of secrets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"
#include "Engine/TestSupport/LogCapture.h"

// A named namespace: the test sources are built as one unit.
namespace RequestJobCases {

using CallSenderTest::Answer;
using CallSenderTest::ScriptedCallSender;
using Corvex::ChatLeaveChannelEvent;
using Corvex::HttpURLBuilder;
using Corvex::WorldwideCallContext;

// The name is used three ways: LeaveJob passes it to its base, JobLines searches the log for it,
// and the expected texts in the first test spell it out in full. Changing it here means changing
// those texts too.
constexpr const char* kJobName = "WorldwideLeaveChannelAsync";
constexpr const char* kPath = "/game/chat/leaveChannel";

// A job of one result-only call; its StartCall waits while `hold` is set.
class LeaveJob final : public Corvex::WorldwideSimpleEventJob<ChatLeaveChannelEvent> {
public:
    // kGuardProfile is the strictest level the sender checks, so one job type can meet all three
    // refusals: not connected, not logged in and no profile. The job keeps only the pointer to
    // `hold`, so the flag must outlive each attempt to start the call.
    LeaveJob(const Info& info, const HttpURLBuilder& builder, const bool* hold = nullptr)
        : WorldwideSimpleEventJob(kJobName, WorldwideCallContext::kGuardProfile, info, builder), m_hold(hold)
    {}

protected:
    // Returning false leaves the job waiting rather than failing it: it is asked again on a later
    // dispatch and reads the flag afresh through the pointer, so a test can release the job by
    // clearing its own variable.
    bool StartCall() override
    {
        if (m_hold != nullptr && *m_hold) return false;
        return WorldwideSimpleEventJob::StartCall();
    }

private:
    const bool* m_hold;
};

// The -99 defaults keep a field that was not filled in apart from -1, which the tests expect as a
// real value.
struct Heard {
    int32_t code = -99;
    int32_t callResult = -99;
    int32_t requestID = -99;
    int32_t result = -99;
};

// The tests only construct this object and call no registration, so its lifetime decides which
// events it hears. Each case that needs a clean record makes a new one.
class ChatEvents final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        Heard heard;
        heard.code = e.GetCode();
        // An event of another type is still recorded, with its code alone, so a stray or repeated
        // event shows up in the count the tests assert.
        if (auto* leave = dynamic_cast<const ChatLeaveChannelEvent*>(&e)) {
            heard.callResult = leave->info.resultCode;
            heard.requestID = leave->info.jobId;
            heard.result = leave->info.result;
        }
        heard_.push_back(heard);
    }
    std::vector<Heard> heard_;
};

class RequestJobTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    // The driver takes ownership of the job and returns the request ID, which the listener later
    // sees as `info.jobId`. Nothing is sent yet; the job starts when the manager is pumped.
    int32_t StartLeave(const HttpURLBuilder& builder, const bool* hold = nullptr)
    {
        return manager->GetCallDriver().AddOwnedJob(
            OwningPtr<Corvex::AsyncJob>(new LeaveJob(ChatLeaveChannelEvent::Info(), builder, hold)));
    }
    // The parameter order matters, because the first test compares the sent parameters as one
    // joined string. The password ends in "!" so that its escaped form, hunter2%21, differs from
    // the plain one and redaction can be tested on both.
    static HttpURLBuilder Builder()
    {
        HttpURLBuilder builder;
        builder.SetPath(kPath);
        builder.SetParamInt("chatroomID", 12);
        builder.SetParamWString("password", u"hunter2!");
        return builder;
    }
    // The job's log lines without their time stamps.
    static std::vector<std::string> JobLines(const db::CaptureSink& capture)
    {
        std::vector<std::string> lines;
        const std::string prefix = std::string(kJobName) + " - ";
        for (const std::string& line : LinesStarting(capture, "")) {
            // The name is looked for anywhere in the line and whatever precedes it is cut off.
            // Lines without the name and its dash are dropped, so the warning about a changed enum
            // does not count as a line of the job.
            const size_t at = line.find(prefix);
            if (at != std::string::npos) lines.push_back(line.substr(at));
        }
        return lines;
    }
};

TEST_F(RequestJobTest, EachWayACallEndsReachesTheListenerOnce)
{
    struct Case {
        const char* what;
        Answer answer;
        bool connected, loggedIn, profile;
        // -1 does not mean success by itself: a 500 reply and a failure header give it too. Those
        // cases differ from a good reply in `result`, which stays -1 because the body is not read,
        // and in the logged line.
        int32_t callResult;
        int32_t result;
        const char* logged; // the job's one log line; "" none
    };
    const std::string page = "<html><body>Service error</body></html>";
    // In "more values than read" the text is seven characters long and reading the result uses up
    // "[0,", hence 3/7 and the remainder "5,6]". Surplus closing brackets, as in "[1]]]", are not
    // reported. An out of range 9 becomes the fallback 1 and the call still counts as answered.
    const Case cases[] = {
        {"success", {200, false, "[0]", 0}, true, true, true, -1, 0, ""},
        {"trailing brackets", {200, false, "[1]]]", 0}, true, true, true, -1, 1, ""},
        {"more values than read",
         {200, false, "[0,5,6]", 0},
         true,
         true,
         true,
         -1,
         0,
         "WorldwideLeaveChannelAsync - (used 3/7) extra data ignored: 5,6]"},
        {"bare null", {200, false, "null", 0}, true, true, true, -1, -1, ""},
        {"out of range result", {200, false, "[9]", 0}, true, true, true, -1, 1, ""},
        {"after a delay", {200, false, "[0]", 4}, true, true, true, -1, 0, ""},
        {"not json",
         {200, false, page, 0},
         true,
         true,
         true,
         -8,
         -1,
         "WorldwideLeaveChannelAsync - response was not formatted correctly: <html><body>Service "
         "error</body></html>"},
        {"failure header",
         {200, true, "[0]", 0},
         true,
         true,
         true,
         -1,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: [0]"},
        {"refused status",
         {500, false, "oops", 0},
         true,
         true,
         true,
         -1,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: oops"},
        {"unavailable",
         {503, false, "busy", 0},
         true,
         true,
         true,
         -4,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: busy"},
        {"not authorised",
         {401, false, "who", 0},
         true,
         true,
         true,
         -5,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: who"},
        {"timed out",
         {Corvex::HttpResponse::kStatusTimedOut, false, "", 2},
         true,
         true,
         true,
         -3,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: "},
        {"not connected",
         {},
         false,
         false,
         false,
         -9,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: We are not connected"},
        {"not logged in",
         {},
         true,
         false,
         false,
         -10,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: We are not logged in"},
        {"no profile",
         {},
         true,
         true,
         false,
         -11,
         -1,
         "WorldwideLeaveChannelAsync - response was failure: No profile selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCallSender& sender = Sender();
        // All cases share the fixture's one manager and sender, so the answers, the three
        // connection flags and the record of sent calls must be set again before each job starts.
        sender.answers = {{kPath, c.answer}};
        sender.connected = c.connected;
        sender.loggedIn = c.loggedIn;
        sender.profileSelected = c.profile;
        sender.sent.clear();
        ChatEvents events;
        // The capture has to exist before the job starts, or lines logged early would be missed.
        db::CaptureSink capture;
        const int32_t id = StartLeave(Builder());
        // The sender runs after the jobs within a dispatch, so an answer is seen one dispatch
        // after it is stored. With a delay of 4, dispatch 1 sends the call and counts down to 3,
        // dispatch 4 reaches 0 and dispatch 5 stores the answer. After these five the listener
        // must still have heard nothing.
        Pump(1 + static_cast<int>(c.answer.delayFrames));
        if (c.answer.delayFrames > 0) {
            EXPECT_TRUE(events.heard_.empty()) << "answered before its delay";
        }
        // More dispatches than delivery needs, so that a second event for the same call would also
        // arrive and break the count below.
        Pump(3);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatLeaveChannelEvent);
        EXPECT_EQ(events.heard_[0].requestID, id);
        EXPECT_EQ(events.heard_[0].callResult, c.callResult);
        EXPECT_EQ(events.heard_[0].result, c.result);
        const std::vector<std::string> lines = JobLines(capture);
        if (*c.logged == '\0') {
            // The streamed part is evaluated only when the check fails, so `front()` is not called
            // on an empty vector.
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.logged);
        }
        // A refused call never reaches the service; the others are sent
        // with their parameters in order.
        if (c.callResult <= -9) {
            EXPECT_TRUE(sender.sent.empty());
        } else {
            ASSERT_EQ(sender.sent.size(), 1u);
            EXPECT_EQ(sender.sent[0].path, kPath);
            EXPECT_EQ(sender.ParamsOf(0), "chatroomID=12&password=hunter2!");
        }
        // Comparing as std::string compares the characters; two `const char*` would compare
        // addresses.
        if (std::string(c.what) == "out of range result") {
            bool logged = false;
            for (const std::string& line : LinesStarting(capture, "")) {
                logged = logged ||
                         line.find("Enum changed on the server ChatLeaveChannelEvent::Result") != std::string::npos;
            }
            EXPECT_TRUE(logged);
        }
    }
}

TEST_F(RequestJobTest, ImmediateFailureArrivesOnTheNextDispatchWithItsOwnRequestID)
{
    ChatEvents events;
    ChatLeaveChannelEvent::Info info;
    // Only the call's code is set. The service result keeps its default of -1, which the listener
    // must receive unchanged.
    info.resultCode = Corvex::kResultRefused;
    const int32_t id = Corvex::PostResultEvent<ChatLeaveChannelEvent>(
        manager->GetCallDriver(), "Corvex::WorldwideChatService::LeaveChannel", info);
    EXPECT_TRUE(events.heard_.empty()); // never from inside the operation
    Pump();
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].requestID, id);
    EXPECT_EQ(events.heard_[0].callResult, Corvex::kResultRefused);
    EXPECT_EQ(events.heard_[0].result, -1);
    EXPECT_TRUE(Sender().sent.empty());
}

TEST_F(RequestJobTest, CallsGoInCreationOrderAndAHeldJobStaysUnsent)
{
    // The first call is delayed by a frame and the second is not, so the second would be heard
    // first if the sender let it overtake. Their results differ as well, 0 and 1, which shows that
    // each job got the answer for its own path.
    Sender().answers = {{kPath, {200, false, "[0]", 1}}, {"/game/chat/other", {200, false, "[1]", 0}}};
    ChatEvents events;
    bool hold = true;
    HttpURLBuilder held = Builder();
    held.SetPath("/game/chat/held");
    // The held job is created before the other two, so this also shows that a job which has not
    // started its call does not block those behind it.
    const int32_t heldId = StartLeave(held, &hold);
    const int32_t first = StartLeave(Builder());
    HttpURLBuilder other = Builder();
    other.SetPath("/game/chat/other");
    const int32_t second = StartLeave(other);
    Pump(8);
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].requestID, first);
    EXPECT_EQ(events.heard_[1].requestID, second);
    EXPECT_EQ(events.heard_[1].result, 1);
    ASSERT_EQ(Sender().sent.size(), 2u);
    EXPECT_EQ(Sender().sent[0].path, kPath);
    EXPECT_EQ(Sender().sent[1].path, "/game/chat/other");

    hold = false;
    Pump(4);
    ASSERT_EQ(events.heard_.size(), 3u);
    EXPECT_EQ(events.heard_[2].requestID, heldId);
    EXPECT_EQ(events.heard_[2].result, -1); // the table has no such path: 404
    EXPECT_EQ(Sender().sent.back().name, kJobName);
}

// The mend: failure bodies and malformed replies reach the log bounded,
// without line breaks and without the call's secrets.
TEST_F(RequestJobTest, LoggedTextsAreBoundedAndCarryNoSecrets)
{
    std::string longBody;
    // Each pass adds ten characters, two of them line breaks, giving 1000 in all. The first 400
    // hold 40 passes, and 40 times eight letters gives the limit of 320 used below.
    for (int i = 0; i < 100; ++i) longBody += "line\nmore\n";
    struct Case {
        const char* what;
        Answer answer;
        std::vector<std::string> absent;
        std::string present;
        size_t maxLength;
    };
    // The split password shows that line breaks are removed before secrets are sought:
    // "hunter\n2!" must first become "hunter2!" to match the request's value. The other cases
    // cover an escaped value, and secrets the request does not hold that are recognised by names
    // such as session_id and matchPassword.
    const Case cases[] = {
        // The cut comes first: 400 characters, of which 80 are line breaks.
        {"long failure body", {500, false, longBody, 0}, {"\n"}, "linemorelinemore", 320},
        {"password split by a line break", {500, false, "x hunter\n2! y", 0}, {"hunter", "2!"}, "x *** y", 400},
        {"echoed form",
         {500, false, "bad form: chatroomID=12&password=hunter2%21&sessionID=s-77abc", 0},
         {"hunter2", "s-77abc"},
         "chatroomID=12&password=***&sessionID=***",
         400},
        {"reply echoing the password",
         {200, false, "<p>match \"hunter2!\" session_id: 9f8e7d</p>", 0},
         {"hunter2", "9f8e7d"},
         "match \"***\"",
         800},
        {"json names",
         {200, true, "{\"matchPassword\":\"pw-x1\",\"SessionId\":\"abc\"}", 0},
         {"pw-x1", "abc"},
         "",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sender().answers = {{kPath, c.answer}};
        db::CaptureSink capture;
        StartLeave(Builder());
        Pump(4);
        const std::vector<std::string> lines = JobLines(capture);
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        // The first ": " belongs to the job's own heading, so `shown` is the quoted body alone
        // even when the body has a colon of its own, as in "bad form: ".
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos);
        const std::string shown = line.substr(colon + 2);
        EXPECT_LE(shown.size(), c.maxLength);
        for (const std::string& secret : c.absent) EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
        if (!c.present.empty()) {
            EXPECT_NE(shown.find(c.present), std::string::npos) << shown;
        }
    }
}

// The record form reads into a plain record: the same outcomes, with
// nothing of the call copied in.
TEST_F(RequestJobTest, PlainRecordRepliesReadTheSameWay)
{
    struct Case {
        const char* what;
        bool replied;
        const char* text;
        bool read;
        int32_t result;     // of the record
        int32_t callResult; // of the call afterwards
    };
    const Case cases[] = {
        {"reply", true, "[0,[],[],[],[],[]]", true, 0, -1},
        {"bare null", true, "null", true, -1, -1},
        {"not json", true, "<html>", false, -1, Corvex::kResultBadReply},
        {"failed call", false, "busy", false, -1, Corvex::kResultUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No manager or sender is involved: the test plays the sender by marking the call pending
        // and storing the outcome itself. The last argument is the job ID checked at the end.
        Corvex::WorldwideAsyncJob job("WorldwideGetOfflineMessagesAsync", WorldwideCallContext::kGuardProfile, 5);
        WorldwideCallContext& call = job.GetCallContext();
        call.MarkPending();
        const Corvex::NarrowString text(c.text);
        if (c.replied) {
            call.SetResponse(text);
        } else {
            call.SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, text, 503);
        }
        Corvex::GetOfflineMessagesReply reply;
        // Storing "<html>" as a response does not fail the call; it is the attempt to read it that
        // turns the code into kResultBadReply. For a failed call the record is left at its
        // defaults.
        EXPECT_EQ(job.ReadRecordReply(reply, [](Corvex::JsonStream::ReadStream& stream,
                                                Corvex::GetOfflineMessagesReply& r) { return r.ReadJson(stream); }),
                  c.read);
        EXPECT_EQ(reply.result, c.result);
        EXPECT_EQ(call.GetResult().resultCode, c.callResult);
        EXPECT_EQ(call.GetResult().jobId, 5);
    }
}

TEST(RedactSecrets, RemovesRequestSecretsAndNamedValuesOnly)
{
    // "lobby" is a request value too, but its name does not mark it as secret, so it must survive.
    // The space in "p w" gives that value several spellings: plain, with %20 and with a plus sign.
    HttpURLBuilder request;
    request.SetPath("/game/advertisement/host");
    request.SetParam("sessionID", "sid-123");
    request.SetParamWString("password", u"p w");
    request.SetParam("description", "lobby");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"lobby sid-123 p w", "lobby *** ***"},
        {"password=p+w&x=1", "password=***&x=1"}, // a spelling the request does not hold, by its name
        {"p%20w", "***"},
        {"{\"newPassword\" : \"zz\"}", "{\"newPassword\" : \"***\"}"},
        {"passworded=1", "passworded=1"}, // a flag, not a secret
        {"no secrets here: 42", "no secrets here: 42"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The length is passed separately, so the empty text goes in as zero characters and must
        // come back as an empty string.
        const Corvex::NarrowString out =
            Corvex::RedactSecrets(c.text, static_cast<uint32_t>(std::strlen(c.text)), request);
        EXPECT_STREQ(out.c_str(), c.expected);
    }
}

} // namespace RequestJobCases
