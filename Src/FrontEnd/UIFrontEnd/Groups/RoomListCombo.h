#pragma once
// The drop-down of chat rooms on the online lobby screen: a copy of every
// room the lobby reports, each shown by its name and player count. The
// form selects the room it has joined without hearing of it again; the
// user's choice of room is reported.
//
// Main thread only. Built and destroyed with the lobby form.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"

// A room as the lobby reports it; the id is the key.
struct RoomRecord {
    std::u16string name;
    int32_t id = 0;
    int32_t playerCount = 0;
    int32_t maxPlayers = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

class RoomListCombo : public UI::TextComboBox {
public:
    // None (null) when nothing is selected.
    using RoomSelectedCallback = std::function<void(const RoomRecord* room)>;

    RoomListCombo(const char* screen, const char* widget);

    // A known id updates its record and text; a new one is appended.
    void AddOrUpdateRoom(const RoomRecord& room);
    void Clear();
    // Selects the room's item without reporting it.
    void SelectRoom(int32_t id);
    size_t GetRoomCount() const { return m_rooms.size(); }
    // Null for an index out of range.
    const RoomRecord* GetRoom(size_t index) const { return index < m_rooms.size() ? &m_rooms[index] : nullptr; }
    void BindRoomSelected(RoomSelectedCallback callback) { m_selected = std::move(callback); }

private:
    void OnSelChanged(int32_t index);
    const RoomRecord* FindRoom(int32_t id) const;

    std::vector<RoomRecord> m_rooms; // in the order first reported
    RoomSelectedCallback m_selected;
    bool m_updating = false;
};
