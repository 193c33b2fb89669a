// The remembered online log-on file ("player:online_login.token"): the
// bytes as the file, read for a nickname. Nothing may crash, and a token is
// only ever handed out with its mark.
#include "Src/FrontEnd/UIFrontEnd/Forms/RememberedLogin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::TempFolder folder;
    SetRememberedLoginPath(folder.WriteFile("online_login.token", data, size));
    for (const char16_t* nick : {u"Ann", u""}) {
        const std::u16string token = ReadRememberedToken(nick);
        if (!token.empty() && token.rfind(kRememberedTokenPrefix, 0) != 0) std::abort();
    }
    SetRememberedLoginPath("");
    return 0;
}
