#include "Src/App/AppRegistry.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/Registry.h"

namespace AppRegistry {

const char* GetProductKey(int32_t productIndex)
{
    switch (productIndex) {
    case kProductGravetide: return "SOFTWARE\\Brannock\\Emberfall - Gravetide";
    default: return nullptr;
    }
}

bool GetValue(int32_t productIndex, const char* valueName, std::string& out)
{
    if (!valueName || !*valueName) return false;
    const char* key = GetProductKey(productIndex);
    if (!key) return false;
    // A key that is not there would be created by the open-or-create call
    // and count as not found; here it is only looked for, so a read leaves
    // the registry as it was.
    if (!Win::Registry::KeyExists(Win::Registry::Root::LocalMachine, key)) {
        dbTracef("AppRegistry::GetValue - Failed to open HKEY_LOCAL_MACHINE\\%s", key);
        return false;
    }
    out.clear();
    std::string value;
    if (!Win::Registry::GetString(Win::Registry::Root::LocalMachine, key, valueName, value)) {
        dbTracef("AppRegistry::GetValue - Failed to read valueName %s", valueName);
        return false;
    }
    out = value;
    return true;
}

} // namespace AppRegistry
