/*
 * Exercises the hub that merges players' sync commands into bundles, and the outbox in which a
 * sender keeps its commands until a bundle brings them back. After Start, the hub is fed by
 * AddCommand, AddChecksum and RemovePlayer, and what a call completes is added to vectors owned by
 * the caller, which the tests then inspect. The resend test joins both classes: delivered bundles
 * trim the outboxes, and what is left in them feeds a second hub. The last test pins the byte form
 * of a bundle and the refusal of malformed bytes.
 */
#include "corvex/internal/match/DirectSyncHub.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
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
            // An entry without bytes prints as its number and a colon, such as "1:", whether or
            // not its flag is set.
            text +=
                std::to_string(bundle[i].sender) + ":" + std::string(bundle[i].bytes.begin(), bundle[i].bytes.end());
        }
    }
    return text;
}

TEST(DirectSyncHubTest, ABundleWaitsForEveryPlayerAndTakesOneCommandOfEach)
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
    // In the leaver case 2 goes with b2 waiting, so a closing bundle carries b2 with empty entries
    // for 1 and 3. The a2 already queued from 1 is not used up by it: it stays and pairs with c2
    // in the next bundle.
    const std::vector<Case> cases = {
        {"one each", {{1, "a", ""}, {2, "b", ""}, {3, "c", "1:a 2:b 3:c"}}},
        {"a fast player's commands wait for the others' next ones",
         {{1, "a", ""},
          {1, "b", ""},
          {2, "c", ""},
          {3, "d", "1:a 2:c 3:d"},
          {3, "e", ""},
          {1, "f", ""},
          {2, "g", "1:b 2:g 3:e"},
          {2, "h", ""},
          {3, "i", "1:f 2:h 3:i"}}},
        {"strangers are not heard", {{9, "x", ""}, {1, "a", ""}, {2, "b", ""}, {3, "c", "1:a 2:b 3:c"}}},
        {"a leaver's last words, then bundles without it",
         {{1, "a", ""},
          {3, "c", ""},
          {2, "b", "1:a 2:b 3:c"},
          {2, "b2", ""},
          {1, "a2", ""},
          {2, nullptr, "2:b2 1: 3:"},
          {3, "c2", "1:a2 3:c2"}}},
        {"a leaver that was the last awaited", {{1, "a", ""}, {2, "b", ""}, {3, nullptr, "1:a 2:b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectSyncHub hub;
        // The numbers come unsorted and with 1 twice; the hub keeps them sorted and once each.
        // Full bundles follow that order too, even where 3 spoke before 2.
        hub.Start({3, 1, 2, 1});
        EXPECT_EQ(hub.GetPlayers(), (std::vector<uint8_t>{1, 2, 3}));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.command != nullptr ? step.command : "leaves");
            // Fresh for each step, so the text compared below shows only what this step completed,
            // not what earlier ones did.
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

// Machines 1 (host), 2 and 3 keep what they send in outboxes; the host
// leaves with some commands taken by its hub (waiting there) and others not
// yet arrived; 2 becomes host and every machine left resends its outbox.
// Every command of 2 and 3 is then bundled once, in the order sent.
TEST(DirectSyncHubTest, OutboxesResentToANewHostGiveNeitherDuplicatesNorGaps)
{
    struct Case {
        const char* name;
        int sent2, sent3;       // commands sent after the first full bundle
        int reached2, reached3; // of those, what the old host's hub took
    };
    const std::vector<Case> cases = {
        {"nothing in flight", 0, 0, 0, 0},
        {"all waiting at the old hub", 2, 3, 2, 3},
        {"none arrived", 2, 1, 0, 0},
        {"some arrived, some not", 3, 4, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint8_t, Corvex::DirectSyncOutbox> outboxes;
        std::map<uint8_t, std::vector<std::string>> sent;
        std::vector<DirectSyncHub::Bundle> delivered;
        // Plays the arrival of bundles on every machine still in the map: each outbox sees each
        // bundle under its own number. The vector is cleared because the hub adds to it, and a
        // bundle left there would be delivered again with the next batch.
        auto deliver = [&](std::vector<DirectSyncHub::Bundle>& bundles) {
            for (const DirectSyncHub::Bundle& bundle : bundles) {
                for (auto& [self, outbox] : outboxes) outbox.Delivered(bundle, self);
                delivered.push_back(bundle);
            }
            bundles.clear();
        };
        auto send = [&](uint8_t sender) {
            // The text is unique per command, so a lost, doubled or swapped one shows in the final
            // comparison: sender 2 gives b0, then b1, as the count is taken before the push.
            const std::string text = std::string(1, char('a' + sender - 1)) + std::to_string(sent[sender].size());
            sent[sender].push_back(text);
            EXPECT_TRUE(outboxes[sender].Add(Bytes(text)));
            return Bytes(text);
        };
        DirectSyncHub old;
        old.Start({1, 2, 3});
        std::vector<DirectSyncHub::Bundle> out;
        // One command of each completes a bundle, which empties all three outboxes before the
        // in-flight commands are sent.
        for (uint8_t sender : {1, 2, 3}) old.AddCommand(sender, send(sender), out);
        deliver(out);
        for (uint8_t sender : {2, 3}) {
            const int count = sender == 2 ? c.sent2 : c.sent3;
            const int reached = sender == 2 ? c.reached2 : c.reached3;
            for (int k = 0; k < count; ++k) {
                const std::vector<uint8_t> bytes = send(sender);
                // Commands past the reached count stay in the sender's outbox but are never given
                // to the old hub, as if still on their way when the host goes.
                if (k < reached) old.AddCommand(sender, bytes, out);
            }
        }
        EXPECT_TRUE(out.empty()); // the old host's hub waits for its own

        // From here on outboxes[1] must not be used, since indexing the map would create the entry
        // again.
        outboxes.erase(1); // the host leaves
        DirectSyncHub hub;
        hub.Start({2, 3});
        for (uint8_t sender : {2, 3}) {
            const std::deque<std::vector<uint8_t>> resend = outboxes[sender].Unbundled();
            // Given to the hub directly and not through send: these commands are already in the
            // outbox and in the sent list, and would otherwise be counted twice.
            for (const std::vector<uint8_t>& bytes : resend) hub.AddCommand(sender, bytes, out);
            deliver(out);
        }
        // A bundle takes one command of each: the player with fewer
        // commands waiting sends until nothing waits.
        for (int more = 0; more < 8 && !(outboxes[2].Unbundled().empty() && outboxes[3].Unbundled().empty()); ++more) {
            // With 3 and 4 commands in flight, the resend gives three bundles and leaves c4
            // waiting. Player 2 has the shorter outbox, sends b4, and that pair empties both. The
            // bound of 8 ends the loop even if the hub never completes a bundle; the checks below
            // then fail.
            const uint8_t sender = outboxes[2].Unbundled().size() <= outboxes[3].Unbundled().size() ? 2 : 3;
            hub.AddCommand(sender, send(sender), out);
            deliver(out);
        }

        for (uint8_t sender : {2, 3}) {
            SCOPED_TRACE(int(sender));
            std::vector<std::string> bundled;
            for (const DirectSyncHub::Bundle& bundle : delivered) {
                for (const DirectSyncHub::Entry& entry : bundle) {
                    if (entry.sender == sender) bundled.emplace_back(entry.bytes.begin(), entry.bytes.end());
                }
            }
            // The delivered list spans both hubs, so the bundle made before the host left is part
            // of this comparison.
            EXPECT_EQ(bundled, sent[sender]);
            EXPECT_TRUE(outboxes[sender].Unbundled().empty());
        }
    }
}

TEST(DirectSyncHubTest, AnOutboxKeepsWhatTheHubTakesAndLetsGoOfItsOwnBundledCommands)
{
    Corvex::DirectSyncOutbox outbox;
    // An outbox refuses the sizes the hub drops. If it kept such a command, no bundle would ever
    // bring it back and it would stay at the front.
    EXPECT_FALSE(outbox.Add({}));
    EXPECT_FALSE(outbox.Add(std::vector<uint8_t>(DirectSyncHub::kMaxCommandBytes + 1, 7)));
    EXPECT_TRUE(outbox.Add(Bytes("a")));
    EXPECT_TRUE(outbox.Add(Bytes("b")));
    EXPECT_TRUE(outbox.Add(Bytes("c")));
    // Others' entries and empty ones are not this machine's commands.
    outbox.Delivered({{1, false, Bytes("x")}, {2, false, Bytes("a")}, {2, true, {}}, {3, false, Bytes("y")}}, 2);
    // Of the four entries only player 2's "a" matches, so it leaves the front while b and c keep
    // their order.
    EXPECT_EQ(outbox.Unbundled(), (std::deque<std::vector<uint8_t>>{Bytes("b"), Bytes("c")}));
    outbox.Delivered({{2, false, Bytes("b")}, {2, false, Bytes("c")}}, 2);
    EXPECT_TRUE(outbox.Unbundled().empty());

    // A command the session refused never reaches a bundle: forgotten, it
    // does not take the place of the next one when that one is delivered.
    EXPECT_TRUE(outbox.Add(Bytes("d")));
    EXPECT_TRUE(outbox.Add(Bytes("refused")));
    outbox.DropLast();
    EXPECT_TRUE(outbox.Add(Bytes("e")));
    outbox.Delivered({{2, false, Bytes("d")}}, 2);
    EXPECT_EQ(outbox.Unbundled(), (std::deque<std::vector<uint8_t>>{Bytes("e")}));
}

TEST(DirectSyncHubTest, NothingIsBundledBeforeTheStartOrFromEmptyOrOversizedCommands)
{
    DirectSyncHub hub;
    std::vector<DirectSyncHub::Bundle> out;
    hub.AddCommand(1, Bytes("a"), out);
    EXPECT_TRUE(out.empty());
    // With a single player, an accepted command completes a bundle at once, so an empty result
    // below means the command was refused. The "a" given before the start is not kept for later
    // either.
    hub.Start({1});
    hub.AddCommand(1, {}, out);
    hub.AddCommand(1, std::vector<uint8_t>(DirectSyncHub::kMaxCommandBytes + 1, 7), out);
    EXPECT_TRUE(out.empty());
    hub.AddCommand(1, Bytes("a"), out);
    EXPECT_EQ(Text(out), "1:a");
}

TEST(DirectSyncHubTest, ChecksumsAreComparedOnceEveryPlayerReportedTheFrame)
{
    // Builds a player's report: kind 0, then checksum and frame, each in four bytes with the low
    // byte first. report(5, 12) gives 0, 5, 0, 0, 0, 12, 0, 0, 0.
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
    // Kind 1, frame 13 in four bytes, then 2, 0 for two entries. Each entry is the player's number
    // and its checksum, low byte first, filled with zeros to eight bytes: 5 for player 1 and 6 for
    // player 2.
    EXPECT_EQ(reports[0],
              (std::vector<uint8_t>{1, 13, 0, 0, 0, 2, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 2, 6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DirectSyncHubTest, BundlesReadBackAndHostileOnesAreRefused)
{
    const DirectSyncHub::Bundle bundle = {{1, false, Bytes("abc")}, {2, true, {}}, {7, false, Bytes("")}};
    const std::vector<uint8_t> bytes = DirectSyncHub::WriteBundle(bundle);
    // A version byte 1 and the entry count 3, then for each entry the sender, the flag, a two-byte
    // length with the low byte first, and the bytes. Players 2 and 7 both have length 0 and differ
    // only in the flag, which must survive the trip.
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
    // These edits go by position in the list above, so a new case belongs at its end. Each spoils
    // the valid bytes in one place: version 2, a count of 4 with three entries present, and one
    // byte too many.
    cases[1].bytes[0] = 2;
    cases[2].bytes[1] = 4;
    cases[4].bytes.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out filled, so that a reader storing entries before it has checked all the bytes
        // would be caught.
        DirectSyncHub::Bundle out = bundle;
        EXPECT_FALSE(DirectSyncHub::ReadBundle(c.bytes.data(), c.bytes.size(), out));
        EXPECT_EQ(out, bundle);
    }
    EXPECT_FALSE(DirectSyncHub::ReadBundle(nullptr, 4, read));
}

} // namespace
