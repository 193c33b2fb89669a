#include "corvex/internal/core/ChatText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/WorldwideChatService.h"

namespace {

using Corvex::WideString;

std::u16string ChatUnits(const WideString& text)
{
    return std::u16string(text.Data(), text.Length());
}

WideString ChatWide(const std::u16string& text)
{
    return WideString(text.data(), static_cast<uint32_t>(text.size()));
}

NetworkArray<WideString> ChatWords(std::initializer_list<std::u16string> list)
{
    NetworkArray<WideString> words;
    for (const std::u16string& word : list) words.PushBack(ChatWide(word));
    return words;
}

class ChatFilterTest : public ::testing::Test {
protected:
    std::u16string Filter(const std::u16string& input) const
    {
        WideString out(u"left over");
        chat_.FilterText(ChatWide(input), out);
        return ChatUnits(out);
    }

    Corvex::AsyncJobDriver driver_;
    Corvex::WorldwideChatService chat_{driver_};
};

TEST_F(ChatFilterTest, ListedWordsAreMaskedOnlyWhereTheyStandAlone)
{
    chat_.SetFilterWords(ChatWords({u"darn"}));
    struct Case {
        std::u16string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"darn", u"****"},
        {u"Darn!", u"****!"},
        {u"DARN it", u"**** it"},
        {u" darn ", u" **** "},
        {u"darned", u"darned"},
        {u"undarn", u"undarn"},
        {u"d-a-r-n", u"d-a-r-n"},
        {u"darn2", u"darn2"}, // digits belong to the word
        {u"darn,darn darn", u"****,**** ****"},
        {u"", u""},
        {u" ,.!? ", u" ,.!? "},
        // Beyond the basic plane: each half of a pair separates, and the
        // pair comes through whole.
        {u"darn\U0001F600darn", u"****\U0001F600****"},
        {u"\U0001F600darn", u"\U0001F600****"},
        {u"da\U00010400rn", u"da\U00010400rn"},
        // Letters beyond ASCII are word characters: no break inside.
        {u"d\u00e9darn", u"d\u00e9darn"},
        {u"darn\u00e9", u"darn\u00e9"},
        // A lone surrogate separates and stays.
        {u"\xD800"
         u"darn\xDC00",
         u"\xD800"
         u"****\xDC00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        EXPECT_EQ(Filter(c.input), c.expected);
    }
}

TEST_F(ChatFilterTest, CaseIsIgnoredBeyondASCIIAndEveryListedWordIsTried)
{
    // Cyrillic, Greek (final sigma), Latin-1 and Latin Extended-A words;
    // a word with a separator, an empty word, a duplicate and a word of
    // asterisks change nothing of their own.
    chat_.SetFilterWords(ChatWords({u"", u"dar-n", u"\u0441\u043b\u043e\u0432\u043e", u"\u03bb\u03bf\u03b3\u03bf\u03c3",
                                    u"\u00e9t\u00e9", u"\u0142\u00f3d\u017a", u"****", u"heck", u"heck"}));
    struct Case {
        std::u16string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"\u0421\u041b\u041e\u0412\u041e!", u"*****!"},
        {u"\u039b\u039f\u0393\u039f\u03a3 \u03bb\u03bf\u03b3\u03bf\u03c2", u"***** *****"},
        {u"\u00c9T\u00c9", u"***"},
        {u"\u0141\u00d3D\u0179", u"****"},
        {u"HeCk", u"****"},
        {u"dar-n", u"dar-n"},
        {u"** heck **", u"** **** **"},
        {u"plain words", u"plain words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        EXPECT_EQ(Filter(c.input), c.expected);
    }
}

TEST_F(ChatFilterTest, TheSwitchOnlyDecidesTheServicesOwnPathsNotADirectCall)
{
    EXPECT_FALSE(chat_.IsFilterEnabled());
    EXPECT_TRUE(chat_.GetFilterWords().IsEmpty());
    EXPECT_EQ(Filter(u"darn it"), u"darn it"); // no words: unchanged

    chat_.SetFilterWords(ChatWords({u"darn"}));
    EXPECT_FALSE(chat_.IsFilterEnabled());
    EXPECT_EQ(Filter(u"darn it"), u"**** it"); // masks while off
    chat_.SetFilterEnabled(true);
    EXPECT_TRUE(chat_.IsFilterEnabled());
    chat_.SetFilterEnabled(false);
    EXPECT_FALSE(chat_.IsFilterEnabled());

    // A new list replaces the old one, in the order given; the service's
    // own list handed back keeps it.
    EXPECT_TRUE(chat_.SetFilterWords(ChatWords({u"it", u"", u"it"})));
    EXPECT_TRUE(chat_.SetFilterWords(chat_.GetFilterWords()));
    ASSERT_EQ(chat_.GetFilterWords().Count(), 3u);
    EXPECT_EQ(ChatUnits(chat_.GetFilterWords()[1]), u"");
    EXPECT_EQ(Filter(u"darn it"), u"darn **");

    // Masking into its own input.
    WideString text(u"it is it");
    chat_.FilterText(text, text);
    EXPECT_EQ(ChatUnits(text), u"** is **");

    // Through the chat interface the game holds.
    Corvex::ChatInterface& chat = chat_;
    chat.SetFilterEnabled(true);
    EXPECT_TRUE(chat_.IsFilterEnabled());
    WideString out;
    chat.FilterText(WideString(u"it"), out);
    EXPECT_EQ(ChatUnits(out), u"**");
}

TEST(ChatFilterWords, TheDataFileGivesOneWordALine)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {"lines", "darn\nheck\n", {u"darn", u"heck"}},
        {"no final line break, CR LF", "darn\r\nheck", {u"darn", u"heck"}},
        {"byte order mark, spaces, blanks and comments",
         "\xEF\xBB\xBF  darn \n\n   \n# heck\nheck\t\n",
         {u"darn", u"heck"}},
        {"UTF-8 beyond ASCII", "\xC3\xA9t\xC3\xA9\n\xD1\x81\xD0\xBB\n", {u"\u00e9t\u00e9", u"\u0441\u043b"}},
        {"malformed UTF-8", "da\xFFrn\n", {u"da\uFFFDrn"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkArray<WideString> words = ChatWords({u"stale"});
        Corvex::ParseChatFilterWords(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), words);
        std::vector<std::u16string> got;
        for (const WideString& word : words) got.push_back(ChatUnits(word));
        EXPECT_EQ(got, c.words);
    }
}

TEST(ChatFilterWords, TheSampleListLoadsAndAMissingFileIsAFailure)
{
    NetworkArray<WideString> words = ChatWords({u"stale"});
    EXPECT_FALSE(Corvex::LoadChatFilterWords("/nonexistent/chat_filter_words.txt", words));
    EXPECT_TRUE(words.IsEmpty());
    EXPECT_FALSE(Corvex::LoadChatFilterWords(nullptr, words));

    const std::string sample = std::string(GRAVETIDE_DATA_DIR) + "/Zubr/Data/chat_filter_words.txt";
    ASSERT_TRUE(Corvex::LoadChatFilterWords(sample.c_str(), words));
    ASSERT_FALSE(words.IsEmpty());
    for (uint32_t w = 0; w < words.Count(); ++w) {
        SCOPED_TRACE(w);
        const WideString& word = words[w];
        // Every sample word can match: it is made of word characters only.
        EXPECT_FALSE(word.IsEmpty());
        for (uint32_t i = 0; i < word.Length(); ++i) {
            EXPECT_TRUE(Corvex::IsChatWordUnit(word[i]));
        }
    }

    const std::filesystem::path big =
        std::filesystem::temp_directory_path() / ("chat_filter_words_big_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream file(big, std::ios::binary);
        file << std::string(Corvex::kMaxChatFilterFileBytes + 1, 'a');
    }
    EXPECT_FALSE(Corvex::LoadChatFilterWords(big.string().c_str(), words));
    EXPECT_TRUE(words.IsEmpty());
    std::filesystem::remove(big);
}

TEST(SanitizeIncomingText, ControlsAndBrokenPairsAreReplacedAndTheTextIsBounded)
{
    struct Case {
        const char* what;
        std::u16string input;
        uint32_t maxUnits;
        std::u16string expected;
    };
    const Case cases[] = {
        {"plain text", u"hello, world", 512, u"hello, world"},
        {"C0 controls, DEL and C1", u"a\nb\r\tc\x1B[2Jd\x7F\x85\x9F", 512,
         u"a\uFFFDb\uFFFD\uFFFDc\uFFFD[2Jd\uFFFD\uFFFD\uFFFD"},
        {"a zero unit", std::u16string(u"a\0b", 3), 512, u"a\uFFFDb"},
        {"a lone high surrogate",
         u"a\xD83D"
         u"b",
         512, u"a\uFFFDb"},
        {"a lone high surrogate at the end", u"ab\xD83D", 512, u"ab\uFFFD"},
        {"a lone low surrogate",
         u"a\xDE00"
         u"b",
         512, u"a\uFFFDb"},
        {"reversed halves", u"\xDE00\xD83D", 512, u"\uFFFD\uFFFD"},
        {"a pair is kept", u"a\U0001F600b", 512, u"a\U0001F600b"},
        {"cut to the bound", u"abcdef", 4, u"abcd"},
        {"a cut never splits a pair", u"abc\U0001F600", 4, u"abc"},
        {"a pair that fits the bound", u"ab\U0001F600", 4, u"ab\U0001F600"},
        {"a lone high surrogate at the bound",
         u"abc\xD83D"
         u"d",
         4, u"abc\uFFFD"},
        {"empty", u"", 512, u""},
        {"non-characters and other planes' letters stay", u"\uFFFF\u00e9\u4e2d", 512, u"\uFFFF\u00e9\u4e2d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChatUnits(Corvex::SanitizeIncomingText(ChatWide(c.input), c.maxUnits)), c.expected);
    }
    // The default bound.
    const std::u16string longText(Corvex::kMaxIncomingTextUnits + 10, u'x');
    EXPECT_EQ(Corvex::SanitizeIncomingText(ChatWide(longText)).Length(), Corvex::kMaxIncomingTextUnits);
}

} // namespace
