/*
 * Tests how AppRegistry::GetValue reads text values, using a registry file that belongs to the
 * test and is filled through Win::Registry. The main rule it pins is what happens to the output on
 * failure: a value that cannot be read empties it, while an empty name, a product without a key or
 * a missing key leaves it as it was.
 */
#include "Src/App/AppRegistry.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Engine/Win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Win::Registry::Root;

// Written out in full, so a change to the path the product reads makes the tests fail. Product 3
// reads this key in the table below.
constexpr const char* kKey = "SOFTWARE\\Brannock\\Emberfall - Gravetide";

// A registry file of the test's own.
class AppRegistryTest : public RegistryFileTest {
protected:
    // Safe to initialise from m_registry, since the base class is constructed before this member.
    const std::string m_path = m_registry.Path();
};

TEST_F(AppRegistryTest, ReadsTextValuesOfTheProductKey)
{
    ASSERT_TRUE(Win::Registry::SetString(Root::LocalMachine, kKey, "NoAutoPatch", "1"));
    ASSERT_TRUE(Win::Registry::SetString(Root::LocalMachine, kKey, "Empty", ""));
    ASSERT_TRUE(Win::Registry::SetDword(Root::LocalMachine, kKey, "Number", 7));
    // The same name under the user's part of the registry is not read.
    ASSERT_TRUE(Win::Registry::SetString(Root::CurrentUser, kKey, "UserOnly", "x"));

    // One call and everything it may change: result, output text and trace.
    struct Case {
        const char* name;
        int32_t product;
        const char* valueName;
        bool ok;
        const char* value;
        const char* trace; // null: no trace expected
    };
    const Case kCases[] = {
        {"text value", 3, "NoAutoPatch", true, "1", nullptr},
        {"value names ignore case", 3, "noautopatch", true, "1", nullptr},
        {"empty text", 3, "Empty", true, "", nullptr},
        {"number is not text", 3, "Number", false, "", "AppRegistry::GetValue - Failed to read valueName Number"},
        {"missing value", 3, "Missing", false, "", "AppRegistry::GetValue - Failed to read valueName Missing"},
        {"user part is not read", 3, "UserOnly", false, "",
         "AppRegistry::GetValue - Failed to read valueName UserOnly"},
        {"empty name", 3, "", false, "previous", nullptr},
        {"product without a key", 2, "NoAutoPatch", false, "previous", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        // A starting text that no stored value equals, so the output shows whether the call
        // cleared it or left it alone.
        std::string out = "previous";
        EXPECT_EQ(AppRegistry::GetValue(c.product, c.valueName, out), c.ok);
        EXPECT_EQ(out, c.value);
        if (c.trace) {
            EXPECT_TRUE(capture.Contains(c.trace));
        } else {
            // Requires complete silence, not just the absence of one particular line.
            EXPECT_TRUE(capture.Texts().empty());
        }
    }
    std::string out;
    // A null value name must be refused without being dereferenced.
    EXPECT_FALSE(AppRegistry::GetValue(3, nullptr, out));
}

// Nothing is written first, so the key does not exist. The call must fail at opening it, before
// the output is touched, and must create neither the key nor the file.
TEST_F(AppRegistryTest, AMissingKeyIsReportedAndNotCreated)
{
    db::CaptureSink capture;
    std::string out = "kept";
    EXPECT_FALSE(AppRegistry::GetValue(AppRegistry::kProductGravetide, "NoAutoPatch", out));
    EXPECT_TRUE(capture.Contains(
        "AppRegistry::GetValue - Failed to open HKEY_LOCAL_MACHINE\\SOFTWARE\\Brannock\\Emberfall - Gravetide"));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(Win::Registry::KeyExists(Root::LocalMachine, kKey));
    EXPECT_FALSE(std::filesystem::exists(m_path)); // a read writes nothing
}

} // namespace
