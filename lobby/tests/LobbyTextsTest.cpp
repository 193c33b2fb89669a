/*
 * Runs a table of disconnect reasons through the lookup; 12 and -1 stand for values without a
 * text.
 */
#include "lobby/LobbyTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(LobbyTexts, DisconnectReasons)
{
    const struct {
        int32_t reason;
        int32_t text;
    } cases[] = {{0, 22025}, {1, 22015}, {2, 22024}, {3, 22026}, {7, 22030}, {11, 22034}, {12, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(LobbyDisconnectReasonText(c.reason), c.text);
    }
}

} // namespace
