#include "Src/GameObj/GameUIHolder.h"

namespace {
GameUIHolder::Factory& RegisteredFactory()
{
    static GameUIHolder::Factory factory;
    return factory;
}
} // namespace

void GameUIHolder::SetFactory(Factory factory)
{
    RegisteredFactory() = std::move(factory);
}

std::unique_ptr<GameUIHolder> GameUIHolder::Create(std::function<void()> onStartButton)
{
    const Factory& factory = RegisteredFactory();
    return factory ? factory(std::move(onStartButton)) : nullptr;
}
