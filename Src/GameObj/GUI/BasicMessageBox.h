#pragma once
// The in-game question box: the shared box (UIMessageBox) as the running
// game's screens hold it, on a screen of the same name ("MessageBox"). The
// pause dialog shows its notices in it (a save asked for while a
// mission-script event runs).
#include "Src/GameObj/GUI/UIMessageBox.h"

class BasicMessageBox final : public UIMessageBox {
public:
    const char* GetScreenName() const override { return "MessageBox"; }
};
