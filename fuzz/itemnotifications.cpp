// The item notifications as the long poll brings them: item instances,
// trades with their items and account balances, each a JSON body from the
// online service. Whatever a body holds, the item service must read it
// without reading past its end and keep its local state sound while the
// items go through its version rule and its waiting-event queue.
//
// Input: messages separated by newlines; each begins with one selector
// byte (its value modulo 3 picks the message name), then the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/WorldwideItemService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000) return 0;
    static const char* const kNames[] = {"ItemInstanceMessage", "ItemTradeMessage", "AccountBalanceMessage"};
    Corvex::AsyncJobDriver driver;
    Corvex::NetworkSettings settings;
    Corvex::WorldwideItemService items(driver, settings);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        if (end > start) {
            const char* name = kNames[static_cast<uint8_t>(input[start]) % 3];
            const std::string body = input.substr(start + 1, end - start - 1);
            items.OnNotification(name, 7, Corvex::NarrowString(body.c_str()));
            items.Run();
        }
        start = end + 1;
    }
    return 0;
}
