/*
 * Checks the interface colours that show how one player stands to another, and the table of
 * players kept beside them. The colours come from a Lua file and live in one global instance, so a
 * test writes the file, creates the instance, queries it and destroys it before creating another.
 * Alliance is decided by the rules object handed in at creation, here a stub that records what it
 * was asked.
 */
#include "Src/GameSetup/TeamColourUIDefaults.h"

#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Mods/ModApi/tests/NullGameRules.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

// Rules that call players 1 and 2 allies and count the questions.
class AllyRules : public NullGameRules {
public:
    bool AreAllies(int32_t other, int32_t player) override
    {
        ++questions;
        lastOther = other;
        return (other == 1 && player == 2) || (other == 2 && player == 1);
    }
    // Both fields are read by the tests: the count shows whether the rules were consulted at all,
    // and lastOther shows which id came first.
    int questions = 0;
    int32_t lastOther = -1;
};

// Red of the dim colour is pasted in as text, so a case can also supply something that is no
// number, such as 'x'.
std::string Pair(const char* name, const std::string& dimR)
{
    return std::string(name) + " = { Dim = { r = " + dimR + ", g = 2, b = 3 }, Bright = { r = 4, g = 5, b = 6 } }\n";
}

class UIDefaults : public ProfileFolderTest {
protected:
    // The instance is global and would outlive a test that stopped at a failed ASSERT, making the
    // next creation fail. It also has to go while m_rules, whose address it was given, still
    // exists.
    void TearDown() override
    {
        DestroyTeamColourUIDefaults();
        ProfileFolderTest::TearDown();
    }
    // Without the Enemy table the file is incomplete, and creation has to fail.
    void WriteDefaults(const std::string& worldDimR, bool withEnemy = true)
    {
        Write("data/Art/Team_Colours/ui_defaults.lua", Pair("World", worldDimR) + Pair("Player", "10") +
                                                           Pair("Ally", "20") + (withEnemy ? Pair("Enemy", "30") : ""));
    }
    AllyRules m_rules;
};

TEST_F(UIDefaults, ComponentsAcceptedOrRefused)
{
    struct Case {
        const char* r;
        bool ok;
        uint32_t worldDim;
    };
    // The range is checked before the fraction is dropped: 254.7 is accepted as 254, or FE, but
    // 255.5 is refused although it would truncate to 255.
    const Case cases[] = {{"254.7", true, 0xFFFE0203}, {"0", true, 0xFF000203}, {"255", true, 0xFFFF0203},
                          {"255.5", false, 0},         {"-1", false, 0},        {"'x'", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        WriteDefaults(c.r);
        ASSERT_EQ(CreateTeamColourUIDefaults(&m_rules), c.ok);
        if (c.ok) {
            EXPECT_EQ(GetTeamColourUIDefaults()->GetColour(TeamColourUIDefaults::World, 0), c.worldDim);
        }
        // Also runs after a refused creation, when there is no instance to destroy.
        DestroyTeamColourUIDefaults();
    }
    WriteDefaults("1", false);
    EXPECT_FALSE(CreateTeamColourUIDefaults(&m_rules));
    EXPECT_EQ(GetTeamColourUIDefaults(), nullptr);
}

TEST_F(UIDefaults, RelationsAndPlayers)
{
    WriteDefaults("1");
    ASSERT_TRUE(CreateTeamColourUIDefaults(&m_rules));
    TeamColourUIDefaults* first = GetTeamColourUIDefaults();
    // A second creation is refused and leaves the existing instance in place.
    EXPECT_FALSE(CreateTeamColourUIDefaults(&m_rules));
    EXPECT_EQ(GetTeamColourUIDefaults(), first);

    Player p1(1), p2(2), p3(3);
    int32_t relation = -1;
    // The third argument picks the shade, 0 for Dim and 1 for Bright. No first player means World,
    // whose Bright colour 4, 5, 6 gives 0xFF040506.
    EXPECT_EQ(first->GetRelationColour(nullptr, &p1, 1, relation), 0xFF040506u);
    EXPECT_EQ(relation, TeamColourUIDefaults::World);
    EXPECT_EQ(first->GetRelationColour(&p1, &p1, 0, relation), 0xFF0A0203u);
    EXPECT_EQ(relation, TeamColourUIDefaults::Self);
    EXPECT_EQ(m_rules.questions, 0); // no need to ask about oneself
    // Ally has a dim red of 20, which is 0x14.
    EXPECT_EQ(first->GetRelationColour(&p2, &p1, 0, relation), 0xFF140203u);
    EXPECT_EQ(relation, TeamColourUIDefaults::Ally);
    EXPECT_EQ(m_rules.lastOther, 1); // the other player's id goes first
    EXPECT_EQ(first->GetRelationColour(&p1, &p3, 1, relation), 0xFF040506u);
    EXPECT_EQ(relation, TeamColourUIDefaults::Enemy);

    // The table hands back the very pointers it was given, so these objects must live as long as
    // they are queried.
    TeamColour::UnitCustomization c1, c2;
    first->AddPlayer(&p1, nullptr, &c1, nullptr, nullptr);
    first->AddPlayer(&p1, "tex", &c2, nullptr, nullptr); // keeps the first entry
    first->AddPlayer(&p2, "Art/plain.tga", &c2, nullptr, nullptr);
    int32_t index = 7;
    EXPECT_FALSE(first->FindByKey(nullptr, index));
    // A failed search overwrites the caller's index instead of leaving the 7.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(first->FindByKey(&p2, index));
    // Index 1 also shows that adding p1 a second time made no new entry.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(first->GetCustomization(&p1), &c1);
    EXPECT_EQ(first->GetForcedTexture(&p1), nullptr);
    EXPECT_STREQ(first->GetForcedTexture(&p2), "Art/plain.tga");
    EXPECT_EQ(first->GetCustomization(&p3), nullptr);
}

} // namespace
