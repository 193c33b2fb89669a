// What the online service sends the online lobby and team forms: news text,
// the room list, saved teams and a friend list (the bytes taken as UTF-16
// units, split at U+0001). News items are bounded and lose no character
// but the line breaks; the room choice names a listed room (or none for no
// rooms); team and friend names come out bounded and free of controls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamBoxes.h"

namespace {

bool OnlineLobbyFuzzHasControl(const std::u16string& text)
{
    for (char16_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    std::u16string kept;
    for (const std::u16string& item : GameSpyLobbyForm::NewsItems(text)) {
        if (item.size() > GameSpyLobbyForm::kNewsItemCharacters) std::abort();
        kept += item;
    }
    std::u16string expected;
    for (char16_t c : text) {
        if (c != u'\r' && c != u'\n') expected.push_back(c);
    }
    if (kept != expected) std::abort();

    std::vector<std::u16string> fields;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(u'\x01', at);
        if (end == std::u16string::npos) end = text.size();
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<RoomRecord> rooms;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int32_t count = fields[i].empty() ? 0 : static_cast<int32_t>(fields[i][0] % 7);
        rooms.push_back({fields[i], static_cast<int32_t>(i), count, static_cast<int32_t>(fields[i].size() % 7), 0, 0});
    }
    const std::u16string remembered = fields.empty() ? std::u16string() : fields.back();
    for (int flags = 0; flags < 4; ++flags) {
        const int32_t index = GameSpyLobbyForm::ChooseRoomIndex(rooms, remembered, (flags & 1) != 0, (flags & 2) != 0);
        if (index < 0 || index >= static_cast<int32_t>(rooms.size())) std::abort();
    }

    for (const std::u16string& team : GameSpyTeamLoadBox::TeamsOfPlayer(fields, remembered)) {
        if (team.size() > 30 || OnlineLobbyFuzzHasControl(team)) std::abort();
    }
    const std::vector<std::u16string> statuses(fields.rbegin(), fields.rend());
    for (const auto& [name, status] : GameSpyTeamInviteBox::InvitableFriends(fields, statuses)) {
        if (name.size() > 20 || status.size() > 64 || OnlineLobbyFuzzHasControl(name) ||
            OnlineLobbyFuzzHasControl(status)) {
            std::abort();
        }
    }
    return 0;
}
