/*
 * Exercises the account service's metadata setters and avatar category edits against the held
 * login service. The metadata tests follow a request from the setter through its job and call
 * parameters to the event a listener hears after a pump. They answer calls by hand, so the order
 * of setter, pump, response and second pump matters. The category test reads the signed-in account
 * directly and needs no reply.
 */
#include "corvex/internal/core/WorldwideAccountJobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/BinaryText.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::NarrowString;

class AccountMetadataTest : public AccountTest::AccountServiceTest {};

// The count is passed along with the pointer, so a count of 0 gives an empty string.
NarrowString Bytes(uint32_t count, char fill)
{
    const std::string text(count, fill);
    return NarrowString(text.c_str(), count);
}

TEST_F(AccountMetadataTest, SizesAtTheBoundGoOutAndPastItArePostedRefusals)
{
    SignIn();
    struct Case {
        const char* what;
        bool account; // account metadata, else profile metadata
        uint32_t length;
        const char* job; // null: refused
        int32_t result;  // the refusal's result
    };
    // Each limit is tried on both sides: 1024 account bytes become a job and 1025 a refusal with
    // result 2, while for a profile 255 passes and 256 is refused with result 3.
    const Case cases[] = {
        {"account 1024", true, 1024, "SetAccountMetadataAsync", 0},
        {"account 1025", true, 1025, nullptr, 2},
        {"account empty", true, 0, "SetAccountMetadataAsync", 0},
        {"profile 255", false, 255, "SetProfileMetadataAsync", 0},
        {"profile 256", false, 256, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountTest::AccountEvents events;
        const NarrowString data = Bytes(c.length, 'm');
        const int32_t request = c.account ? Account().SetAccountMetadata(data) : Account().SetProfileMetadata(data);
        ASSERT_GE(request, 0);
        // A refusal must not reach listeners inside the setter; it waits in a job until the pump
        // below.
        EXPECT_TRUE(events.heard_.empty());
        NetworkArray<Corvex::AsyncJob*> jobs;
        // Looked up before any pump, while a refusal's event is still held by its "PostEventAsync"
        // job.
        manager->GetCallDriver().GetJobs(jobs, c.job != nullptr ? c.job : "PostEventAsync", false);
        ASSERT_EQ(jobs.Count(), 1u);
        EXPECT_EQ(jobs[0]->GetJobID(), request);
        if (c.job != nullptr) {
            Corvex::WorldwideCallContext& call = dynamic_cast<Corvex::WorldwideAsyncJob&>(*jobs[0]).GetCallContext();
            EXPECT_EQ(call.GetGuardLevel(), c.account ? 2 : 3);
            const NarrowString* sent = call.GetRequest().FindParam("metaData");
            ASSERT_NE(sent, nullptr);
            // Empty metadata still has to be sent as a present but empty parameter, which is why
            // the null check comes first.
            if (c.length == 0) {
                EXPECT_TRUE(sent->IsEmpty());
            }
            if (!c.account) { // the text as it is
                EXPECT_EQ(*sent, data);
            }
            // Removes the unanswered job so that the next case finds exactly one of that name;
            // "account empty" would otherwise also count the job of "account 1024".
            manager->GetCallDriver().DeleteJob(request);
            continue;
        }
        Pump();
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, c.account ? 7 : 8);
        EXPECT_EQ(events.heard_[0].jobId, request);
        EXPECT_EQ(events.heard_[0].result, c.result);
    }
}

TEST_F(AccountMetadataTest, AccountBytesGoCompressedAndEncodedAndComeBackWhole)
{
    SignIn();
    const NarrowString data = Bytes(1000, 'z'); // compresses well
    const int32_t request = Account().SetAccountMetadata(data);
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/account/setAccountMetadata");
    const NarrowString* sent = call->GetRequest().FindParam("metaData");
    ASSERT_NE(sent, nullptr);
    // Base64 alone would turn 1000 bytes into 1336 characters, so a length under 100 shows that
    // the data was compressed first.
    EXPECT_LT(sent->Length(), 100u);
    // Base64 of a zlib stream at level 9 starts 0x78 0xda: "eN".
    EXPECT_EQ(std::string(sent->c_str(), 2), "eN");
    std::vector<uint8_t> out(2048), work(2048);
    uint32_t count = 0;
    ASSERT_TRUE(Corvex::ConvertStringToBinary(sent->c_str(), out.data(), 2048, work.data(), 2048, count));
    // Building the string from the decoded count makes this check the length as well as the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), count), std::string(1000, 'z'));

    AccountTest::AccountEvents events;
    call->SetResponse("[0]");
    Pump();
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].jobId, request);
    EXPECT_EQ(events.heard_[0].result, 0);
}

TEST_F(AccountMetadataTest, AProfileReplyRefreshesBothCachesBeforeTheListenersHearIt)
{
    SignIn();
    Account().SetProfileMetadata("about me");
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/account/setAvatarMetadata");

    // Version 5 is above the version 1 that SignIn gives Hale, so the reply carries a newer
    // profile than the signed-in one.
    Corvex::ProfileInfo returned = Profile(7, u"Hale", 5);
    returned.narrowText = "about me";
    Corvex::JsonStream::WriteStream stream;
    bool outer = true;
    stream.BeginArray(outer);
    // The reply has the form [0, profile]: the result first, then the profile in full JSON.
    stream.WriteInt32(0);
    returned.WriteJson(true, stream);
    stream.EndArray(outer);
    call->SetResponse(NarrowString(stream.GetData(), stream.GetSize()));

    AccountTest::AccountEvents events;
    std::vector<std::string> seenByListener;
    // Runs inside event delivery, so it captures the caches as a listener finds them. Reading them
    // after the pump would not show whether they were refreshed before or after the event. The
    // name lookup uses "hale" for the alias "Hale", so it also relies on case being ignored.
    events.onHeard = [&](const Corvex::Event&) {
        Corvex::ProfileInfo byId, byName;
        Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), 7, byId);
        Corvex::PeekProfileByName(byName, Account().GetProfileInfoByNameCache(), u"hale");
        seenByListener = {std::string(byId.narrowText.c_str()), std::string(byName.narrowText.c_str())};
    };
    Pump();
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].alias, u"Hale");
    EXPECT_EQ(seenByListener, (std::vector<std::string>{"about me", "about me"}));
}

TEST_F(AccountMetadataTest, AvatarCategoriesChangeOnlyAProfileOfTheAccount)
{
    struct Case {
        const char* what;
        bool signedIn;
        bool add;
        int32_t category;
        int64_t profile;
        std::vector<int32_t> expected; // Hale's list after the call (starts {3})
    };
    const Case cases[] = {
        {"add a new one", true, true, 4, 7, {3, 4}},
        {"add a listed one", true, true, 3, 7, {3}},
        {"remove a listed one", true, false, 3, 7, {}},
        {"remove an unlisted one", true, false, 9, 7, {3}},
        {"a profile not in the account", true, true, 4, 99, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager for each case keeps category changes from carrying over; the fixture has
        // already set one up, so it is torn down first.
        TearDown();
        SetUp();
        SignIn();
        Account().AddAvatarCategory(3, 7);
        if (c.add) {
            Account().AddAvatarCategory(c.category, c.profile);
        } else {
            Account().RemoveAvatarCategory(c.category, c.profile);
        }
        // SignIn lists Hale (7) first, so index 0 is Hale even in the case that names profile 99,
        // where the list must stay {3}.
        const NetworkArray<int32_t>& ids = Account().GetAccount().profiles[0].avatarCategoryIDs;
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), c.expected);
    }
    // Restarts without SignIn, leaving an account with no profiles; the fixture's own TearDown
    // destroys this last manager.
    TearDown();
    SetUp();
    Account().AddAvatarCategory(3, 7); // signed out: nothing to change, nothing breaks
    EXPECT_EQ(Account().GetAccount().profiles.Count(), 0u);
}

} // namespace
