#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    db::SetFatalThrows(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
