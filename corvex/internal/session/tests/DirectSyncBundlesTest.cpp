// The sync-command bundles a machine of a direct match makes itself: the
// n-th bundle holds every member's n-th message, complete only when each
// member's is there; a member that left takes part until what it sent is
// used up.
#include "corvex/internal/session/DirectSyncBundles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Corvex::DirectSyncBundles;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every complete bundle, one text each: "sender:bytes" entries joined by
// spaces.
std::vector<std::string> TakeAll(DirectSyncBundles& bundles, const std::vector<uint64_t>& members)
{
    std::vector<std::string> taken;
    std::vector<DirectSyncBundles::Entry> bundle;
    // Runs until TakeBundle returns false, so whatever became complete is drained and the text for
    // a step lists its bundles in the order they were released.
    while (bundles.TakeBundle(members, bundle)) {
        std::string text;
        for (const auto& [sender, bytes] : bundle) {
            if (!text.empty()) text += ' ';
            text += std::to_string(sender) + ":" + std::string(bytes.begin(), bytes.end());
        }
        taken.push_back(text);
    }
    return taken;
}

TEST(DirectSyncBundles, ABundleWaitsForEveryMemberAndKeepsEachSendersOrder)
{
    // One step adds at most one message and then drains, so a bundle released too early or too
    // late fails at the step where it happens.
    struct Step {
        int64_t session;
        uint64_t sender; // 0: only take
        const char* bytes;
        std::vector<uint64_t> members;
        std::vector<std::string> bundles; // taken after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Within a bundle the entries are expected in ascending sender order, whatever order they
    // arrived in: with three members c0 comes first, yet the text is "1:a0 2:b0 3:c0". In the
    // leaving case, b0 and b1 are pending when the members shrink to {1}; that step releases
    // nothing because member 1 has sent nothing. Then a0 pairs with b0, a1 with b1, and a2 goes
    // alone.
    const Case cases[] = {
        {"the own message waits for the other's",
         {{7, 1, "a0", {1, 2}, {}},
          {7, 1, "a1", {1, 2}, {}},
          {7, 2, "b0", {1, 2}, {"1:a0 2:b0"}},
          {7, 2, "b1", {1, 2}, {"1:a1 2:b1"}}}},
        {"a sender far ahead fills bundles as the other catches up",
         {{7, 2, "b0", {1, 2}, {}},
          {7, 2, "b1", {1, 2}, {}},
          {7, 2, "b2", {1, 2}, {}},
          {7, 1, "a0", {1, 2}, {"1:a0 2:b0"}},
          {7, 1, "a1", {1, 2}, {"1:a1 2:b1"}}}},
        {"a member that left is bundled until its messages are used",
         {{7, 2, "b0", {1, 2}, {}},
          {7, 2, "b1", {1, 2}, {}},
          {7, 0, "", {1}, {}},
          {7, 1, "a0", {1}, {"1:a0 2:b0"}},
          {7, 1, "a1", {1}, {"1:a1 2:b1"}},
          {7, 1, "a2", {1}, {"1:a2"}}}},
        {"a member that left with nothing pending is not waited for",
         {{7, 1, "a0", {1, 2}, {}}, {7, 0, "", {1}, {"1:a0"}}, {7, 1, "a1", {1}, {"1:a1"}}}},
        {"three members",
         {{7, 3, "c0", {1, 2, 3}, {}}, {7, 1, "a0", {1, 2, 3}, {}}, {7, 2, "b0", {1, 2, 3}, {"1:a0 2:b0 3:c0"}}}},
        {"another session forgets the first one's messages",
         {{7, 2, "b0", {1, 2}, {}}, {8, 1, "a0", {1, 2}, {}}, {8, 2, "n0", {1, 2}, {"1:a0 2:n0"}}}},
        {"no members, no bundle", {{7, 1, "a0", {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, because messages may still be pending when a case ends,
        // such as b2 in the far-ahead case.
        DirectSyncBundles bundles;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            // Sender 0 marks a step that adds nothing; its session and bytes are then unused, and
            // the drain shows what the change of members alone releases.
            if (step.sender != 0) bundles.Add(step.session, step.sender, Bytes(step.bytes));
            EXPECT_EQ(TakeAll(bundles, step.members), step.bundles);
        }
    }
}

} // namespace
