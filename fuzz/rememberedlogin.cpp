// The remembered online log-on file ("player:online_login.token"): the
// bytes as the file, read for a nickname. Nothing may crash, and a token is
// only ever handed out for the nickname the file names.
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
    if (!ReadRememberedToken(u"").empty()) std::abort();
    (void)ReadRememberedToken(u"Ann");
    SetRememberedLoginPath("");
    return 0;
}
