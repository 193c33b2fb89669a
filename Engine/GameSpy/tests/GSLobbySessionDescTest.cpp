/*
 * Checks that a session description's keyed values survive being written to text and read back,
 * that its limits hold whether a value is set or read, and that a patch check gives its callback
 * at most one answer. The patcher is reached through static calls and keeps its registered service
 * between them, so that test begins with none registered and must take its own out before it ends.
 */
#include "Engine/GameSpy/GSLobbySessionDesc.h"
#include "Engine/GameSpy/GSPatcher.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(GSLobbySessionDescTest, KeyedValuesRoundTripThroughText)
{
    GSLobbySessionDesc written;
    ASSERT_TRUE(written.SetValue(u"oid0", 7));
    // The lowest int32_t. It is written as a difference because 2147483648 does not fit in an int,
    // so its negation would have a wider type than the int the other calls pass.
    ASSERT_TRUE(written.SetValue(u"oc0", -2147483647 - 1));
    // The text holds ';' and '=', which the keyed text itself uses as separators, and a character
    // outside ASCII. All three must come back as part of the value.
    ASSERT_TRUE(written.SetValue(u"wn0", std::u16string(u"Annihilate \u00e9;=")));
    ASSERT_TRUE(written.SetValue(u"empty", std::u16string()));

    GSLobbySessionDesc read;
    ASSERT_TRUE(read.ReadKeyedValues(written.WriteKeyedValues()));
    int32_t number = 0;
    std::u16string text;
    EXPECT_TRUE(read.GetValue(u"oid0", number));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(read.GetValue(u"oc0", number));
    EXPECT_EQ(number, -2147483647 - 1);
    EXPECT_TRUE(read.GetValue(u"wn0", text));
    EXPECT_EQ(text, u"Annihilate \u00e9;=");
    EXPECT_TRUE(read.GetValue(u"empty", text));
    EXPECT_TRUE(text.empty());
    // A key holds one kind: asked as the other it is absent.
    EXPECT_FALSE(read.GetValue(u"oid0", text));
    EXPECT_FALSE(read.GetValue(u"wn0", number));
    // The failed lookups above must not have added keys.
    EXPECT_EQ(read.GetKeyCount(), 4u);
}

TEST(GSLobbySessionDescTest, BoundsHoldOnSetAndRead)
{
    GSLobbySessionDesc desc;
    EXPECT_FALSE(desc.SetValue(u"", 1));
    EXPECT_FALSE(desc.SetValue(std::u16string(GSLobbySessionDesc::kMaxKeyLength + 1, u'k'), 1));
    EXPECT_FALSE(desc.SetValue(u"t", std::u16string(GSLobbySessionDesc::kMaxTextLength + 1, u'x')));
    for (size_t i = 0; i < GSLobbySessionDesc::kMaxKeys; ++i) {
        // The index is spelled as two base-60 digits counted from '!', so no key repeats and none
        // holds a space: 0 gives "k!!", 61 gives "k" and two double quotes.
        ASSERT_TRUE(desc.SetValue(u"k" + std::u16string(1, static_cast<char16_t>(u'!' + i % 60)) +
                                      std::u16string(1, static_cast<char16_t>(u'!' + i / 60)),
                                  1));
    }
    EXPECT_FALSE(desc.SetValue(u"one-more", 1));
    EXPECT_TRUE(desc.SetValue(u"k!!", 2)); // an existing key may change

    // Each malformed text is refused whole: the values read before stay.
    GSLobbySessionDesc target;
    // Kind letter 'i' for a number, then the key "a", '=', the value and the closing ';'. The
    // entries below each break one part of this form.
    ASSERT_TRUE(target.ReadKeyedValues("ia=1;"));
    const char* refused[] = {
        "ia=1",                 // no terminator
        "ia=;",                 // no number
        "ia=1x;",               // trailing characters
        "ia=99999999999;",      // out of range
        "ta=00e;",              // not whole units
        "ta=zzzz;",             // not hex
        "xa=1;",                // unknown kind
        "i=1;",                 // no key
        "ia=1;ia=2;",           // a key twice
        "i a=1;",               // a key with a space
        "iaaaaaaaaaaaaaaaaa=1;" // a key too long
    };
    for (const char* text : refused) {
        EXPECT_FALSE(target.ReadKeyedValues(text)) << text;
        int32_t value = 0;
        EXPECT_TRUE(target.GetValue(u"a", value)) << text;
    }
    EXPECT_FALSE(target.ReadKeyedValues(std::string(GSLobbySessionDesc::kMaxKeyedTextBytes + 1, 'i')));
    std::string tooMany;
    // The <= makes one entry more than kMaxKeys, each with its own key, so the count is what goes
    // past the limit and not a repeated key.
    for (size_t i = 0; i <= GSLobbySessionDesc::kMaxKeys; ++i) tooMany += "ik" + std::to_string(i) + "=1;";
    EXPECT_FALSE(target.ReadKeyedValues(tooMany));
}

// Stands at both ends of a check: as the service it records what it was asked to start, as the
// callback it counts and keeps the answers. Setting `accept` to false makes it decline to start.
class RecordingPatchService final : public GSPatcher::Service, public GSPatcher::CheckCallback {
public:
    bool StartCheck(int32_t productId, const std::u16string& version, int32_t distributionId) override
    {
        startedProduct = productId;
        startedVersion = version;
        startedDistribution = distributionId;
        return accept;
    }
    void OnPatchCheckResult(bool available, bool, const std::u16string& version, int32_t,
                            const std::u16string& location) override
    {
        ++answers;
        answerAvailable = available;
        answerVersion = version;
        answerLocation = location;
    }
    bool accept = true;
    int32_t startedProduct = 0;
    std::u16string startedVersion;
    int32_t startedDistribution = 0;
    int answers = 0;
    bool answerAvailable = false;
    std::u16string answerVersion;
    std::u16string answerLocation;
};

TEST(GSPatcherTest, CheckAnswersOnceAndNotAfterCancel)
{
    RecordingPatchService service;
    EXPECT_FALSE(GSPatcher::CheckForPatch(1, u"1.0", 0, false, &service)); // no service yet
    GSPatcher::RegisterService(&service);
    ASSERT_TRUE(GSPatcher::CheckForPatch(11, u"1.2", 5, false, &service));
    EXPECT_EQ(service.startedProduct, 11);
    EXPECT_EQ(service.startedDistribution, 5);
    GSPatcher::Answer(true, u"1.3", u"patch:x");
    // The first answer ended the check, so this one reaches nobody and "1.3" stays the recorded
    // version.
    GSPatcher::Answer(true, u"1.4", u"patch:y"); // no check under way any more
    EXPECT_EQ(service.answers, 1);
    EXPECT_EQ(service.answerVersion, u"1.3");

    // An answered check leaves the patcher free to start another with the same callback.
    ASSERT_TRUE(GSPatcher::CheckForPatch(11, u"1.2", 5, false, &service));
    GSPatcher::CancelPatchCheck();
    GSPatcher::Answer(true, u"1.5", u"");
    EXPECT_EQ(service.answers, 1);

    service.accept = false;
    // When the service declines, the caller gets false and no check may stay pending.
    EXPECT_FALSE(GSPatcher::CheckForPatch(11, u"1.2", 5, false, &service));
    EXPECT_FALSE(GSPatcher::IsCheckPending());
    // The service is a local of this test; left registered, the patcher would keep a pointer to a
    // destroyed object.
    GSPatcher::RegisterService(nullptr);
}

} // namespace
