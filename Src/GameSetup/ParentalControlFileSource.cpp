/*
 * Answers for blood and death-decal images ahead of the other "data" sources. The on/off state is
 * fixed when AttachParentalControl builds the source, so a changed setting counts only after
 * removing and attaching it again. Open normalises the path, tests trigger and extension, then
 * opens the replacement through the same alias.
 */
#include "Src/GameSetup/ParentalControlFileSource.h"

#include "Engine/File/ByteStream.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Win/AsciiText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBufferSize = 260;
// Compared with the normalised copy of the path, so new entries need lower case and backslashes or
// they never match.
constexpr const char* kTriggers[] = {"blood_fx_pc", "art\\decals\\death\\"};
constexpr const char* kExtensions[] = {".tga", ".dds", ".bmp", ".jpg"};

} // namespace

std::unique_ptr<ByteStream> ParentalControlFileSource::Open(const char* path, int mode)
{
    if (mode != FilePath::Mode_Read || m_disabled || path == nullptr) return nullptr;
    const size_t length = std::strlen(path);
    if (length == 0 || length >= kBufferSize) return nullptr;

    std::string copy(path);
    size_t lastDot = std::string::npos;
    for (size_t i = 0; i < copy.size(); ++i) {
        char& c = copy[i];
        c = Win::ToLowerAscii(c);
        if (c == '/') c = '\\';
        if (c == '.') lastDot = i;
    }
    if (lastDot == std::string::npos) return nullptr;

    bool triggered = false;
    for (const char* trigger : kTriggers) triggered = triggered || copy.find(trigger) != std::string::npos;
    if (!triggered) return nullptr;

    const std::string extension = copy.substr(lastDot);
    for (const char* known : kExtensions) {
        if (extension != known) continue;
        char replacement[kBufferSize];
        std::snprintf(replacement, sizeof replacement, "data:art\\noblood%s", known);
        // This request can come back to this source, but the replacement's path holds no trigger
        // text, so it is passed on instead of recursing.
        ByteStreamProxy stream = FilePath::OpenStream(replacement, FilePath::Mode_Read);
        return stream.Detach();
    }
    return nullptr;
}

bool AttachParentalControl(ConfigFile& localIni)
{
    int value = 0;
    if (!localIni.GetInt("parentalControl", value)) {
        value = 0;
        localIni.SetInt("parentalControl", 0);
    }
    return FilePath::AddAlias("data", "parentalcontrol", 6000, std::make_unique<ParentalControlFileSource>(value == 0));
}

void RemoveParentalControl()
{
    FilePath::RemoveAlias("data", "parentalcontrol");
}
