#pragma once
// The Flash widget: a screen's Flash movie as the program drives it.
//
// The widget's movie (SwfMovie, held by the widget of kind WidgetKind::Swf)
// plays the screen's movie file through the Flash-UI kit's player
// (Gfx::Movie, Engine/Gfx/Movie.h) when its screen file names one ("movie"
// of the "swf" entry, ScreenFile.h), and records what the program asks of
// it either way:
//  - Invoke formats its arguments with the printf-style format ("%d" and
//    "%i" integers, "%u" unsigned, "%s" narrow texts, "%ls" wide texts,
//    "%%" a percent sign), records (method, formatted text), runs the
//    movie's function of that name with the arguments one by one, and
//    returns the answer a test scripted for that method, else what the
//    function returned ("" by default), all before it returns, as the
//    movie's function would run at once. The arguments are typed values
//    (SwfArg), not C varargs, so a format that names more or other
//    arguments than were given reads nothing it should not: the call is
//    recorded with what matches and one "UI --" trace line says what did
//    not. A function the movie lacks does nothing.
//  - The movie talks back through commands (SendCommand): a command names a
//    bound event ("OnScreenExitEnd"), or is one of the button commands
//    kButtonClicked, kButtonRollOver, kButtonRollOut with the button's name
//    as its argument text. A command that no button or event binding claims
//    goes to the unrecognised-command handlers with its argument text. The
//    player's commands (the pointer over its buttons, its events) are sent
//    by the screen manager (DispatchPlayerCommands) after the input that
//    made them and at each update, never inside an Invoke; tests and input
//    files ("swf click @Screen/button", Engine/Plat/InputReplay.h) send them
//    by name.
//
// Handlers belong to the proxy that bound them and go with it (as every
// widget handler does, Widget.h); a handler may unload the screen that holds
// the movie, and nothing more is read from it then.
//
// Main thread only.
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Gfx {
class Movie;
}

namespace UI {

class SwfWidget;

// One argument of an Invoke: an integer, a narrow text or a wide text.
class SwfArg {
public:
    enum class Kind : uint8_t { Integer, Narrow, Wide };

    SwfArg(int value) : m_kind(Kind::Integer), m_integer(value) {}
    SwfArg(unsigned value) : m_kind(Kind::Integer), m_integer(value) {}
    SwfArg(long value) : m_kind(Kind::Integer), m_integer(value) {}
    SwfArg(long long value) : m_kind(Kind::Integer), m_integer(value) {}
    SwfArg(unsigned long value) : m_kind(Kind::Integer), m_integer(static_cast<int64_t>(value)) {}
    SwfArg(unsigned long long value) : m_kind(Kind::Integer), m_integer(static_cast<int64_t>(value)) {}
    SwfArg(bool value) : m_kind(Kind::Integer), m_integer(value ? 1 : 0) {}
    SwfArg(const char* value) : m_kind(Kind::Narrow), m_narrow(value ? value : "") {}
    SwfArg(const std::string& value) : m_kind(Kind::Narrow), m_narrow(value) {}
    SwfArg(const char16_t* value) : m_kind(Kind::Wide), m_wide(value ? value : u"") {}
    SwfArg(const std::u16string& value) : m_kind(Kind::Wide), m_wide(value) {}
    SwfArg(const LocString& value) : m_kind(Kind::Wide), m_wide(value.text) {}
    // A platform wide text (UTF-32 here), taken code point by code point.
    SwfArg(const wchar_t* value);

    Kind GetKind() const { return m_kind; }
    int64_t GetInteger() const { return m_integer; }
    const std::string& GetNarrow() const { return m_narrow; }
    const std::u16string& GetWide() const { return m_wide; }

private:
    Kind m_kind;
    int64_t m_integer = 0;
    std::string m_narrow;
    std::u16string m_wide;
};

// The text a format makes of its arguments (UTF-8). `problem` is empty when
// every conversion had an argument of its kind and every argument was used;
// otherwise it says what was wrong (a conversion without an argument or of
// another kind writes nothing; an unknown conversion stays as it stands).
std::string FormatSwfArguments(const char* format, const std::vector<SwfArg>& args, std::string& problem);

// One Invoke as the movie received it.
struct SwfCall {
    std::string method;
    std::string arguments;

    bool operator==(const SwfCall&) const = default;
};

class SwfMovie {
public:
    // The button commands (their argument text is the button's name).
    static constexpr const char* kButtonClicked = "ButtonClicked";
    static constexpr const char* kButtonRollOver = "ButtonRollOver";
    static constexpr const char* kButtonRollOut = "ButtonRollOut";

    // A button's or an event's handler gets the button's or event's name.
    using NameHandler = std::function<void(const std::string& name)>;
    // An unclaimed command: its name and its argument text.
    using CommandHandler = std::function<void(const std::string& command, const std::string& arguments)>;

    // `life` is the widget's life token: firing stops once it expires.
    explicit SwfMovie(std::weak_ptr<int> life);
    ~SwfMovie();
    SwfMovie(const SwfMovie&) = delete;
    SwfMovie& operator=(const SwfMovie&) = delete;

    // What Invoke records, runs and answers; `args` are the arguments one
    // by one (UTF-8) for the player.
    std::string Call(const char* method, const std::string& arguments, const std::vector<std::string>& args = {});

    // The movie that plays (null: a recorder only). Set by the screen
    // file's reader, or by a test.
    void SetPlayer(std::unique_ptr<Gfx::Movie> player);
    Gfx::Movie* GetPlayer() const { return m_player.get(); }
    // Pictures of the movie the render proxy could not load: asked for once
    // (each failure is one warning of the proxy), then drawn as their fill.
    bool IsImageMissing(const std::string& name) const { return m_missingImages.count(name) != 0; }
    void MarkImageMissing(const std::string& name) { m_missingImages.insert(name); }
    // Sends the commands the player has due, in order (see the top
    // comment); stops when a handler took the widget away. False when it
    // did (nothing of this movie may be touched then).
    bool DispatchPlayerCommands();
    const std::vector<SwfCall>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // The text Invoke of that method returns from now on.
    void SetAnswer(const std::string& method, const std::string& answer) { m_answers[method] = answer; }

    void AddButtonClicked(const WidgetProxy* owner, const std::string& button, NameHandler handler);
    void AddButtonRollOver(const WidgetProxy* owner, const std::string& button, NameHandler handler);
    void AddButtonRollOut(const WidgetProxy* owner, const std::string& button, NameHandler handler);
    void AddEvent(const WidgetProxy* owner, const std::string& event, NameHandler handler);
    void AddUnrecognizedCommand(const WidgetProxy* owner, CommandHandler handler);
    // Drops every handler of that proxy.
    void Drop(const WidgetProxy* owner);

    // A command of the movie (see the top comment). True when a handler
    // received it.
    bool SendCommand(const std::string& command, const std::string& arguments);
    bool ClickButton(const std::string& button) { return SendCommand(kButtonClicked, button); }
    bool RollOverButton(const std::string& button) { return SendCommand(kButtonRollOver, button); }
    bool RollOutButton(const std::string& button) { return SendCommand(kButtonRollOut, button); }
    bool SendEvent(const std::string& event) { return SendCommand(event, ""); }

private:
    using NameHandlers = std::map<std::string, OwnedHandlers<NameHandler>>;
    static bool FireNamed(const std::weak_ptr<int>& life, NameHandlers& handlers, const std::string& name);

    std::weak_ptr<int> m_life;
    std::unique_ptr<Gfx::Movie> m_player;
    std::set<std::string> m_missingImages;
    std::vector<SwfCall> m_calls;
    std::map<std::string, std::string> m_answers;
    NameHandlers m_clicked;
    NameHandlers m_rollOver;
    NameHandlers m_rollOut;
    NameHandlers m_events;
    OwnedHandlers<CommandHandler> m_unrecognized;
};

// The proxy through which a screen drives its Flash widget ("Swf" by the
// campaign screens' habit).
class SwfWidget : public WidgetProxy {
public:
    using ButtonHandler = SwfMovie::NameHandler;
    using EventHandler = SwfMovie::NameHandler;
    // The widget (this proxy), the command and its argument text.
    using UnrecognizedCommandHandler =
        std::function<void(SwfWidget* widget, const std::string& command, const std::string& arguments)>;

    SwfWidget() = default;
    SwfWidget(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::Swf; }

    // Calls the movie's function `method` ("_root.<name>") with the
    // arguments `format` names (empty for none); its return value as text.
    // An unbound proxy calls nothing and returns "".
    template <class... Args>
    std::string Invoke(const char* method, const char* format, const Args&... args)
    {
        return InvokeList(method, format, {SwfArg(args)...});
    }
    std::string InvokeList(const char* method, const char* format, const std::vector<SwfArg>& args);

    // Each handler is removed with this proxy; false when not bound.
    bool BindButtonClicked(const char* button, ButtonHandler handler);
    bool BindButtonRollOver(const char* button, ButtonHandler handler);
    bool BindButtonRollOut(const char* button, ButtonHandler handler);
    bool BindEvent(const char* event, EventHandler handler);
    bool BindUnrecognizedCommand(UnrecognizedCommandHandler handler);

    // Plays the sound through the widget library's sound proxy (nothing
    // when the library has none, the sound is unknown or not bound).
    void PlaySound(const char* name);

    // The movie (recorded calls, answers, commands); null when not bound.
    SwfMovie* GetMovie() const;
};

} // namespace UI
