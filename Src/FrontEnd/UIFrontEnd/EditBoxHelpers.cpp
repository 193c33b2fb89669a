/*
 * Gives edit boxes a character limit, a blank-text test and shared Enter and Escape handling,
 * which reaches the callbacks either through the edit's completion event or through a screen's key
 * events.
 */
#include "Src/FrontEnd/UIFrontEnd/EditBoxHelpers.h"

#include "Engine/UI/ScreenManager.h"

void LimitEditCharacters(UI::EditText& edit, size_t limit)
{
    const size_t own = edit.GetMaxCharacters();
    // An own limit of 0 means none. With `limit` 32, an edit at 0 or 64 becomes 32, while one at
    // 16 stays.
    if (own == 0 || own > limit) edit.SetMaxCharacters(limit);
}

bool IsBlankText(const std::u16string& text)
{
    for (const char16_t c : text) {
        const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
                           c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
        if (!blank) return false;
    }
    return true;
}

void BindEditOkCancel(UI::EditText& edit, const std::function<void()>& ok, const std::function<void()>& cancel)
{
    // Both callbacks are copied into the handler, so whatever they capture must live as long as
    // the binding.
    edit.BindEditTextComplete([ok, cancel](bool cancelled, const std::u16string&) {
        if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return;
        if (cancelled) {
            cancel();
        } else {
            ok();
        }
    });
}

bool HandleOkCancelKey(const Plat::InputEvent& event, const std::function<void()>& ok,
                       const std::function<void()>& cancel)
{
    // Other event kinds are left unhandled, so a key's release does not run the callback a second
    // time.
    if (event.kind != Plat::InputEventKind::Press) return false;
    if (event.key == Plat::InputKey::Enter) {
        ok();
        return true;
    }
    if (event.key == Plat::InputKey::Escape) {
        cancel();
        return true;
    }
    return false;
}
