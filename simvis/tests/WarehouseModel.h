#pragma once
// A render model of the given name in the warehouse (set up for the test
// when no one has) and the visual blueprint that holds it, for tests that
// need animators with a model but no files. Undone in reverse order.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace simvistest {

class WarehouseModel {
public:
    // `name` as the blueprint names it ("Art/EBPs/..."); the footprint
    // (half sizes x and z, centre x and z) is the model's ground shape.
    explicit WarehouseModel(const char* name, const float (&footprint)[4] = {0.0f, 0.0f, 0.0f, 0.0f})
    {
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        auto model = std::make_unique<RenderModel>();
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        model->SetName(lower.c_str());
        model->GetActionList().AddNew().SetName(KeyFromName("Default"));
        model->SetFootprint(footprint);
        EXPECT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        m_visual = AnimatorBlueprint::Create(name);
        EXPECT_NE(m_visual, nullptr);
    }
    ~WarehouseModel()
    {
        m_visual.reset();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
    }
    WarehouseModel(const WarehouseModel&) = delete;
    WarehouseModel& operator=(const WarehouseModel&) = delete;

    const AnimatorBlueprint* Visual() const { return m_visual.get(); }

private:
    std::unique_ptr<AnimatorBlueprint> m_visual;
    bool m_ownsWarehouse = false;
};

} // namespace simvistest
