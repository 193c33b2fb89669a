/*
 * Keeps one nickname and its log-on token in a small text file, and clears a stored password out
 * of a profile. RememberLogin first drops what was kept, then asks the token provider for a new
 * token and writes it through RememberedWriteFile. ReadRememberedToken and ForgetRememberedLogin
 * both go through RememberedReadFile, which accepts the three-line layout RememberLogin writes.
 * GetRememberedLoginPath decides the place for all of them, so a path set later makes them look at
 * another file.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/RememberedLogin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"

namespace {

std::string g_loginPath;

constexpr const char* kRememberedMagic = "gravetide-login-token 1";
constexpr size_t kRememberedFileLimit = 4096;

// Texts as hex of their UTF-16 units: no line break or other byte of them
// can break the file's lines.
std::string RememberedHex(const std::u16string& text)
{
    // Four lower-case digits per unit, highest first: u'A' (0x0041) becomes "0041".
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char16_t c : text) {
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(c >> shift) & 15]);
    }
    return out;
}

std::u16string RememberedFromHex(const std::string& hex)
{
    std::u16string out;
    // An empty result stands for malformed input as well as for empty text; RememberedReadFile
    // refuses both.
    if (hex.size() % 4 != 0) return out;
    for (size_t i = 0; i < hex.size(); i += 4) {
        char16_t unit = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = hex[i + j];
            int value = -1;
            if (c >= '0' && c <= '9') value = c - '0';
            if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
            // Upper-case digits are refused too, since RememberedHex writes lower case.
            if (value < 0) return {};
            unit = static_cast<char16_t>(unit * 16 + value);
        }
        out.push_back(unit);
    }
    return out;
}

bool RememberedWriteFile(const std::string& path, const std::string& text)
{
    // The temporary sits beside the target because rename replaces a file in one step only within
    // one file system. A leftover must go first, as O_EXCL refuses an existing name.
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The umask can only lower the mode asked for; set it exactly.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t written = 0;
    while (ok && written < text.size()) {
        // write may take fewer bytes than asked for, so the loop carries on from what was
        // accepted.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the final name does not come to stand for data still
    // unwritten.
    ok = ok && ::fsync(fd) == 0;
    // close stands left of the && so that the descriptor is released after an earlier failure too.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// The file's nickname and token; false when there is no valid file.
bool RememberedReadFile(std::u16string& nickName, std::u16string& token)
{
    const std::string path = GetRememberedLoginPath();
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > kRememberedFileLimit) return false;
    const size_t first = text.find('\n');
    // Each search runs only if the one before succeeded: npos + 1 is 0 and would start again at
    // the top. The third line feed is required, so a file cut off inside the token is refused.
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    if (third == std::string::npos || text.substr(0, first) != kRememberedMagic) return false;
    nickName = RememberedFromHex(text.substr(first + 1, second - first - 1));
    token = RememberedFromHex(text.substr(second + 1, third - second - 1));
    return !nickName.empty() && !token.empty();
}

} // namespace

void SetRememberedLoginPath(const std::string& path)
{
    g_loginPath = path;
}

std::string GetRememberedLoginPath()
{
    if (!g_loginPath.empty()) return g_loginPath;
    std::string path = "player:online_login.token";
    if (!FilePath::ConvertFromAlias(path, FilePath::Mode_Write)) return {};
    return path;
}

std::u16string ReadRememberedToken(const std::u16string& nickName)
{
    std::u16string who;
    std::u16string token;
    // The nickname must match exactly, letter case included.
    if (nickName.empty() || !RememberedReadFile(who, token) || who != nickName) return {};
    return token;
}

bool RememberLogin(const std::u16string& nickName)
{
    // Done before any check, so a failure further down leaves no older log-on behind.
    ForgetRememberedLogin();
    OnlineLoginTokens* tokens = GetOnlineLoginTokens();
    const std::string path = GetRememberedLoginPath();
    if (tokens == nullptr || path.empty() || nickName.empty()) return false;
    const std::u16string token = tokens->IssueToken(nickName);
    if (token.empty()) return false;
    const std::string text =
        std::string(kRememberedMagic) + "\n" + RememberedHex(nickName) + "\n" + RememberedHex(token) + "\n";
    if (!RememberedWriteFile(path, text)) {
        dbTracef("FE -- the remembered log-on could not be written");
        // Without the file nobody would hold this token any more, so it is given back at once.
        tokens->RevokeToken(token);
        return false;
    }
    return true;
}

void ForgetRememberedLogin()
{
    std::u16string who;
    std::u16string token;
    if (!RememberedReadFile(who, token)) {
        // A refused file may already have filled the token, for instance when its nickname is
        // empty; such a token is not revoked. The file is still deleted below.
        token.clear();
    }
    if (!token.empty()) {
        if (OnlineLoginTokens* tokens = GetOnlineLoginTokens()) tokens->RevokeToken(token);
    }
    const std::string path = GetRememberedLoginPath();
    if (!path.empty()) ::unlink(path.c_str());
}

std::u16string TakeProfilePassword(LuaConfig& profile)
{
    std::u16string password;
    profile.PushTable("player_info");
    if (!LCGetWString(profile, "password", password) || password.size() > 200) password.clear();
    if (!password.empty()) {
        dbTracef("FE -- a stored password was removed from the profile");
        LCSetWString(profile, "password", u"");
    }
    profile.PopTable();
    return password;
}
