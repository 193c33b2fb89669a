/*
 * Keeps one registered factory for the whole program in a function-local static, made on first
 * use, and builds each new holder through it.
 */
#include "Src/GameObj/GameUIHolder.h"

#include <utility>

namespace {

GameUIHolder::Factory& RegisteredGameUIFactory()
{
    static GameUIHolder::Factory factory;
    return factory;
}

} // namespace

void GameUIHolder::SetFactory(Factory factory)
{
    RegisteredGameUIFactory() = std::move(factory);
}

std::unique_ptr<GameUIHolder> GameUIHolder::Create(std::function<void()> onStartButton)
{
    const Factory& factory = RegisteredGameUIFactory();
    return factory ? factory(std::move(onStartButton)) : nullptr;
}
