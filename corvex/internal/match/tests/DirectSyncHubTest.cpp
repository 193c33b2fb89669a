#include "corvex/internal/match/DirectSyncHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Corvex::DirectSyncHub;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Bundles as text: "1:a 2:b|1:c 2:d".
std::string Text(const std::vector<DirectSyncHub::Bundle>& bundles)
{
    std::string text;
    for (const DirectSyncHub::Bundle& bundle : bundles) {
        if (!text.empty()) text += "|";
        for (size_t i = 0; i < bundle.size(); ++i) {
            if (i > 0) text += " ";
            text +=
                std::to_string(bundle[i].sender) + ":" + std::string(bundle[i].bytes.begin(), bundle[i].bytes.end());
        }
    }
    return text;
}

TEST(DirectSyncHubTest, ABundleWaitsForEveryPlayerAndTakesWhatEachHasWaiting)
{
    struct Step {
        uint8_t sender;
        const char* command; // null: the player leaves
        const char* bundles; // what the step completes
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one each", {{1, "a", ""}, {2, "b", ""}, {3, "c", "1:a 2:b 3:c"}}},
        {"a fast player's commands ride together",
         {{1, "a", ""},
          {1, "b", ""},
          {2, "c", ""},
          {3, "d", "1:a 1:b 2:c 3:d"},
          {3, "e", ""},
          {1, "f", ""},
          {2, "g", "1:f 2:g 3:e"}}},
        {"strangers are not heard", {{9, "x", ""}, {1, "a", ""}, {2, "b", ""}, {3, "c", "1:a 2:b 3:c"}}},
        {"a leaver's last words, then bundles without it",
         {{1, "a", ""},
          {3, "c", ""},
          {2, "b", "1:a 2:b 3:c"},
          {2, "b2", ""},
          {1, "a2", ""},
          {2, nullptr, "2:b2"},
          {3, "c2", "1:a2 3:c2"}}},
        {"a leaver that was the last awaited", {{1, "a", ""}, {2, "b", ""}, {3, nullptr, "1:a 2:b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectSyncHub hub;
        hub.Start({3, 1, 2, 1});
        EXPECT_EQ(hub.GetPlayers(), (std::vector<uint8_t>{1, 2, 3}));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.command != nullptr ? step.command : "leaves");
            std::vector<DirectSyncHub::Bundle> out;
            std::vector<std::vector<uint8_t>> reports;
            if (step.command != nullptr) {
                hub.AddCommand(step.sender, Bytes(step.command), out);
            } else {
                hub.RemovePlayer(step.sender, out, reports);
            }
            EXPECT_EQ(Text(out), step.bundles);
        }
    }
}

TEST(DirectSyncHubTest, NothingIsBundledBeforeTheStartOrFromEmptyOrOversizedCommands)
{
    DirectSyncHub hub;
    std::vector<DirectSyncHub::Bundle> out;
    hub.AddCommand(1, Bytes("a"), out);
    EXPECT_TRUE(out.empty());
    hub.Start({1});
    hub.AddCommand(1, {}, out);
    hub.AddCommand(1, std::vector<uint8_t>(DirectSyncHub::kMaxCommandBytes + 1, 7), out);
    EXPECT_TRUE(out.empty());
    hub.AddCommand(1, Bytes("a"), out);
    EXPECT_EQ(Text(out), "1:a");
}

TEST(DirectSyncHubTest, ChecksumsAreComparedOnceEveryPlayerReportedTheFrame)
{
    auto report = [](uint32_t checksum, uint32_t frame) {
        std::vector<uint8_t> bytes{0};
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(checksum >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(frame >> (8 * i)));
        return bytes;
    };
    DirectSyncHub hub;
    hub.Start({1, 2, 3});
    std::vector<std::vector<uint8_t>> reports;
    hub.AddChecksum(1, report(5, 12), reports);
    hub.AddChecksum(2, report(5, 12), reports);
    hub.AddChecksum(3, report(5, 12), reports);
    EXPECT_TRUE(reports.empty()); // agreed
    hub.AddChecksum(1, report(5, 13), reports);
    hub.AddChecksum(2, report(6, 13), reports);
    EXPECT_TRUE(reports.empty());                              // 3 still owes frame 13
    hub.AddChecksum(3, {0, 1, 2}, reports);                    // too short: dropped
    hub.AddChecksum(3, {1, 0, 0, 0, 0, 13, 0, 0, 0}, reports); // another kind: dropped
    EXPECT_TRUE(reports.empty());
    std::vector<DirectSyncHub::Bundle> out;
    hub.RemovePlayer(3, out, reports); // 3 gone: 1 and 2 have reported frame 13
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              (std::vector<uint8_t>{1, 13, 0, 0, 0, 2, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 2, 6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DirectSyncHubTest, BundlesReadBackAndHostileOnesAreRefused)
{
    const DirectSyncHub::Bundle bundle = {{1, false, Bytes("abc")}, {2, true, {}}, {7, false, Bytes("")}};
    const std::vector<uint8_t> bytes = DirectSyncHub::WriteBundle(bundle);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 3, 1, 0, 3, 0, 'a', 'b', 'c', 2, 1, 0, 0, 7, 0, 0, 0}));
    DirectSyncHub::Bundle read;
    ASSERT_TRUE(DirectSyncHub::ReadBundle(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read, bundle);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"other version", bytes},
        {"more entries than bytes", bytes},
        {"entry length beyond the end", {1, 1, 1, 0, 9, 0, 'a'}},
        {"bytes after the last entry", bytes},
        {"unknown flag", {1, 1, 1, 2, 0, 0}},
        {"empty entry with bytes", {1, 1, 1, 1, 1, 0, 'a'}},
        {"cut header", {1, 1, 1, 0}},
    };
    cases[1].bytes[0] = 2;
    cases[2].bytes[1] = 4;
    cases[4].bytes.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectSyncHub::Bundle out = bundle;
        EXPECT_FALSE(DirectSyncHub::ReadBundle(c.bytes.data(), c.bytes.size(), out));
        EXPECT_EQ(out, bundle);
    }
    EXPECT_FALSE(DirectSyncHub::ReadBundle(nullptr, 4, read));
}

} // namespace
