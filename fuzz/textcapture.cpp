// The text capture (Engine/Plat/Input.h) fed with typed text from the
// display: the bytes are pieces split at 0 bytes. A piece "\1 k" is a key
// event (k picks the key and its kind), any other piece typed text as it
// came (UTF-8 or not). The first byte sets the line's limit, the second
// the size of the buffer the line is read into. After every piece the
// line must keep its limit, the cursor must lie inside it, no character
// may be cut in half and the read must be terminated inside the buffer.
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kKeys[] = {Plat::InputKey::Backspace, Plat::InputKey::Delete,
                             Plat::InputKey::Left,      Plat::InputKey::Right,
                             Plat::InputKey::Home,      Plat::InputKey::End,
                             Plat::InputKey::Enter,     Plat::InputKey::Escape,
                             Plat::InputKey::Tab,       'A'};
constexpr int32_t kKinds[] = {Plat::InputEventKind::Press, Plat::InputEventKind::KeyOther,
                              Plat::InputEventKind::Release};

void Check(int32_t limit, size_t bufferSize)
{
    std::vector<char16_t> whole(300, u'#');
    int32_t cursor = -1;
    if (!Plat::Input::GetTextInfo(whole.data(), whole.size(), cursor)) std::abort();
    const std::u16string line(whole.data());
    if (line.size() > static_cast<size_t>(limit) || line.size() > Plat::Input::kMaxTextCapture) std::abort();
    if (cursor < 0 || static_cast<size_t>(cursor) > line.size()) std::abort();
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t u = line[i];
        const bool high = u >= 0xd800 && u < 0xdc00;
        const bool low = u >= 0xdc00 && u < 0xe000;
        if (high && (i + 1 >= line.size() || line[i + 1] < 0xdc00 || line[i + 1] >= 0xe000)) std::abort();
        if (low && (i == 0 || line[i - 1] < 0xd800 || line[i - 1] >= 0xdc00)) std::abort();
    }
    // A cut read into a small buffer ends inside it.
    std::vector<char16_t> small(bufferSize + 1, u'#');
    if (!Plat::Input::GetTextInfo(small.data(), bufferSize, cursor)) std::abort();
    if (small[bufferSize] != u'#') std::abort();
    size_t n = 0;
    while (n < bufferSize && small[n] != 0) ++n;
    if (n == bufferSize || static_cast<size_t>(cursor) > n) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (size < 2) return 0;
    const int32_t limit = data[0];
    const size_t bufferSize = static_cast<size_t>(data[1] % 64) + 1;
    Plat::Input::Setup(false, 0);
    Plat::Input::EnableTextCapture(u"start", -1, limit, nullptr, "fuzz", 0, 0);
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('\0', at);
        if (end == std::string::npos) end = rest.size();
        const std::string piece = rest.substr(at, end - at);
        if (piece.size() == 2 && piece[0] == '\1') {
            const auto k = static_cast<uint8_t>(piece[1]);
            Plat::InputEvent event;
            event.kind = kKinds[(k / 16) % std::size(kKinds)];
            event.key = kKeys[k % std::size(kKeys)];
            Plat::Input::PushEvent(event);
        } else {
            Plat::Input::PushText(piece.c_str());
        }
        Plat::Input::Poll();
        Plat::InputEvent event;
        while (Plat::Input::PopEvent(event)) {}
        Check(limit, bufferSize);
        at = end + 1;
    }
    Plat::Input::Shutdown();
    return 0;
}
