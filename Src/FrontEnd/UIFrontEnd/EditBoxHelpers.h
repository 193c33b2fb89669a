#pragma once
// What the small entry boxes of the multiplayer menus (the create-game box,
// the password box, the direct-connection prompt) do alike with their edit
// fields and keys. Main thread only.
#include <cstddef>
#include <functional>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"

// Lowers an edit's own character limit to `limit` when it has none or a
// larger one.
void LimitEditCharacters(UI::EditText& edit, size_t limit);
// True when the text is empty or holds only white space.
bool IsBlankText(const std::u16string& text);
// An edit holds the keyboard while the player types: Enter typed into it
// runs `ok`, Escape `cancel`, except while the message box is up (the keys
// are the box's then).
void BindEditOkCancel(UI::EditText& edit, const std::function<void()>& ok, const std::function<void()>& cancel);
// A screen's input handler for Enter (`ok`) and Escape (`cancel`): true
// when the event was one of them, pressed.
bool HandleOkCancelKey(const Plat::InputEvent& event, const std::function<void()>& ok,
                       const std::function<void()>& cancel);
