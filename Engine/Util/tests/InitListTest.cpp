/*
 * Checks that InitList::Manager loads registered steps in order, unloads them in reverse and
 * recovers from a step that fails. Most tests register steps made by a Journal, drive the list
 * with Load or LoadAll, and compare the journal's events with the expected sequence. Load runs one
 * step per call and leaves a failure to the caller, while LoadAll runs the rest and undoes
 * everything when one fails.
 */
#include "Engine/Util/InitList.h"

#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Steps that write "+name" when loaded and "-name" when unloaded; the names
// in `failing` refuse to load.
struct Journal {
    // Successful loads and all unloads in the order they ran; a refused load adds nothing.
    std::vector<std::string> events;
    std::set<std::string> failing;

    // The lambdas hold a pointer to this Journal, so it must outlive any use of the steps; the
    // tests declare it before the list. The failing set is consulted at load time, so a test can
    // change it after registering.
    std::unique_ptr<InitList::Entry> Step(const std::string& name)
    {
        return std::make_unique<InitList::EntryTemplate>(
            [this, name] {
                if (failing.count(name)) return false;
                events.push_back("+" + name);
                return true;
            },
            [this, name] { events.push_back("-" + name); });
    }
};

using Events = std::vector<std::string>;

TEST(InitList, LoadsInOrderAndUnloadsInReverse)
{
    Journal j;
    InitList::Manager list("AppInitGlobal");
    EXPECT_EQ(list.GetState(), InitList::Manager::kComplete); // nothing to load yet
    for (const char* name : {"Platform", "Config", "Window"}) list.Register(j.Step(name), name, 1.0f);
    // Registering turns an empty list, which counts as complete, into an unloaded one.
    EXPECT_EQ(list.GetState(), InitList::Manager::kUnloaded);

    ASSERT_TRUE(list.LoadAll());
    EXPECT_EQ(list.GetState(), InitList::Manager::kComplete);
    EXPECT_FLOAT_EQ(list.LoadProgress(), 1.0f);
    EXPECT_TRUE(list.LoadAll()); // nothing left: loads nothing again
    list.Unload();
    list.Unload(); // nothing loaded: unloads nothing again
    EXPECT_EQ(j.events, (Events{"+Platform", "+Config", "+Window", "-Window", "-Config", "-Platform"}));
    EXPECT_EQ(list.GetState(), InitList::Manager::kUnloaded);
}

TEST(InitList, LoadsOneStepAtATimeWithWeightedProgress)
{
    Journal j;
    InitList::Manager list("Game Data Init");
    list.Register(j.Step("a"), "a", 1.0f);
    list.Register(j.Step("b"), "b", 2.0f);
    list.Register(j.Step("c"), "c", 1.0f);

    EXPECT_FLOAT_EQ(list.LoadProgress(), 0.0f);
    EXPECT_EQ(list.Load(), InitList::Manager::kMore);
    // Progress is loaded weight over total weight: 1 / (1 + 2 + 1) = 0.25, then (1 + 2) / 4 = 0.75
    // after "b".
    EXPECT_FLOAT_EQ(list.LoadProgress(), 0.25f);
    EXPECT_EQ(list.GetState(), InitList::Manager::kPartial);
    EXPECT_EQ(list.Load(), InitList::Manager::kMore);
    EXPECT_FLOAT_EQ(list.LoadProgress(), 0.75f);
    EXPECT_NE(list.GetState(), InitList::Manager::kComplete);
    // The call that loads the last step already answers kLoaded, and a further call repeats it
    // without running anything.
    EXPECT_EQ(list.Load(), InitList::Manager::kLoaded);
    EXPECT_EQ(list.GetState(), InitList::Manager::kComplete);
    EXPECT_EQ(list.Load(), InitList::Manager::kLoaded);
    EXPECT_EQ(j.events, (Events{"+a", "+b", "+c"}));

    // A step added to a loaded list is loaded by the next call.
    list.Register(j.Step("d"), "d", 0.0f);
    // The new step weighs 0, yet the list is no longer complete: the state goes by steps, not by
    // weight.
    EXPECT_EQ(list.GetState(), InitList::Manager::kPartial);
    EXPECT_TRUE(list.LoadAll());
    list.Unload();
    EXPECT_EQ(j.events, (Events{"+a", "+b", "+c", "+d", "-d", "-c", "-b", "-a"}));
}

TEST(InitList, FailedLoadAllUnloadsInReverseAndCanBeRetried)
{
    Journal j;
    InitList::Manager list("AppInitMod");
    for (const char* name : {"a", "b", "c", "d"}) list.Register(j.Step(name), name, 1.0f);
    j.failing = {"c"};

    db::CaptureSink capture;
    EXPECT_FALSE(list.LoadAll());
    EXPECT_TRUE(capture.Contains("INITLIST -- AppInitMod: step 'c' failed to load"));
    // The failed "c" is not unloaded and "d" is never tried; only "b" and "a", which did load, are
    // undone.
    EXPECT_EQ(j.events, (Events{"+a", "+b", "-b", "-a"}));
    EXPECT_EQ(list.GetState(), InitList::Manager::kStepFailed);
    EXPECT_EQ(list.GetLoadedCount(), 0u);
    EXPECT_FLOAT_EQ(list.LoadProgress(), 0.0f);

    list.Unload(); // after a failure: nothing left to unload
    EXPECT_EQ(j.events.size(), 4u);

    j.events.clear();
    j.failing.clear();
    // A retry starts again from "a", because the failed run left nothing loaded.
    EXPECT_TRUE(list.LoadAll());
    list.Unload();
    EXPECT_EQ(j.events, (Events{"+a", "+b", "+c", "+d", "-d", "-c", "-b", "-a"}));
}

TEST(InitList, FailedSingleLoadKeepsEarlierStepsForTheCaller)
{
    Journal j;
    InitList::Manager list("Game Data Init");
    for (const char* name : {"a", "b", "c"}) list.Register(j.Step(name), name, 1.0f);
    j.failing = {"b"};

    EXPECT_EQ(list.Load(), InitList::Manager::kMore);
    EXPECT_EQ(list.Load(), InitList::Manager::kFailed);
    EXPECT_EQ(list.GetState(), InitList::Manager::kStepFailed);
    // Unlike LoadAll, a failing Load undoes nothing: "a" stays loaded until the caller retries or
    // calls Unload.
    EXPECT_EQ(list.GetLoadedCount(), 1u);

    j.failing.clear();
    // Answers kMore rather than kLoaded because "c" is still waiting. It never loads, so the
    // Unload below starts with "b".
    EXPECT_EQ(list.Load(), InitList::Manager::kMore); // retries "b"
    list.Unload();
    EXPECT_EQ(j.events, (Events{"+a", "+b", "-b", "-a"}));
}

// Counts calls for the member-function entries. Both load functions share one counter, and ok
// decides what LoadBool answers.
struct App {
    int loads = 0;
    int unloads = 0;
    bool ok = true;
    bool LoadBool()
    {
        ++loads;
        return ok;
    }
    void LoadVoid() { ++loads; }
    void Unload() { ++unloads; }
};

TEST(InitList, EntryKinds)
{
    App app;
    int freeLoads = 0;
    InitList::Manager list("AppInitFrontEnd");
    list.Register(std::make_unique<InitList::EntryTemplate>(&app, &App::LoadBool, &App::Unload), "bool member", 1.0f);
    // A void load function cannot report failure, so its step counts as loaded once it returns.
    list.Register(std::make_unique<InitList::EntryTemplate>(&app, &App::LoadVoid, &App::Unload), "void member", 1.0f);
    list.Register(std::make_unique<InitList::EntryTemplate>(InitList::EntryLoadVoid([&] { ++freeLoads; }),
                                                            [&] { ++app.unloads; }),
                  "void function", 1.0f);
    // Loads nothing but still takes its turn in Unload, which suits work needed only on the way
    // out.
    list.Register(std::make_unique<InitList::EntryTemplate>(InitList::NoLoad(), [&] { ++app.unloads; }),
                  "Clear Player Profile", 1.0f);
    list.Register(nullptr, "nothing", 1.0f); // ignored
    EXPECT_EQ(list.GetStepCount(), 4u);

    ASSERT_TRUE(list.LoadAll());
    EXPECT_EQ(app.loads, 2);
    EXPECT_EQ(freeLoads, 1);
    list.Unload();
    // One unload for each of the four steps, including the one without a load function.
    EXPECT_EQ(app.unloads, 4);

    app.ok = false; // the bool member refuses: the void ones never run
    EXPECT_FALSE(list.LoadAll());
    // The earlier 2 plus the refused call. Unloads stay at 4 because the first step failed, so
    // nothing had been loaded before it.
    EXPECT_EQ(app.loads, 3);
    EXPECT_EQ(app.unloads, 4);
}

} // namespace
