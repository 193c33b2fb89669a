#pragma once
// What the event tests share: an event's parameters as (name, value text)
// pairs in stored order, and a fixture with a warehouse and a temporary
// folder mapped as "DATA:" for event files.
#include "Cross/RenderAnim/EventData.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using EventPairs = std::vector<std::pair<std::string, std::string>>;

inline EventPairs PairsOfEvent(const ra::EventData& event)
{
    EventPairs pairs;
    for (int32_t i = 0; i < event.GetParamCount(); ++i)
        pairs.emplace_back(event.GetParamName(i), event.GetParamValueText(i));
    return pairs;
}

class EventFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FilePath::AddAlias("data", "event test", 100, FilePathHD::Create(m_folder.Path().c_str(), 3)));
    }
    void TearDown() override
    {
        FilePath::RemoveAlias("data", "event test");
        Inv::Warehouse::Shutdown();
    }

    TempFolder m_folder{"events"};
};
