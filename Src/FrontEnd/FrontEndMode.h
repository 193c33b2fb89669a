#pragma once
// Which road the player took through the front end: the menus return there
// after a game or a question (the online lobby in the multiplayer mode).
// Main thread only.
#include <cstdint>

enum FrontEndMode : int32_t {
    FEM_None = 0,        // campaign, or nothing chosen yet
    FEM_Skirmish = 1,    // the skirmish set-up
    FEM_Multiplayer = 2, // the online lobby
    FEM_MainMenu = 3,
};

void SetFrontEndMode(int32_t mode);
int32_t GetFrontEndMode();
