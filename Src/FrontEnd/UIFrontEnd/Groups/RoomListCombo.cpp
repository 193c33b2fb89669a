/*
 * Keeps a vector of room records in step with the items of a combo box, joined by the room id that
 * each item carries as its data. A report from the lobby updates or appends the record, then
 * rewrites the text of the matching item. A selection travels the other way, from item to id to
 * record to callback. The shared updating flag silences the selection handler while the code
 * itself changes the items.
 */
#include "Src/FrontEnd/UIFrontEnd/Groups/RoomListCombo.h"

#include <algorithm>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"

namespace {

constexpr uint32_t kRoomItemText = 23044; // room name, player count

int32_t FindRoomItem(const UI::TextComboBox& combo, int32_t id)
{
    const int32_t count = combo.GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        if (combo.GetItemData(i) == id) return i;
    }
    return UI::TextListBox::LBI_Null;
}

} // namespace

RoomListCombo::RoomListCombo(const char* screen, const char* widget)
{
    UI::Screen* s = screen ? UI::ScreenManager::i().FindScreen(screen) : nullptr;
    if (!s || !Bind(s, widget)) return;
    BindListBoxSelChanged([this](int32_t index) { OnSelChanged(index); });
}

const RoomRecord* RoomListCombo::FindRoom(int32_t id) const
{
    const auto it = std::find_if(m_rooms.begin(), m_rooms.end(), [id](const RoomRecord& r) { return r.id == id; });
    return it == m_rooms.end() ? nullptr : &*it;
}

void RoomListCombo::AddOrUpdateRoom(const RoomRecord& room)
{
    m_updating = true;
    auto it = std::find_if(m_rooms.begin(), m_rooms.end(), [&](const RoomRecord& r) { return r.id == room.id; });
    if (it == m_rooms.end()) {
        m_rooms.push_back(room);
        // Added with no text, because the code below writes it the same way for new and known
        // rooms.
        AddItem("", std::u16string(), room.id, false);
    } else {
        *it = room;
    }
    const int32_t item = FindRoomItem(*this, room.id);
    if (item != LBI_Null && GetWidget()) {
        char16_t count[16];
        Localizer::ConvertNumber2Localized("%d", room.playerCount, count);
        GetWidget()->items[static_cast<size_t>(item)].text =
            Localizer::FormatText(kRoomItemText, room.name, count).text;
    }
    m_updating = false;
}

void RoomListCombo::Clear()
{
    m_updating = true;
    DeleteAllItems();
    m_rooms.clear();
    m_updating = false;
}

void RoomListCombo::SelectRoom(int32_t id)
{
    m_updating = true;
    const int32_t item = FindRoomItem(*this, id);
    if (item != LBI_Null) SelectItem(item);
    m_updating = false;
}

void RoomListCombo::OnSelChanged(int32_t index)
{
    if (m_updating || !m_selected) return;
    const RoomRecord* room = index == LBI_Null ? nullptr : FindRoom(GetItemData(index));
    if (!room) {
        m_selected(nullptr);
        return;
    }
    // The callback gets a copy, since it may add or clear rooms and so invalidate a pointer into
    // the vector.
    const RoomRecord copy = *room;
    m_selected(&copy);
}
