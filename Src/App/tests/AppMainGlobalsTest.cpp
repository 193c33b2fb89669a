// The program's global objects: built in their order before the
// application's life, and gone again afterwards.
#include "Src/App/AppGlobals.h"

#include "Engine/CrashReport/MiniDmpSender.h"
#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Plat/App.h"
#include "Engine/Script/LuaLibrary.h"
#include "Src/App/TellanApp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Builds an AppGlobals object and checks what it makes reachable for the rest of the program: the
// crash sender, the application, the GSPeer object and the script libraries. The accessors used
// are mostly static, so the same questions can be asked after the object is gone, when each must
// answer null. A second test reads the start-up lists that the application fills while it is being
// built, before any step has run.
const char* const kStartLibraries[] = {"gameobj_game", "game_misc", "lib_localizer", "lualib_quon",    "luacameralib",
                                       "GameEngine",   "Sound",     "luanisletlib",  "luaanimatorlib", "blueprint"};

TEST(AppMainGlobalsTest, GlobalsExistInOrderAndGoAgain)
{
    {
        AppGlobals globals;
        MiniDmpSender* sender = AppGlobals::GetCrashSender();
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(sender->GetDatabase(), "Qwy_Gravetide");
        EXPECT_EQ(sender->GetApplication(), "Gravetide");
        EXPECT_EQ(sender->GetAppIdentifier(), "AppIdNil");
        EXPECT_EQ(sender->GetFlags(), 0x2016u);
        // The application object was built after the sender and handed it on.
        EXPECT_EQ(dbCrashGetSender(), sender);
        EXPECT_EQ(Plat::App::GetApplication(), &globals.GetApp());
        EXPECT_EQ(TellanApp::Instance(), &globals.GetApp());
        EXPECT_NE(GSPeer::Instance(), nullptr);

        // A set drops duplicates, so two names that led to the same library, or two that were not
        // found, would leave fewer than ten entries.
        std::set<LuaLibrary*> libraries;
        for (const char* name : kStartLibraries) {
            LuaLibrary* library = LuaLibMan::FindLibrary(name);
            EXPECT_NE(library, nullptr) << name;
            libraries.insert(library);
        }
        EXPECT_EQ(libraries.size(), std::size(kStartLibraries)) << "one library per name";
    }
    EXPECT_EQ(AppGlobals::GetCrashSender(), nullptr);
    EXPECT_EQ(dbCrashGetSender(), nullptr);
    EXPECT_EQ(TellanApp::Instance(), nullptr);
    EXPECT_EQ(GSPeer::Instance(), nullptr);
    for (const char* name : kStartLibraries) EXPECT_EQ(LuaLibMan::FindLibrary(name), nullptr) << name;
}

TEST(AppMainGlobalsTest, TheApplicationRegistersItsFiveListsInOrder)
{
    AppGlobals globals;
    ApplicationData& data = globals.GetApp().GetData();
    EXPECT_EQ(data.appInitGlobal.GetName(), "AppInitGlobal");
    EXPECT_EQ(data.appInitDevices.GetName(), "AppInitDevices");
    EXPECT_EQ(data.appInitMod.GetName(), "AppInitMod");
    EXPECT_EQ(data.appInitFrontEnd.GetName(), "AppInitFrontEnd");
    EXPECT_EQ(data.appInitProfile.GetName(), "AppInitProfile");
    EXPECT_GT(data.appInitGlobal.GetStepCount(), 0u);
    EXPECT_GT(data.appInitDevices.GetStepCount(), 0u);
    // The front end list is held to exactly one step, while the two lists above need only be
    // filled; a second front end step means changing this number.
    EXPECT_EQ(data.appInitFrontEnd.GetStepCount(), 1u);
    EXPECT_EQ(data.appInitGlobal.GetLoadedCount(), 0u) << "nothing loads before the life starts";
}

} // namespace
