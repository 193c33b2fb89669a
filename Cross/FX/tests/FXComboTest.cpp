/*
 * Runs combination effects through a real FXManager: a combination names a sub-effect per slot and
 * starts one object for each slot it can fill. WriteCombo generates the Lua definition, CreateFX
 * loads it and builds the objects, and the tests then read the combination and its members back by
 * handle. The folder alias and the styles have to be registered before the first effect is
 * created. Aliases and the test log are shared by the whole process, so they are reset around each
 * test.
 */
#include "Cross/FX/FXCombo.h"

#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"

#include <cctype>

#include <gtest/gtest.h>

namespace {

// A manager over a definition folder of the test's own: combinations are
// loaded as the game loads them, their members from the same file.
class FXComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fxtest::Log().clear();
        ASSERT_TRUE(
            FilePath::AddAlias("data", "fxcombo", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        fxtest::RegisterTestStyles(m_manager);
        m_manager.RegisterStyle(FXManager::Type::Style_Combo, &FXCombo::CreateType);
    }
    void TearDown() override
    {
        // An alias left behind would keep pointing later tests at this test's folder.
        FilePath::RemoveAllAliases();
        fxtest::Log().clear();
    }

    // A combination file: members by slot name, each a test style member
    // "m<slot>" with the given life (0 loops) and detail range start.
    struct MemberSpec {
        const char* slot;
        float life;
        float detailFrom = 0.0f;
    };
    // Writes one root entry whose properties name the members, then one entry per member. Slot
    // "Fx2" with life 2 gives the property Fx2 = "mFx2" and a second entry called "root>mfx2".
    void WriteCombo(const char* name, std::initializer_list<MemberSpec> members) const
    {
        std::string text = "fxtypes = { { effect = \"root\", fx = { style = \"STYLE_COMBO\", properties = {";
        for (const MemberSpec& m : members) {
            text +=
                " { name = \"" + std::string(m.slot) + "\", type = \"VARTYPE_STRING\", value = \"m" + m.slot + "\" },";
        }
        text += " } } },";
        for (const MemberSpec& m : members) {
            std::string lower = std::string("root>m") + m.slot;
            // The entry name is lowered while the property keeps "mFx2", so loading depends on a
            // look-up that ignores case. The cast to unsigned char is needed because tolower is
            // undefined for negative values.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            text += " { effect = \"" + lower + "\", fx = { style = \"STYLE_RING\", properties = {";
            text += " { name = \"Life\", type = \"VARTYPE_FLOAT\", value = " + std::to_string(m.life) + " },";
            text +=
                " { name = \"Loop\", type = \"VARTYPE_BOOL\", value = " + std::string(m.life == 0 ? "1" : "0") + " },";
            text +=
                " { name = \"Detail_From\", type = \"VARTYPE_FLOAT\", value = " + std::to_string(m.detailFrom) + " },";
            text += " } } },";
        }
        text += " }";
        m_folder.Write(std::string("ART/FX/") + name + ".lua", text);
    }
    // The cast is unchecked, so the handle must belong to a combination.
    FXCombo::Obj* Combo(FXHandle h) { return static_cast<FXCombo::Obj*>(m_manager.GetObject(h)); }

    // Declared before the manager, so the manager is destroyed first.
    TempFolder m_folder{"fxcombo"};
    FXManager m_manager{false, false};
};

TEST_F(FXComboTest, PropertiesListAndLifetime)
{
    FXCombo::Type combo;
    combo.BuildProperties();
    // The exact spelling and order count here, including "Fx" for the first two slots and "FX" for
    // the rest.
    const char* names[] = {"Fx1", "Fx2", "FX3",         "FX4",       "FX5",        "FX6",
                           "FX7", "FX8", "Detail_From", "Detail_To", "Hollow_Kin", "No_Rotate"};
    ASSERT_EQ(combo.GetPropertyCount(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        FXPropertyInfo info;
        ASSERT_TRUE(combo.GetPropertyInfo(i, info));
        EXPECT_EQ(info.name, names[i]);
    }
    // The list starts with three entries to show that it is refilled and not appended to: the
    // result is 8, not 11.
    FXManager::SubEffectList list(3);
    combo.ListSubEffects(list);
    ASSERT_EQ(list.size(), 8u);
    for (const FXManager::SubEffect& entry : list) EXPECT_EQ(entry.type, nullptr);
    EXPECT_EQ(list[2].info.name, "FX3");
    EXPECT_EQ(combo.GetStyle(), 4);
    EXPECT_FALSE(combo.IsDrawn());
    // With no member to take a life from, the type reports half a second.
    EXPECT_EQ(combo.GetLifetime(), 0.5f);
    // Without a manager a sub-effect name cannot be loaded.
    FXValue name;
    name.SetString("spark");
    EXPECT_FALSE(combo.SetProperty("Fx1", name));
}

TEST_F(FXComboTest, MembersFillThePositionsInSlotOrder)
{
    // Slots 2 and 5 leave gaps, but the object packs its members, so they sit at positions 0 and
    // 1.
    WriteCombo("pair", {{"Fx2", 2.0f}, {"FX5", 0.0f}});
    const FXHandle h = m_manager.CreateFX("pair");
    ASSERT_FALSE(h.IsNull());
    FXCombo::Obj* combo = Combo(h);
    ASSERT_EQ(combo->GetMemberCount(), 2);
    std::vector<FXHandle> children;
    m_manager.GetChildren(h, children);
    EXPECT_EQ(children, (std::vector<FXHandle>{combo->GetMember(0), combo->GetMember(1)}));
    EXPECT_STREQ(m_manager.GetObject(combo->GetMember(0))->GetType()->GetName(), "mfx2");
    EXPECT_STREQ(m_manager.GetObject(combo->GetMember(1))->GetType()->GetName(), "mfx5");
    // The combination counts its members' objects too.
    auto* type = static_cast<FXCombo::Type*>(m_manager.FindOrLoadType("pair"));
    EXPECT_EQ(type->GetInstanceCount(), 3);
    // On the type, GetMember takes the slot index, not the packed position: Fx2 is 1 and FX5 is 4.
    EXPECT_EQ(type->GetMember(1)->GetInstanceCount(), 1);
    // The 2.0 comes from Fx2; the looping FX5, written with life 0, does not change it.
    EXPECT_EQ(type->GetLifetime(), 2.0f);
    EXPECT_EQ(type->GetMember(4)->GetFullName(), "pair>mfx5");
}

TEST_F(FXComboTest, SettersReachEveryMember)
{
    WriteCombo("pair", {{"Fx1", 0.0f}, {"FX8", 0.0f}});
    const FXHandle h = m_manager.CreateFX("pair");
    FXCombo::Obj* combo = Combo(h);
    ASSERT_EQ(combo->GetMemberCount(), 2);
    Math::Matrix43f at;
    at.m[3][1] = 6.0f;
    // No Update runs in this test, so each setter has to pass its value on to the members at once.
    m_manager.SetTransform(h, at);
    m_manager.SetScale(h, 2.0f);
    m_manager.SetLength(h, 3.0f);
    m_manager.SetVelocity(h, {1.0f, 0.0f, 0.0f});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const FXManager::Object& member = *m_manager.GetObject(combo->GetMember(i));
        EXPECT_EQ(member.GetTransform().m[3][1], 6.0f);
        EXPECT_EQ(member.GetScale(), 2.0f);
        EXPECT_EQ(member.GetLength(), 3.0f);
        EXPECT_EQ(member.GetVelocity().x, 1.0f);
    }
}

TEST_F(FXComboTest, EndsWithItsLastMember)
{
    struct Case {
        const char* name;
        std::initializer_list<MemberSpec> members;
        int membersMade;
        int updatesToEnd; // -1: runs until stopped
    };
    const Case cases[] = {
        {"empty", {}, 0, 1},
        {"out of detail", {{"Fx1", 1.0f, 0.9f}}, 0, 1},
        {"finite", {{"Fx1", 0.3f}, {"FX3", 0.5f}}, 2, 4}, // members end at 0.4 and 0.6 s; the combo next pass
        {"looping", {{"Fx1", 0.0f}}, 1, -1},
    };
    // Set before any effect is created, because detail decides whether a member is made at all:
    // one starting at 0.9 is left out at 0.5.
    m_manager.SetDetailLevel(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCombo(c.name, c.members);
        const FXHandle h = m_manager.CreateFX(c.name);
        ASSERT_FALSE(h.IsNull());
        EXPECT_EQ(Combo(h)->GetMemberCount(), c.membersMade);
        int updates = 0;
        // The limit of 20 passes is 4 seconds, well past the longest finite life of 0.5, and stops
        // the looping case from hanging the test.
        while (m_manager.IsLive(h) && updates < 20) {
            m_manager.Update(0.2f);
            ++updates;
        }
        if (c.updatesToEnd >= 0) {
            EXPECT_EQ(updates, c.updatesToEnd);
            continue;
        }
        ASSERT_TRUE(m_manager.IsLive(h));
        // Radii follow the members (the test member reports 1.0).
        EXPECT_EQ(m_manager.GetCullRadius(h), 1.0f);
        // A stop reaches the looping member, which then ends, and then the
        // combination.
        m_manager.Stop(h);
        // One pass ends the member and the next ends the combination, the same one-pass delay as
        // in the "finite" case.
        m_manager.Update(0.2f);
        m_manager.Update(0.2f);
        EXPECT_TRUE(m_manager.IsDead(h));
    }
    // A member that outlived its combination in one of the cases would be counted here.
    EXPECT_EQ(m_manager.GetObjectCount(), 0u);
}

} // namespace
