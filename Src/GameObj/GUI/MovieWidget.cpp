#include "Src/GameObj/GUI/MovieWidget.h"

#include "Engine/Debug/Debug.h"

#include <utility>

namespace {

MovieWidget::PlayerFactory& Factory()
{
    static MovieWidget::PlayerFactory factory;
    return factory;
}

} // namespace

void MovieWidget::SetPlayerFactory(PlayerFactory factory)
{
    Factory() = std::move(factory);
}

MovieWidget::~MovieWidget()
{
    if (m_player) m_player->Close();
}

bool MovieWidget::BindMovie(UI::Screen* screen, const char* widgetName)
{
    if (!Bind(screen, widgetName)) return false;
    BindUpdate([this](float dt) { Advance(dt); });
    BindRender([this] {
        if (m_player) m_player->Render(GetRect());
    });
    return true;
}

bool MovieWidget::Play(const char* name, std::function<void()> finished, float parameter)
{
    Stop(false);
    if (name == nullptr || *name == '\0' || !Factory()) return false;
    std::unique_ptr<Player> player = Factory()();
    if (!player) return false;
    const std::string description = std::string("movies:") + name + ".lua";
    if (!player->Open(description, parameter)) {
        dbTracef("UI -- Movie '%s' does not start", description.c_str());
        return false;
    }
    m_player = std::move(player);
    m_finished = std::move(finished);
    return true;
}

void MovieWidget::Stop(bool runCallback)
{
    if (!m_player) return;
    std::unique_ptr<Player> player = std::move(m_player);
    std::function<void()> finished = std::move(m_finished);
    m_finished = nullptr;
    player->Close();
    // The callback may play the next movie on this widget.
    if (runCallback && finished) finished();
}

void MovieWidget::Advance(float dt)
{
    if (m_player && !m_player->Update(dt)) Stop(true);
}
