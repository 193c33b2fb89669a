/*
 * Checks the account records' JSON form and their reset behaviour. Most tests parse a literal
 * through AccountRead, compare the fields, and write the record back through AccountJsonOf to
 * compare the text. Because the form is positional, the literals use distinct values or counts
 * where a swapped field should show up.
 */
#include "corvex/internal/core/AccountRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::AccountInfo;
using Corvex::AvatarCategory;
using Corvex::ClientSettingItem;
using Corvex::NarrowString;
using Corvex::RelationshipLists;
using Corvex::WideString;
using AccountJsonReader = Corvex::JsonStream::ReadStream;
using AccountJsonWriter = Corvex::JsonStream::WriteStream;

// EXPECT is used since ASSERT cannot return from a function with a result; after a failed write
// the text is still returned and compared.
template <typename Record>
std::string AccountJsonOf(const Record& record)
{
    AccountJsonWriter stream;
    EXPECT_TRUE(record.WriteJson(true, stream));
    return std::string(stream.GetData(), stream.GetSize());
}

// The scope check also runs when the read fails, so a reader that bails out halfway must still
// leave no array open.
template <typename Record>
bool AccountRead(const std::string& text, Record& record)
{
    AccountJsonReader stream(text.data(), uint32_t(text.size()), true);
    const bool ok = record.ReadJson(stream, true);
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
    return ok;
}

std::string AccountNarrow(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Reset is partial: the account ID, value32 and flag survive, while value64 returns to -1,
// ssoStatus to 0, and texts and lists become empty. Each field is first given a value other than
// its reset value, so a skipped field is noticed.
TEST(AccountRecords, ResetLeavesTheIdentityValues)
{
    AccountInfo account;
    EXPECT_EQ(account.accountID, -1);
    EXPECT_EQ(account.value64, -1);
    EXPECT_EQ(account.ssoStatus, 0);

    account.accountID = 5;
    account.value32 = 6;
    account.flag = 1;
    account.value64 = 7;
    account.ssoStatus = 2;
    account.accountName = WideString(u"a");
    account.password = WideString(u"secret");
    account.avatarCategories.PushBack(AvatarCategory());
    account.wideTexts.PushBack(WideString(u"w"));
    account.Reset();
    EXPECT_EQ(account.accountID, 5);
    EXPECT_EQ(account.value32, 6);
    EXPECT_EQ(account.flag, 1);
    EXPECT_EQ(account.value64, -1);
    EXPECT_EQ(account.ssoStatus, 0);
    EXPECT_EQ(account.accountName.Length(), 0u);
    EXPECT_EQ(account.password.Length(), 0u);
    EXPECT_TRUE(account.avatarCategories.IsEmpty());
    EXPECT_TRUE(account.wideTexts.IsEmpty());
}

TEST(AccountRecords, AccountJsonForm)
{
    // The memory-only fields are not in the form.
    const std::string json = "[12345678901234,\"N\\u00e4me\",3,1,9,2,\"eu\"]";
    AccountInfo account;
    // Set before the read to prove that parsing leaves a field outside the form untouched.
    account.password = WideString(u"kept");
    ASSERT_TRUE(AccountRead(json, account));
    // This ID does not fit in 32 bits, so a narrowing step in the reader would fail here.
    EXPECT_EQ(account.accountID, 12345678901234);
    EXPECT_TRUE(account.accountName == WideString(u"N\u00e4me"));
    EXPECT_EQ(account.value32, 3);
    EXPECT_EQ(account.flag, 1);
    EXPECT_EQ(account.value64, 9);
    EXPECT_EQ(account.ssoStatus, 2);
    EXPECT_EQ(AccountNarrow(account.narrowText), "eu");
    EXPECT_TRUE(account.password == WideString(u"kept"));
    EXPECT_EQ(AccountJsonOf(account), "[12345678901234,\"N\xC3\xA4me\",3,1,9,2,\"eu\"]");
}

TEST(AccountRecords, SsoStatusOutsideItsRangeFallsBackWithOneLine)
{
    struct Case {
        const char* text;
        int32_t status;
        size_t lines;
    };
    // 3 is still accepted, 4 is the first value refused and becomes 0 with one log line, and null
    // keeps what the record held, without a line.
    const Case cases[] = {
        {"[1,\"a\",0,0,0,3,\"\"]", 3, 0},
        {"[1,\"a\",0,0,0,4,\"\"]", 0, 1},
        {"[1,\"a\",0,0,0,null,\"\"]", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AccountInfo account;
        // The preset 2 differs from the fallback 0, so keeping the old value on null can be told
        // apart from falling back.
        account.ssoStatus = 2;
        // Made anew for each case, so that lines from an earlier case are not counted.
        db::CaptureSink capture;
        ASSERT_TRUE(AccountRead(c.text, account));
        EXPECT_EQ(account.ssoStatus, c.status);
        size_t lines = 0;
        for (const std::string& line : LinesStarting(capture, "")) {
            if (line.find("Enum changed on the server AccountInfo::SSOStatus") != std::string::npos) ++lines;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(AccountRecords, CategoriesSettingsAndRelationshipLists)
{
    AvatarCategory category;
    ASSERT_TRUE(AccountRead("[4,\"Icons\",5,\"t\"]", category));
    EXPECT_EQ(category.categoryID, 4);
    EXPECT_EQ(category.secondID, 5);
    EXPECT_EQ(AccountJsonOf(category), "[4,\"Icons\",5,\"t\"]");

    ClientSettingItem setting;
    ASSERT_TRUE(AccountRead("[\"key\",\"value\"]", setting));
    EXPECT_EQ(AccountNarrow(setting.key), "key");
    EXPECT_EQ(AccountNarrow(setting.value), "value");
    EXPECT_EQ(AccountJsonOf(setting), "[\"key\",\"value\"]");

    const std::string profile = "[1,2,\"P\",\"\",\"\",\"\",-1,0,-1]";
    // After the number come five lists holding 1, 0, 0, 2 and 0 profiles. The unequal counts show
    // that friends is read from the first list and requestsSent from the fourth.
    const std::string lists = "[7,[" + profile + "],[],[],[" + profile + "," + profile + "],[]]";
    RelationshipLists relationships;
    ASSERT_TRUE(AccountRead(lists, relationships));
    EXPECT_EQ(relationships.value32, 7);
    EXPECT_EQ(relationships.friends.Count(), 1u);
    EXPECT_EQ(relationships.requestsSent.Count(), 2u);
    EXPECT_TRUE(relationships.recentPlayers.IsEmpty());
    EXPECT_EQ(AccountJsonOf(relationships), lists);

    RelationshipLists broken;
    // A number stands where the second list belongs.
    EXPECT_FALSE(AccountRead("[7,[],5]", broken));
    // The profile stops after three of its nine fields, and the outer array is never closed.
    EXPECT_FALSE(AccountRead("[7,[[1,2,\"P\"]]", broken));
}

} // namespace
