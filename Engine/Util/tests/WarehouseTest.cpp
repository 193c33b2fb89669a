/*
 * Drives the resource warehouse with a fake resource type that records its loads and destroys. A
 * request goes through name translation, a look-up by type and name, the type's loader and, if
 * that fails, its substitute; the result is held without a reference until a flush or the
 * warehouse's end gives it back to the type to destroy. Callers add and release their own
 * references, and a flush may take only what has none. The recorded lists show when objects were
 * loaded or destroyed and in which order. Types must outlive the warehouse, since it destroys
 * objects through them.
 */
#include "Engine/Util/Inventory.h"

#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Inv::NamedResource;
using Inv::Resource;
using Inv::ResourceTypeInfo;
using Inv::Warehouse;

struct TestObject : NamedResource {
    bool substitute = false;
    std::function<void()> onDestroy; // lets a test model "release my parts"
};

// A resource type whose loadable names, substitute and destroy are
// observable.
class TestType : public ResourceTypeInfo {
public:
    explicit TestType(const char* name) : m_name(name) {}

    const char* GetTypeName() const override { return m_name; }
    std::unique_ptr<NamedResource> CreateSubstitute(const char* name) const override
    {
        if (!withSubstitute) return nullptr;
        auto object = std::make_unique<TestObject>();
        object->substitute = true;
        object->SetName(name);
        return object;
    }
    // Takes ownership; the object is freed when this returns. The name is noted before onDestroy
    // runs, so for a holder that releases its parts the record shows the holder first. A null
    // object leaves no record.
    void Destroy(std::unique_ptr<NamedResource> object) const override
    {
        if (!object) return;
        destroyed.push_back(object->GetName());
        auto* test = static_cast<TestObject*>(object.get());
        if (test->onDestroy) test->onDestroy();
    }
    // The request is recorded before onLoad runs, so a load that throws or asks the warehouse
    // again is counted too. loadable is looked up only after onLoad, and a name not in it gives
    // null, the failed load.
    std::unique_ptr<NamedResource> LoadByName(const char* name) const override
    {
        loads.push_back(name);
        if (onLoad) onLoad(name);
        if (!loadable.count(name)) return nullptr;
        auto object = std::make_unique<TestObject>();
        object->SetName(name);
        return object;
    }

    std::set<std::string> loadable;
    bool withSubstitute = true;
    std::function<void(const char*)> onLoad;
    // mutable because the overrides that fill these two lists are const.
    mutable std::vector<std::string> loads;
    mutable std::vector<std::string> destroyed;

private:
    const char* m_name;
};

// Returns the concrete type so that a test can set onDestroy before handing the object over.
std::unique_ptr<TestObject> Named(const char* name)
{
    auto object = std::make_unique<TestObject>();
    object->SetName(name);
    return object;
}

// Types are declared before the warehouse: they must outlive it.
class WarehouseTest : public ::testing::Test {
protected:
    TestType model{"Render Model"};
    TestType shader{"Shader"};
    Warehouse store;
};

TEST(InvUtil, TranslateResourceNameForms)
{
    struct Case {
        const char* src;
        bool lower, slashes;
        const char* expected;
    };
    const Case cases[] = {
        {"Art\\EBPs\\MissingModel", true, true, "art/ebps/missingmodel"},
        {"Art\\\\EBPs//Tree", true, true, "art/ebps/tree"},
        {"Art\\Tree", true, false, "art\\tree"},
        {"Art\\Tree", false, true, "Art/Tree"},
        {"Art\\Tree", false, false, "Art\\Tree"},
        {"", true, true, ""},
        {nullptr, true, true, ""},
    };
    for (const Case& c : cases) {
        char dst[Inv::kMaxResourceName];
        // Lower-casing and slash conversion are separate switches. Turning backslashes into
        // slashes also merges doubled ones: "Art\\EBPs//Tree" with two separators at each place
        // becomes "art/ebps/tree". A null source gives an empty string.
        InvUtil::TranslateResourceName(dst, c.src, c.lower, c.slashes);
        EXPECT_STREQ(dst, c.expected) << (c.src ? c.src : "(null)");
    }

    // Over-long names are cut, never written past the buffer.
    const std::string longName(1000, 'A');
    // Eight bytes larger than the function expects and filled with 'x', so a write past
    // kMaxResourceName would be seen in dst[kMaxResourceName].
    char dst[Inv::kMaxResourceName + 8];
    std::fill(std::begin(dst), std::end(dst), 'x');
    InvUtil::TranslateResourceName(dst, longName.c_str(), true, true);
    // One character less than the buffer size: the last place is for the terminator.
    EXPECT_EQ(std::string(dst), std::string(Inv::kMaxResourceName - 1, 'a'));
    EXPECT_EQ(dst[Inv::kMaxResourceName], 'x');
}

TEST_F(WarehouseTest, LoadsOnceUnderTheTranslatedNameThenHandsOutTheHeldOne)
{
    model.loadable = {"art/tree"};
    Resource* first = store.GetResource("Art\\Tree", model);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 0u); // holders add their own reference
    EXPECT_STREQ(first->GetData()->GetName(), "art/tree");

    Resource* again = nullptr;
    store.GetResource(&again, "art/TREE", model);
    EXPECT_EQ(again, first);
    // Two requests with different case and slashes led to one load, and the loader got the
    // translated name.
    EXPECT_EQ(model.loads, std::vector<std::string>{"art/tree"});

    Resource* found = nullptr;
    EXPECT_TRUE(store.FindNamedResource(&found, "ART/tree", model));
    EXPECT_EQ(found, first);
    EXPECT_EQ(store.FindNamedResource("art/tree", model), first);

    // The same name under another type is another resource.
    EXPECT_EQ(store.FindNamedResource("art/tree", shader), nullptr);
    shader.withSubstitute = false;
    EXPECT_EQ(store.GetResource("art/tree", shader), nullptr);
    // The shader type's loader was asked although the model type holds this name: the look-up goes
    // by type and name together.
    EXPECT_EQ(shader.loads.size(), 1u);
}

TEST_F(WarehouseTest, FailedLoadIsSubstitutedOnceOrGivesNull)
{
    Resource* missing = store.GetResource("Art/Missing", model);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->GetDataAs<TestObject>()->substitute);
    // The substitute is held under the requested name: no second load.
    EXPECT_EQ(store.GetResource("art/missing", model), missing);
    EXPECT_EQ(model.loads.size(), 1u);

    model.withSubstitute = false;
    db::CaptureSink capture;
    // Starts as a valid old pointer, so the null afterwards must have been written by the failed
    // request.
    Resource* out = missing;
    store.GetResource(&out, "art/gone", model);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(capture.Contains("Inv: no substitute for 'art/gone' (Render Model)"));
    // Nothing was registered for the failure: the next request tries again.
    store.GetResource(&out, "art/gone", model);
    // One load for art/missing and two for art/gone: a held substitute stops further loads, a
    // plain failure does not.
    EXPECT_EQ(model.loads.size(), 3u);

    EXPECT_EQ(store.GetResource(nullptr, model), nullptr);
}

TEST_F(WarehouseTest, ThrowingLoadIsSubstitutedAndRetriedAfterAFlush)
{
    // The exception comes from inside LoadByName. The warehouse must catch it, log its text and go
    // on to the substitute.
    model.onLoad = [](const char*) { throw std::runtime_error("broken chunk"); };
    db::CaptureSink capture;
    Resource* broken = store.GetResource("art/broken", model);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->GetDataAs<TestObject>()->substitute);
    EXPECT_TRUE(capture.Contains("Inv: loading 'art/broken' (Render Model) failed: broken chunk"));

    // The failed load left nothing marked as loading: once the substitute is
    // flushed, the name loads again instead of reporting a recursion.
    EXPECT_EQ(store.Flush(model), 1u);
    model.onLoad = nullptr;
    model.loadable.insert("art/broken");
    Resource* loaded = store.GetResource("art/broken", model);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetDataAs<TestObject>()->substitute);
}

TEST_F(WarehouseTest, FindNeverLoads)
{
    model.loadable = {"art/tree"};
    // A made-up address used only as a non-null marker; it is never dereferenced.
    Resource* out = reinterpret_cast<Resource*>(&model); // must be overwritten
    EXPECT_FALSE(store.FindNamedResource(&out, "art/tree", model));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(model.loads.empty());
    // A failed find leaves no entry behind, not even a substitute, though this type would offer
    // one.
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST_F(WarehouseTest, AddedResourcesAreFoundAndDuplicatesRefused)
{
    Resource* added = store.AddResource(Named("Shaders\\Water"), shader);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(store.FindNamedResource("shaders/water", shader), added);
    // An added object satisfies GetResource as well, so the loader is not asked, as the empty load
    // list shows.
    EXPECT_EQ(store.GetResource("SHADERS/WATER", shader), added);
    EXPECT_TRUE(shader.loads.empty());

    db::CaptureSink capture;
    EXPECT_EQ(store.AddResource(Named("shaders/water"), shader), nullptr);
    EXPECT_EQ(store.AddResource(Named(""), shader), nullptr);
    EXPECT_EQ(store.AddResource(std::unique_ptr<NamedResource>(), shader), nullptr);
    // Refused objects are destroyed through their type, the held one stays.
    EXPECT_EQ(shader.destroyed, (std::vector<std::string>{"shaders/water", ""}));
    EXPECT_EQ(store.FindNamedResource("shaders/water", shader), added);
    EXPECT_EQ(store.GetCount(shader), 1u);
}

TEST_F(WarehouseTest, HiddenResourcesAreNeverFoundByName)
{
    char a[Inv::kGeneratedNameSize];
    char b[Inv::kGeneratedNameSize];
    store.GenerateName(a);
    store.GenerateName(b);
    EXPECT_STRNE(a, b);

    Resource* hidden = store.AddHiddenResource(Named(a), model);
    ASSERT_NE(hidden, nullptr);
    // Nothing is found even with the exact name; the pointer from AddHiddenResource is the only
    // way to reach the object.
    EXPECT_EQ(store.FindNamedResource(a, model), nullptr);
    // An unnamed hidden object gets a generated name of its own.
    Resource* unnamed = store.AddHiddenResource(std::make_unique<TestObject>(), model);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STRNE(unnamed->GetData()->GetName(), "");
    EXPECT_STRNE(unnamed->GetData()->GetName(), a);

    // A named resource of the same name is independent of the hidden one.
    model.loadable = {a};
    // The name is looked up among named resources only, so the hidden one is no hit and the type
    // loads a new object.
    Resource* named = store.GetResource(a, model);
    EXPECT_NE(named, hidden);
    EXPECT_EQ(store.GetCount(model), 3u);

    hidden->AddRef();
    // The named and the unnamed resource go; the hidden one stays because of the reference just
    // added.
    EXPECT_EQ(store.Flush(model), 2u);
    EXPECT_EQ(store.GetCount(model), 1u);
    hidden->Release();
    // Hidden resources can be flushed by pointer like named ones, once their reference is gone.
    EXPECT_EQ(store.Flush(hidden, model), 1u);
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST_F(WarehouseTest, FramesScopeWhatIsAdded)
{
    EXPECT_STREQ(store.GetFrame(), "");
    {
        db::CaptureSink capture;
        store.PopFrame(); // nothing pushed: logged, harmless
        EXPECT_TRUE(capture.Contains("Inv: PopFrame with no frame pushed"));
    }

    // A model loads in its own frame and borrows a shared shader with its
    // frame popped.
    shader.loadable = {"shared"};
    model.loadable = {"art/tank"};
    model.onLoad = [&](const char* name) {
        // name is the translated resource name, so this opens the frame "art/tank" on top of
        // "level". tank_mesh is added inside it and is recorded under it.
        store.PushFrame(name);
        EXPECT_NE(store.AddResource(Named("tank_mesh"), shader), nullptr);
        // Copied into a string before the pop, as the frame's name is needed again to push it
        // back.
        const std::string frame = store.GetFrame();
        store.PopFrame();
        // With the loader's frame popped, "level" is current, so the shared shader is charged to
        // the level and not to the model that first asked for it.
        EXPECT_NE(store.GetResource("shared", shader), nullptr);
        store.PushFrame(frame.c_str());
        EXPECT_STREQ(store.GetFrame(), "art/tank");
        store.PopFrame();
    };
    store.PushFrame("level");
    ASSERT_NE(store.GetResource("art/tank", model), nullptr);
    // The loader's pushes and pops balance, so the caller gets its own frame back.
    EXPECT_STREQ(store.GetFrame(), "level");
    store.PopFrame();
    EXPECT_STREQ(store.GetFrame(), "");

    Inv::DumpInfo info;
    store.Dump(info);
    ASSERT_EQ(info.types.size(), 2u);
    EXPECT_EQ(info.types[0].typeName, "Render Model");
    ASSERT_EQ(info.types[0].resources.size(), 1u);
    // The model itself counts to "level": its loader had popped its own frame before the warehouse
    // registered the result.
    EXPECT_EQ(info.types[0].resources[0].frame, "level");
    EXPECT_EQ(info.types[1].typeName, "Shader");
    ASSERT_EQ(info.types[1].resources.size(), 2u);
    // Sorted by name within the type: tank_mesh was added first but comes second.
    EXPECT_EQ(info.types[1].resources[0].name, "shared");
    EXPECT_EQ(info.types[1].resources[0].frame, "level");
    EXPECT_EQ(info.types[1].resources[1].name, "tank_mesh");
    EXPECT_EQ(info.types[1].resources[1].frame, "art/tank");
}

TEST_F(WarehouseTest, FlushDropsOnlyUnreferencedResources)
{
    model.loadable = {"a", "b"};
    shader.loadable = {"s"};
    Resource* a = store.GetResource("a", model);
    Resource* b = store.GetResource("b", model);
    Resource* s = store.GetResource("s", shader);
    // Only a is protected; b and s remain at zero references.
    a->AddRef();

    // By type: only that type, only the unreferenced.
    EXPECT_EQ(store.Flush(model), 1u);
    EXPECT_EQ(model.destroyed, std::vector<std::string>{"b"});
    EXPECT_EQ(store.FindNamedResource("a", model), a);
    EXPECT_EQ(store.FindNamedResource("s", shader), s);

    // One object: a referenced one stays, a wrong type finds nothing.
    EXPECT_EQ(store.Flush(a, model), 0u);
    a->Release();
    // The object is unreferenced by now, so the 0 comes from the wrong type alone.
    EXPECT_EQ(store.Flush(a, shader), 0u);
    EXPECT_EQ(store.Flush(a, model), 1u);
    EXPECT_EQ(store.FindNamedResource("a", model), nullptr);

    // Flushed names load again on the next request.
    EXPECT_NE(store.GetResource("b", model), nullptr);
    // b was loaded a second time after its flush, while a, which was held at that point, was
    // loaded once.
    EXPECT_EQ(model.loads, (std::vector<std::string>{"a", "b", "b"}));
    (void)b;

    // Without an argument the flush covers both types: the reloaded b and the shader s.
    EXPECT_EQ(store.Flush(), 2u);
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST_F(WarehouseTest, FlushAllFollowsReleasesMadeByDestroy)
{
    // The model holds the shader; destroying the model releases it, and
    // the same flush must then take the shader too.
    shader.loadable = {"s"};
    Resource* s = store.GetResource("s", shader);
    s->AddRef();
    auto tank = Named("tank");
    // The raw pointer stays valid until this runs, because the reference taken above keeps the
    // shader from being flushed earlier.
    tank->onDestroy = [s] { s->Release(); };
    ASSERT_NE(store.AddResource(std::move(tank), model), nullptr);

    // The shader still had a reference when the flush began. It counts in the same call, so
    // releases made by Destroy are followed until nothing more can go.
    EXPECT_EQ(store.Flush(), 2u);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(shader.destroyed, std::vector<std::string>{"s"});
}

TEST_F(WarehouseTest, ReleaseWithoutReferenceIsIgnored)
{
    model.loadable = {"a"};
    Resource* a = store.GetResource("a", model);
    a->AddRef();
    a->Release();
    db::CaptureSink capture;
    // One release too many. The count is unsigned, so going below zero would wrap to a huge value
    // and the resource could never be flushed again.
    a->Release();
    EXPECT_EQ(a->GetRefCount(), 0u);
    EXPECT_TRUE(capture.Contains("Inv: release of unreferenced resource 'a' ignored"));
}

TEST_F(WarehouseTest, LoaderAskingForItselfGetsNullInsteadOfRecursing)
{
    model.loadable = {"loop"};
    model.withSubstitute = false;
    Resource* inner = reinterpret_cast<Resource*>(&model);
    // Runs inside the load of "loop". The inner request finds that name already loading and
    // returns null without a second LoadByName; then the outer load finishes normally, which is
    // why one load is recorded.
    model.onLoad = [&](const char*) { inner = store.GetResource("loop", model); };
    Resource* outer = store.GetResource("loop", model);
    EXPECT_EQ(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(model.loads.size(), 1u);
}

TEST_F(WarehouseTest, DestroyingTheWarehouseDestroysEverything)
{
    TestType local{"Local"};
    {
        Warehouse temp;
        local.loadable = {"x"};
        // This reference is never released: the warehouse's end does not wait for holders, so
        // pointers kept beyond it are dangling.
        temp.GetResource("x", local)->AddRef(); // even referenced ones
        temp.AddHiddenResource(Named("h"), local);
    }
    // local was declared outside the scope, so it outlives temp and its record can be read here.
    // The hidden resource is destroyed through its type as well.
    EXPECT_EQ(local.destroyed, (std::vector<std::string>{"x", "h"}));
}

// A holder whose type sorts after the type of what it holds (a model and
// its events) still releases a live resource when the warehouse goes.
TEST_F(WarehouseTest, DestroyingTheWarehouseLetsHoldersGoBeforeWhatTheyHold)
{
    // "EventData" sorts before "Render Model", so destroying simply in type order would free the
    // event first, and the holder's Release would then touch a dead object.
    TestType events{"EventData"};
    TestType holders{"Render Model"};
    {
        Warehouse temp;
        events.loadable = {"ev"};
        Resource* ev = temp.GetResource("ev", events);
        // This reference marks ev as held; tank has none and so can go first, and its onDestroy
        // then brings ev to zero.
        ev->AddRef();
        auto tank = Named("tank");
        tank->onDestroy = [ev] { ev->Release(); };
        ASSERT_NE(temp.AddResource(std::move(tank), holders), nullptr);
    }
    EXPECT_EQ(holders.destroyed, std::vector<std::string>{"tank"});
    EXPECT_EQ(events.destroyed, std::vector<std::string>{"ev"});
}

TEST(WarehouseSingleton, SetupInstanceShutdown)
{
    // The instance is process-wide, so this fails if an earlier test in the same program left a
    // warehouse set up.
    ASSERT_FALSE(Warehouse::IsSetup());
    // Asking for the instance before Setup is a fatal error and not a lazy creation; callers must
    // set up first.
    EXPECT_THROW(Warehouse::Instance(), db::FatalError);
    Warehouse::Setup();
    Warehouse& one = Warehouse::Instance();
    Warehouse::Setup(); // ignored: still the same warehouse
    EXPECT_EQ(&Warehouse::Instance(), &one);
    Warehouse::Shutdown();
    EXPECT_FALSE(Warehouse::IsSetup());
    Warehouse::Shutdown(); // ignored
}

} // namespace
