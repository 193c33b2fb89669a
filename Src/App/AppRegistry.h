#pragma once
// String values that the installation left in the machine part of the
// registry (HKEY_LOCAL_MACHINE), under the key of one product. The lobby's
// forms read "NoAutoPatch" with it. Main thread only.
#include <cstdint>
#include <string>

namespace AppRegistry {

// The product whose key this program reads.
inline constexpr int32_t kProductGravetide = 3;

// The key below HKEY_LOCAL_MACHINE of a product; null for an index that has
// none.
const char* GetProductKey(int32_t productIndex);

// True when the string value was read into `out`. An empty value name, a
// product without a key, a key that does not exist, a missing value and a
// value of another type than text answer false, the last three with a trace
// line; `out` is then empty (or untouched when the key could not be
// opened). Reading never creates the key.
bool GetValue(int32_t productIndex, const char* valueName, std::string& out);

} // namespace AppRegistry
