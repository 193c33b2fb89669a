#pragma once
// An in-game UI that shows nothing: every operation the game calls does
// nothing, it has no game screen and no controllers. Tests derive from it
// and override what their game must see.
#include <cstdint>

#include "Src/GameObj/GameUIHolder.h"

class NullGameUI : public GameUIHolder {
public:
    void CreateLoadScreen() override {}
    void CloseLoadScreen() override {}
    void SetLoadProgress(float) override {}
    void ShowLoadWaitingText() override {}
    void ShowLoadStartButton() override {}
    void CreateGameScreens() override {}
    void DestroyGameScreens() override {}
    void Update(bool, float) override {}
    void ShowStatusMessage(uint32_t) override {}
    void ClearStatusMessage() override {}
    bool HasGameScreen() const override { return false; }
    void* GetGameScreen() const override { return nullptr; }
    void* GetCameraController() const override { return nullptr; }
    void* GetSelectionController() const override { return nullptr; }
};
