#include "corvex/internal/core/JoinResult.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvex {
namespace {

TEST(JoinResultTest, OperationInfoCodesNameTheirJoinResults)
{
    using namespace JoinResult;
    struct Case {
        int32_t code;
        int32_t expected; // starting from R_ConnectFailed
    };
    const Case cases[] = {
        {-1, R_ConnectFailed},       {0, R_ConnectFailed},     {99, R_ConnectFailed},
        {100, R_PasswordMismatch},   {101, R_DevModeMismatch}, {102, R_ModNameMismatch},
        {103, R_ModVersionMismatch}, {104, R_AppCRCMismatch},  {105, R_ModDLLNameMismatch},
        {106, R_ModDLLCRCMismatch},  {107, R_DataCRCMismatch}, {108, R_UnImplemented},
        {109, R_NoSlotAvailable},    {110, R_PlayerNameInUse}, {111, R_Ignored},
        {112, R_NotJoinable},        {113, R_NetworkNotReady}, {114, R_InMatch},
        {115, R_ConnectFailed},      {129, R_ConnectFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ConnectionOperationInfo info;
        info.code = c.code;
        EXPECT_EQ(info.ToJoinResult(R_ConnectFailed), c.expected);
    }
    // An unmapped code keeps whatever the step chose.
    ConnectionOperationInfo info;
    EXPECT_EQ(info.ToJoinResult(R_Timeout), R_Timeout);
}

TEST(JoinResultTest, EveryResultHasItsTextAndOthersAreUnknown)
{
    EXPECT_STREQ(JoinResultToString(-1), "AdvertisementJoinEvent::R_ExtendedError");
    EXPECT_STREQ(JoinResultToString(0), "AdvertisementJoinEvent::R_Success");
    EXPECT_STREQ(JoinResultToString(12), "AdvertisementJoinEvent::R_PasswordMismatch");
    EXPECT_STREQ(JoinResultToString(20), "AdvertisementJoinEvent::R_UnImplemented");
    EXPECT_STREQ(JoinResultToString(25), "AdvertisementJoinEvent::R_InvalidRace");
    for (int32_t outside : {-2, 26, 1000}) {
        SCOPED_TRACE(outside);
        EXPECT_STREQ(JoinResultToString(outside), "unknown");
    }
}

TEST(JoinResultTest, WebResultsMapToJoinResultsOrCarryOn)
{
    using namespace JoinResult;
    const std::pair<int32_t, int32_t> cases[] = {
        {0, R_Success},           {1, R_MatchExpired},       {2, R_NATFailure},         {3, R_ServerCallFailed},
        {4, R_Success},           {5, R_DevModeMismatch},    {6, R_ModNameMismatch},    {7, R_ModVersionMismatch},
        {8, R_AppCRCMismatch},    {9, R_ModDLLNameMismatch}, {10, R_ModDLLCRCMismatch}, {11, R_DataCRCMismatch},
        {12, R_PasswordMismatch}, {13, R_InvalidRace},       {14, R_Success},           {-1, R_Success},
    };
    for (const auto& [web, expected] : cases) {
        SCOPED_TRACE(web);
        EXPECT_EQ(JoinResultFromWebResult(web), expected);
    }
    // The value a web result holds before the web job writes it is a
    // refusal, so a refusal the web job leaves unmapped fails the join.
    EXPECT_NE(JoinResultFromWebResult(kWebJoinNotAnswered), R_Success);
}

TEST(JoinResultTest, TheTimeLimitExpiresAfterSixtyWholeSeconds)
{
    EXPECT_FALSE(IsConnectJobExpired(1000, 1060));
    EXPECT_TRUE(IsConnectJobExpired(1000, 1061));
    EXPECT_FALSE(IsConnectJobExpired(1000, 900)); // the clock went back
}

} // namespace
} // namespace Corvex
