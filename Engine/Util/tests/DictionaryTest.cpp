/*
 * Checks that a Dictionary gives equal strings equal keys and turns keys back into strings, in
 * both its exact and its case-blind mode. GetKey adds unknown strings while FindKey only looks.
 * The last test goes through KeyFromName and NameFromKey, whose dictionary is shared.
 */
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Dictionary, KeysStartAfterTheReservedValuesAndRoundTrip)
{
    // INVALID is 0 and a default-made key is 1; neither names a string, so the first string added
    // gets 2.
    EXPECT_EQ(Dictionary::Key::INVALID.value, 0u);
    EXPECT_EQ(Dictionary::Key().value, 1u);

    Dictionary dict(false);
    const Dictionary::Key bone = dict.GetKey("Bone01");
    const Dictionary::Key empty = dict.GetKey("");
    EXPECT_EQ(bone.value, 2u);
    EXPECT_EQ(empty.value, 3u);
    EXPECT_EQ(dict.GetKey("Bone01"), bone);
    EXPECT_NE(dict.GetKey("bone01"), bone); // exact
    EXPECT_STREQ(dict.GetString(bone), "Bone01");
    EXPECT_STREQ(dict.GetString(empty), "");

    EXPECT_EQ(dict.GetKey(nullptr), Dictionary::Key::INVALID);
    EXPECT_EQ(dict.GetString(Dictionary::Key::INVALID), nullptr);
    EXPECT_EQ(dict.GetString(Dictionary::Key()), nullptr);
    // A number that was never handed out gives null instead of reading past the stored strings.
    EXPECT_EQ(dict.GetString(Dictionary::Key(999)), nullptr);
}

TEST(Dictionary, FindKeyNeverAdds)
{
    Dictionary dict(false);
    EXPECT_EQ(dict.FindKey("speed"), Dictionary::Key::INVALID);
    EXPECT_EQ(dict.GetCount(), 0u);
    const Dictionary::Key speed = dict.GetKey("speed");
    EXPECT_EQ(dict.FindKey("speed"), speed);
    EXPECT_EQ(dict.FindKey(nullptr), Dictionary::Key::INVALID);
    EXPECT_EQ(dict.GetCount(), 1u);
}

TEST(Dictionary, IgnoreCaseSharesKeysAndKeepsFirstSpelling)
{
    Dictionary dict(true);
    const Dictionary::Key key = dict.GetKey("FX>Smoke");
    EXPECT_EQ(dict.GetKey("fx>SMOKE"), key);
    EXPECT_EQ(dict.FindKey("FX>SMOKE"), key);
    EXPECT_STREQ(dict.GetString(key), "FX>Smoke");
}

TEST(Dictionary, SharedNameDictionary)
{
    const std::string name = "shared_test_marker";
    const Dictionary::Key key = KeyFromName(name.c_str());
    // Other code may have added names to the shared dictionary already, so only the lower bound is
    // certain.
    EXPECT_GE(key.value, 2u);
    // The literal lies at another address than name's buffer, so equal keys mean that the text was
    // compared.
    EXPECT_EQ(KeyFromName("shared_test_marker"), key);
    EXPECT_STREQ(NameFromKey(key), "shared_test_marker");
    EXPECT_EQ(KeyFromName(nullptr), Dictionary::Key::INVALID);
    EXPECT_EQ(NameFromKey(Dictionary::Key::INVALID), nullptr);
}

} // namespace
