#include "Src/GameObj/GUI/MovieWidget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"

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

UI::Rect2f MovieWidget::ClampToScreen(const UI::Rect2f& rect)
{
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // Written so that an edge that is not a number lands on the screen too.
    auto edge = [&](float v, float fallback) { return v == v ? clamp(v) : fallback; };
    return {edge(rect.left, 0.0f), edge(rect.right, 1.0f), edge(rect.top, 0.0f), edge(rect.bottom, 1.0f)};
}

bool MovieWidget::BindMovie(UI::Screen* screen, const char* widgetName)
{
    if (!Bind(screen, widgetName)) return false;
    // A rectangle off the screen in the layout data is the data's fault:
    // the movie is fitted to the screen's part of it instead of stopping
    // the program.
    const UI::Rect2f rect = GetRect();
    const UI::Rect2f fitted = ClampToScreen(rect);
    if (!(fitted == rect) || !(fitted.left < fitted.right && fitted.top < fitted.bottom)) {
        dbWarningf(DB_CODE("UI"), "MOVIE -- Invalid movie widget rect for screen %s, widget %s",
                   screen ? screen->GetName().c_str() : "", widgetName ? widgetName : "");
        SetRect(fitted);
    }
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
        dbTracef("MOV -- Movie does not exist %s", description.c_str());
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
