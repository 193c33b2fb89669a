/*
 * Checks that only one peer can live at a time and is found through Instance, and that its
 * automatch options are edited in place, copied and reset.
 */
#include "Engine/GameSpy/GSPeer.h"

#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

namespace {

TEST(GSPeerTest, OnePeerAtATimeFoundThroughInstance)
{
    EXPECT_EQ(GSPeer::Instance(), nullptr);
    {
        GSPeer peer;
        EXPECT_EQ(GSPeer::Instance(), &peer);
        // The constructor throws before it registers the new object, and the destructor of an
        // object that was never fully built does not run, so the first peer stays registered.
        EXPECT_THROW(GSPeer second, db::FatalError);
        EXPECT_EQ(GSPeer::Instance(), &peer); // the failed second one changed nothing
        peer.PlayerSetName(u"Grimjaw");
        EXPECT_EQ(GSPeer::Instance()->PlayerGetName(), u"Grimjaw");
    }
    EXPECT_EQ(GSPeer::Instance(), nullptr);
    EXPECT_TRUE(GSPeer::InitialiseSystems());
    // Repeating the call is harmless, and no peer has to be alive for it.
    EXPECT_TRUE(GSPeer::InitialiseSystems());
    EXPECT_TRUE(GSPeer::SystemsInitialised());
}

TEST(GSPeerTest, AutoMatchOptionsAreEditedInPlace)
{
    GSPeer peer;
    GSAutoMatchOptions& options = peer.AutoMatchGetOptions();
    options.players = 4;
    options.race = 2;
    options.forceName = u"Red";
    EXPECT_EQ(peer.AutoMatchGetOptions().players, 4);

    GSAutoMatchOptions copy;
    copy.Copy(options);
    EXPECT_EQ(copy.forceName, u"Red");
    copy.RankedOptions();
    EXPECT_TRUE(copy.ranked);
    EXPECT_EQ(copy.players, 2);
    EXPECT_EQ(copy.race, 2); // the player's choice survives

    options.Reset();
    EXPECT_EQ(options.players, 2);
    EXPECT_EQ(options.race, 0);
    EXPECT_FALSE(options.ranked);
    EXPECT_TRUE(options.forceName.empty());
}

} // namespace
