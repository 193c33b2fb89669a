/*
 * Keeps a single program-wide pointer that Set replaces and Get returns.
 */
#include "Src/GameObj/GameLuaLinks.h"

namespace {
GameLuaLinks* g_gameLuaLinks = nullptr;
} // namespace

void GameLuaLinks::Set(GameLuaLinks* links)
{
    g_gameLuaLinks = links;
}

GameLuaLinks* GameLuaLinks::Get()
{
    return g_gameLuaLinks;
}
