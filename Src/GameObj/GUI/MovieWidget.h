#pragma once
// A widget that plays a full-motion movie over its rectangle: the overlay
// form's "ctmMovie" and any other custom widget bound to it.
//
// Play opens the movie's description "movies:<name>.lua" through the movie
// player that the application registers (SetPlayerFactory: the program's
// movie manager), starts it and advances it in the widget's update; when the
// movie ends (or Stop asks for it) the finished callback runs once. Without
// a registered player, or when the description does not open or the movie
// does not start, Play is false and nothing plays. The widget's visibility
// is its owner's to set. Main thread only.
#include "Engine/UI/Widget.h"

#include <functional>
#include <memory>
#include <string>

class MovieWidget : public UI::CustomWidget {
public:
    // One open movie, as the movie library plays it.
    class Player {
    public:
        virtual ~Player() = default;
        // The description path ("movies:<name>.lua") and the play
        // parameter; false when it does not open or start.
        virtual bool Open(const std::string& description, float parameter) = 0;
        // Advances by dt seconds; false once the movie has ended.
        virtual bool Update(float dt) = 0;
        virtual void Render(const UI::Rect2f& rect) = 0;
        // Closes the movie (also when it has not ended).
        virtual void Close() = 0;
    };
    using PlayerFactory = std::function<std::unique_ptr<Player>()>;
    // Process-wide: the application sets it when the movie library is up and
    // clears it (empty) when it goes.
    static void SetPlayerFactory(PlayerFactory factory);

    MovieWidget() = default;
    ~MovieWidget() override;

    // Binds the widget and its update and render handlers. A rectangle that
    // reaches outside the screen (0 to 1 on both axes) or is empty is
    // clamped to the screen with the warning "MOVIE -- Invalid movie widget
    // rect for screen %s, widget %s" (an empty one then shows nothing).
    bool BindMovie(UI::Screen* screen, const char* widgetName);
    static UI::Rect2f ClampToScreen(const UI::Rect2f& rect);
    bool Play(const char* name, std::function<void()> finished, float parameter);
    // Closes the movie; runs the finished callback when asked.
    void Stop(bool runCallback);
    bool IsPlaying() const { return m_player != nullptr; }

private:
    void Advance(float dt);

    std::unique_ptr<Player> m_player;
    std::function<void()> m_finished;
};
