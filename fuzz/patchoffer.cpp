// The online service's answer to the patch check: its location text (the
// bytes taken as UTF-16 units) parsed and checked as an offered update,
// with no key configured and then the address's file name alone. Nothing
// may crash, and a name that passes holds only safe characters.
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchOffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string location;
    for (size_t i = 0; i + 1 < size; i += 2) location.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    PatchOffer offer;
    (void)CheckPatchOffer(location, offer);
    const std::string name = PatchFileName(location);
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == ' ') std::abort();
    }
    if (name.find("..") != std::string::npos) std::abort();
    return 0;
}
