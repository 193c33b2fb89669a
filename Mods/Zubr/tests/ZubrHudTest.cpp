// The Zubr HUD on the program's game screen: the local player's stock and
// the selection's kinds, set when they change, in the screen's layouts and
// through its cinematic.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/Sim/EntityHolder.h"
#include "Engine/Sim/SelectionInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Mods/Zubr/ZubrHud.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/MiniMap.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A selection the test sets; its observers hear of it as the program's do.
class TestSelection final : public SelectionInterface {
public:
    // Selection and observers both live in the holder, so assigning a group through either setter
    // is what notifies whoever registered.
    const EntityGroup& GetSelection() override { return holder.GetGroup(); }
    void SetSelection(const EntityGroup& group) override { holder.Assign(group); }
    void SelectOnScreen(const EntityGroup& group) override { holder.Assign(group); }
    void SelectHotkeyGroup(uint32_t) override {}
    void AssignHotkeyGroup(uint32_t) override {}
    void AddHotkeyGroupToSelection(uint32_t) override {}
    void RemoveSelectionFromHotkeyGroups() override {}
    void AddToHotkeyGroup(const EntityGroup&, uint32_t) override {}
    bool IsInHotkeyGroup(uint32_t, uint32_t) override { return false; }
    // No hotkey groups are kept here. A reference has to be returned, so this gives the current
    // selection.
    const EntityGroup& GetHotkeyGroup(uint32_t) override { return holder.GetGroup(); }
    void AddSelectionObserver(EntityHolderBase::Observer* observer) override { holder.ObserverAdd(observer); }
    void RemoveSelectionObserver(EntityHolderBase::Observer* observer) override { holder.ObserverRmv(observer); }

    EntityHolderBase holder;
};

// Puts the real game screen next to a running crossing game. Each test calls Start itself, because
// whether a HUD comes to exist depends on the screen manager passed there.
class ZubrHud : public zubrtest::CrossingFixture {
protected:
    void SetUp() override
    {
        CrossingFixture::SetUp();
        // The screen's notices reach the rules as the program's holder
        // passes them on.
        GameScreen::Hooks hooks;
        // Ui() is looked up when the notice arrives, not when the hook is made, so the hooks hold
        // nothing but the fixture.
        hooks.cinematic = [this](bool started) { Ui().OnCinematic(started); };
        hooks.inputDisabled = [this](bool disabled) { Ui().OnInputDisabled(disabled); };
        screen = std::make_unique<GameScreen>(UI::ScreenManager::i().LoadScreen(GameScreen::kScreenName), hooks);
        // With no letterbox time, a single Update completes the glide into or out of a cinematic.
        screen->SetLetterboxDuration(0.0f);
    }
    void TearDown() override
    {
        // The order matters: the interface lets go of the HUD while the screen and its widgets
        // still exist, then the screen goes, then the manager's screens. The base comes last
        // because Ui() reaches through its game.
        Ui().Shutdown();
        Ui().SetScreenManager(nullptr);
        screen.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        CrossingFixture::TearDown();
    }

    // The cast is unchecked and relies on the game having been made with the Zubr rules.
    Zubr::GameUI& Ui() { return static_cast<Zubr::GameUI&>(*game->GetGameUIInterface()); }
    void Start(UI::ScreenManager* screens)
    {
        // The manager has to be set before Initialize, which builds the HUD from it. With null, or
        // with a manager that lacks the screen, no HUD is made.
        Ui().SetScreenManager(screens);
        Ui().Initialize(0, pipe.get(), static_cast<UIInterface*>(screen.get()), nullptr, &selection, nullptr, nullptr,
                        nullptr, nullptr, GameScreen::kScreenName, {});
    }
    static const UI::Widget* Find(const char* name)
    {
        return UI::ScreenManager::i().FindWidget(GameScreen::kScreenName, name);
    }
    static std::u16string Text(const char* name)
    {
        const UI::Widget* widget = Find(name);
        // A missing widget gives a text of its own, so it cannot pass for a line that is empty.
        return widget ? widget->text : u"(missing)";
    }
    // False both for a hidden widget and for one that does not exist.
    static bool Shown(const char* name)
    {
        const UI::Widget* widget = Find(name);
        return widget != nullptr && widget->IsShown();
    }

    std::unique_ptr<GameScreen> screen;
    TestSelection selection;
};

// Counts text changes as well as comparing texts, so a HUD that rewrites the same line on each
// update would fail.
TEST_F(ZubrHud, TheLinesFollowTheStockAndTheSelectionOnlyWhenTheyChange)
{
    Player* player = world->GetPlayerAt(0);
    ASSERT_NE(player, nullptr);
    std::vector<uint32_t> own = player->GetEntityIDs();
    ASSERT_GE(own.size(), 3u);
    const Entity* first = world->GetEntity(own[0]);
    ASSERT_NE(first->GetBlueprint(), nullptr);

    Start(&UI::ScreenManager::i());
    ASSERT_NE(Ui().GetHud(), nullptr);
    Ui().SetLocalPlayer(player, false, 0);
    player->SetResources(500);
    // The stock is read during Update; setting the resources alone does not touch the line.
    Ui().Update(0.1f);
    const std::string count = "   Units " + std::to_string(own.size()) + "/12";
    // Widens character by character, which is right only for plain ASCII. The same is done with
    // the blueprint's name below.
    const std::u16string units(count.begin(), count.end());
    EXPECT_EQ(Text(Zubr::Hud::kResourcesName), u"Resources 500" + units);
    EXPECT_EQ(Text(Zubr::Hud::kSelectionName), u"");
    // The band is the screen's HUD panel and lets the pointer through to
    // the world view.
    EXPECT_TRUE(Shown(Zubr::Hud::kPanelName));
    // The top byte of the fill colour is its opacity, and 0xFF is fully opaque.
    EXPECT_EQ(Find(Zubr::Hud::kPanelName)->fills[UI::kTextureNormal] >> 24, 0xFFu) << "an opaque band";
    // The baseline for the counts below: selecting adds 1, the new stock makes it 2, and clearing
    // the selection makes it 3.
    const uint32_t changes = Ui().GetHud()->GetTextChanges();
    for (int i = 0; i < 5; ++i) Ui().Update(0.1f);
    EXPECT_EQ(Ui().GetHud()->GetTextChanges(), changes); // nothing changed

    // Two of one kind, one of another (or three of one), in selection order.
    selection.SetSelection(EntityGroup{own[0], own[1], own[2]});
    Ui().Update(0.1f);
    const std::u16string selected = Text(Zubr::Hud::kSelectionName);
    const std::string firstName = first->GetBlueprint()->GetName();
    // rfind from position 0 is a prefix test. Only the start is compared, because what follows
    // depends on the kinds of the three units.
    EXPECT_EQ(selected.rfind(u"Selected: " + std::u16string(firstName.begin(), firstName.end()), 0), 0u)
        << std::string(selected.begin(), selected.end());
    // The second ID belongs to no entity in the world. It has to be passed over, leaving the text
    // of a single unit.
    EXPECT_EQ(Zubr::Hud::SelectionText(world.get(), EntityGroup{own[0], own[0] + 100000}),
              u"Selected: " + std::u16string(firstName.begin(), firstName.end()));
    EXPECT_EQ(Ui().GetHud()->GetTextChanges(), changes + 1);

    player->SetResources(350);
    Ui().Update(0.1f);
    EXPECT_EQ(Text(Zubr::Hud::kResourcesName), u"Resources 350" + units);
    selection.SetSelection(EntityGroup{});
    Ui().Update(0.1f);
    EXPECT_EQ(Text(Zubr::Hud::kSelectionName), u"");
    EXPECT_EQ(Ui().GetHud()->GetTextChanges(), changes + 3);

    // Without the player there is no stock to show.
    Ui().SetLocalPlayer(nullptr, true, 0);
    Ui().Update(0.1f);
    EXPECT_EQ(Text(Zubr::Hud::kResourcesName), u"");
}

// Two different things hide the HUD: a layout without it hides the whole panel, while a cinematic
// hides the lines and also locks their colour.
TEST_F(ZubrHud, TheBandFollowsTheLayoutsAndTheLinesHideThroughACinematic)
{
    Start(&UI::ScreenManager::i());
    Ui().Update(0.1f);
    screen->SetMode(UIInterface::kModeNoHud);
    EXPECT_FALSE(Shown(Zubr::Hud::kPanelName));
    screen->SetMode(UIInterface::kModeNormal);
    EXPECT_TRUE(Shown(Zubr::Hud::kResourcesName));

    // The mode change reaches the rules through the fixture's hooks. The screen's Update then ends
    // the glide, after which the lines are hidden.
    screen->SetMode(UIInterface::kModeCinematic);
    screen->Update(0.1f);
    const UI::Widget* line = Find(Zubr::Hud::kResourcesName);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->visible);
    EXPECT_EQ(line->textColour, Zubr::Hud::kLockedTextColour);
    screen->SetMode(UIInterface::kModeNormal);
    // Colour and visibility return at different moments: the colour as soon as the mode changes,
    // the line itself only after the next Update has ended the glide back.
    EXPECT_EQ(line->textColour, Zubr::Hud::kTextColour); // input is back at once
    screen->Update(0.1f);                                // the glide back ends
    EXPECT_TRUE(line->visible);
    EXPECT_TRUE(Shown(Zubr::Hud::kResourcesName));
    EXPECT_TRUE(Shown(Zubr::Hud::kSelectionName));
}

TEST_F(ZubrHud, WithoutTheProgramsWidgetLibraryOrItsScreenThereIsNoHud)
{
    Start(nullptr);
    EXPECT_EQ(Ui().GetHud(), nullptr);
    // Updating without a HUD has to be harmless, and no panel may have been added to the screen
    // meanwhile.
    Ui().Update(0.1f);
    EXPECT_EQ(Find(Zubr::Hud::kPanelName), nullptr);
    Ui().Shutdown();
    // A manager that does not hold the screen (the rules library's own).
    UI::ScreenManager other;
    Start(&other);
    EXPECT_EQ(Ui().GetHud(), nullptr);
    Ui().Shutdown();
    // A HUD can still be made after two sessions without one, and it goes again at Shutdown.
    Start(&UI::ScreenManager::i());
    EXPECT_NE(Ui().GetHud(), nullptr);
    Ui().Shutdown();
    EXPECT_EQ(Ui().GetHud(), nullptr);
    // The observer went with the HUD.
    selection.SetSelection(EntityGroup{1});
}

} // namespace

namespace {

// The screen owns the minimap, the HUD supplies the widget it is bound to, and the interface's
// Update fills in the blips.
TEST_F(ZubrHud, EveryUpdatePostsEachPlayersUnitsOnTheMinimapInTheHudsCorner)
{
    Start(&UI::ScreenManager::i());
    MiniMap* minimap = screen->GetMainMinimap();
    ASSERT_NE(minimap, nullptr);
    ASSERT_TRUE(minimap->GetWidget().IsBound());
    EXPECT_EQ(minimap->GetWidget().GetWidgetName(), Zubr::Hud::kMinimapName);
    EXPECT_TRUE(Shown(Zubr::Hud::kMinimapName));

    size_t owned = 0;
    // Only units that belong to a player count; an entity without an owner gets no blip.
    for (size_t i = 0; i < world->GetPlayerCount(); ++i) owned += world->GetPlayerAt(i)->GetEntityIDs().size();
    ASSERT_GT(owned, 0u);
    // One frame could not tell replacing from appending. If blips were appended, the second frame
    // would show twice the owned units.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Ui().Update(0.1f);
        // Posted anew each frame, not added to the last frame's.
        EXPECT_EQ(minimap->GetWidget().blips.size(), owned);
        EXPECT_EQ(minimap->GetFollower()->GetWidget().blips.size(), owned);
    }
    // Each blip sits where its unit stands.
    const Entity* unit = world->GetEntity(world->GetPlayerAt(0)->GetEntityIDs()[0]);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    unit->GetPosition(x, y, z);
    const MiniMapWidget& w = minimap->GetWidget();
    bool found = false;
    for (const MiniMapBlip& blip : w.blips) {
        // Exact comparison works because the expected value comes from the same product of
        // position and scale. World z becomes the map's v; height plays no part.
        found = found || (blip.u == x * w.mapScaleX && blip.v == z * w.mapScaleY);
    }
    EXPECT_TRUE(found);
}

} // namespace
