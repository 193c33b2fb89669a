/*
 * Turns calls from the program into text for a Flash movie, and commands from the movie into
 * handler calls. Outward, a proxy's InvokeList formats typed arguments, traces any mismatch, and
 * hands both the formatted text and the separate values to SwfMovie::Call, which records, plays
 * and answers. Inward, DispatchPlayerCommands drains the player into SendCommand, which picks the
 * handlers by name. The proxies keep no movie pointer but look it up through their widget for each
 * operation. Since a handler may destroy the movie, firing is guarded by a local copy of the
 * widget's life token.
 */
#include "Engine/UI/SwfWidget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Win/Text.h"

#include <cwchar>
#include <string_view>
#include <utility>

namespace UI {

SwfArg::SwfArg(const wchar_t* value) : m_kind(Kind::Wide)
{
    if (!value) return;
    for (; *value != L'\0'; ++value) {
        const auto code = static_cast<uint32_t>(*value);
        // Code points above the 16-bit range become a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, whose upper bits give 0xD83D and whose low ten bits give 0xDE00.
        if (code >= 0x10000u && code <= 0x10FFFFu) {
            m_wide.push_back(static_cast<char16_t>(0xD800u + ((code - 0x10000u) >> 10)));
            m_wide.push_back(static_cast<char16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
        } else {
            // Values past 0x10FFFF have no UTF-16 form and become the replacement character; the
            // unsigned cast above sends negative values here too.
            m_wide.push_back(code > 0x10FFFFu ? u'\uFFFD' : static_cast<char16_t>(code));
        }
    }
}

namespace {

const char* ArgKindName(SwfArg::Kind kind)
{
    switch (kind) {
    case SwfArg::Kind::Integer: return "an integer";
    case SwfArg::Kind::Narrow: return "a narrow text";
    case SwfArg::Kind::Wide: return "a wide text";
    }
    return "?";
}

void Note(std::string& problem, const std::string& what)
{
    if (!problem.empty()) problem += "; ";
    problem += what;
}

} // namespace

// Walks the format once, with `next` on the first unconsumed argument and `used` counting
// conversions for the messages. "%d/%s" with 5 and "a" gives "5/a".
std::string FormatSwfArguments(const char* format, const std::vector<SwfArg>& args, std::string& problem)
{
    problem.clear();
    std::string out;
    const std::string_view text = format ? format : "";
    auto next = args.begin();
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        SwfArg::Kind wanted;
        size_t length; // of the conversion after '%'
        // substr accepts a start equal to the size, so a '%' ending the format yields an empty
        // piece here and falls through to the unknown case.
        if (text.substr(i + 1, 2) == "ls") {
            wanted = SwfArg::Kind::Wide;
            length = 2;
        } else if (i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 'i' || text[i + 1] == 'u')) {
            wanted = SwfArg::Kind::Integer;
            length = 1;
        } else if (i + 1 < text.size() && text[i + 1] == 's') {
            wanted = SwfArg::Kind::Narrow;
            length = 1;
        } else {
            // Neither `i` nor `next` moves, so the characters after '%' are copied as plain text:
            // "%5d" comes out as "%5d" and its argument is later counted as left over.
            Note(problem, "unknown conversion at " + std::to_string(i));
            out += '%';
            continue;
        }
        const size_t position = used++;
        // Leaves `i` on the conversion's last character; the loop's increment steps past it, and
        // the integer case below reads text[i] to tell 'u' from the others.
        i += length;
        if (next == args.end()) {
            Note(problem, "no argument " + std::to_string(position + 1));
            continue;
        }
        // The argument is consumed even when its kind is wrong, which keeps later conversions
        // aligned: "%d %s" with "x" and "y" gives " y".
        const SwfArg& arg = *next++;
        if (arg.GetKind() != wanted) {
            Note(problem, "argument " + std::to_string(position + 1) + " is " + ArgKindName(arg.GetKind()) + ", not " +
                              ArgKindName(wanted));
            continue;
        }
        switch (wanted) {
        case SwfArg::Kind::Integer:
            // "%u" keeps the low 32 bits, so -1 prints as 4294967295, while "%d" and "%i" print
            // the full signed 64-bit value.
            out += std::to_string(text[i] == 'u' ? static_cast<int64_t>(static_cast<uint32_t>(arg.GetInteger()))
                                                 : arg.GetInteger());
            break;
        case SwfArg::Kind::Narrow: out += arg.GetNarrow(); break;
        case SwfArg::Kind::Wide: out += Win::Utf16ToUtf8(arg.GetWide()); break;
        }
    }
    if (next != args.end()) {
        Note(problem,
             std::to_string(static_cast<size_t>(args.end() - next)) + " argument(s) more than the format names");
    }
    return out;
}

SwfMovie::SwfMovie(std::weak_ptr<int> life) : m_life(std::move(life)) {}

// Defined here because destroying the unique_ptr needs the complete Gfx::Movie, which the header
// only forward-declares.
SwfMovie::~SwfMovie() = default;

void SwfMovie::SetPlayer(std::unique_ptr<Gfx::Movie> player)
{
    m_player = std::move(player);
}

// The call is recorded before the player runs. A scripted answer replaces only the returned text;
// the player's function still runs.
std::string SwfMovie::Call(const char* method, const std::string& arguments, const std::vector<std::string>& args)
{
    const std::string name = method ? method : "";
    m_calls.push_back({name, arguments});
    std::string returned;
    if (m_player) m_player->Call(name, args, returned);
    const auto answer = m_answers.find(name);
    return answer == m_answers.end() ? returned : answer->second;
}

// Returns true when there was nothing to send, since the movie is still there.
bool SwfMovie::DispatchPlayerCommands()
{
    if (!m_player || !m_player->HasPendingCommands()) return true;
    // A local copy, because m_life goes away with the movie if a handler destroys it.
    const std::weak_ptr<int> life = m_life;
    for (const Gfx::MovieCommand& command : m_player->TakeCommands()) {
        // Checked before each command, as the previous one's handler may have destroyed this
        // object; the final return covers the last command.
        if (life.expired()) return false;
        SendCommand(command.command, command.arguments);
    }
    return !life.expired();
}

// The first binding of a name creates its handler list. The owner is stored with the handler so
// that Drop can find it.
void SwfMovie::AddButtonClicked(const WidgetProxy* owner, const std::string& button, NameHandler handler)
{
    m_clicked[button].Add(owner, std::move(handler));
}

void SwfMovie::AddButtonRollOver(const WidgetProxy* owner, const std::string& button, NameHandler handler)
{
    m_rollOver[button].Add(owner, std::move(handler));
}

void SwfMovie::AddButtonRollOut(const WidgetProxy* owner, const std::string& button, NameHandler handler)
{
    m_rollOut[button].Add(owner, std::move(handler));
}

void SwfMovie::AddEvent(const WidgetProxy* owner, const std::string& event, NameHandler handler)
{
    m_events[event].Add(owner, std::move(handler));
}

void SwfMovie::AddUnrecognizedCommand(const WidgetProxy* owner, CommandHandler handler)
{
    m_unrecognized.Add(owner, std::move(handler));
}

// Only handlers go; the names stay as keys with possibly empty lists, which is why FireNamed also
// checks the count.
void SwfMovie::Drop(const WidgetProxy* owner)
{
    for (NameHandlers* handlers : {&m_clicked, &m_rollOver, &m_rollOut, &m_events}) {
        for (auto& entry : *handlers) entry.second.Drop(owner);
    }
    m_unrecognized.Drop(owner);
}

// Static, and reads nothing from `handlers` after Fire, because the map may be gone by then. False
// means that no handler was run.
bool SwfMovie::FireNamed(const std::weak_ptr<int>& life, NameHandlers& handlers, const std::string& name)
{
    const auto found = handlers.find(name);
    if (found == handlers.end() || found->second.Count() == 0) return false;
    found->second.Fire(life, name);
    return true;
}

// Tries the button binding, then an event of the command's name, then the unrecognised handlers.
// An unbound click on "Ok" thus reaches handlers of an event named "ButtonClicked", which get that
// name and not "Ok".
bool SwfMovie::SendCommand(const std::string& command, const std::string& arguments)
{
    // A handler may take the widget and this movie away: only locals from
    // here on once one has run.
    const std::weak_ptr<int> life = m_life;
    // Going on to the next map is possible because a false result means nothing ran that could
    // have destroyed the movie.
    if (command == kButtonClicked && FireNamed(life, m_clicked, arguments)) return true;
    if (command == kButtonRollOver && FireNamed(life, m_rollOver, arguments)) return true;
    if (command == kButtonRollOut && FireNamed(life, m_rollOut, arguments)) return true;
    if (FireNamed(life, m_events, command)) return true;
    if (m_unrecognized.Count() == 0) return false;
    m_unrecognized.Fire(life, command, arguments);
    return true;
}

SwfWidget::SwfWidget(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

SwfMovie* SwfWidget::GetMovie() const
{
    Widget* widget = GetWidget();
    return widget ? widget->GetSwfMovie() : nullptr;
}

std::string SwfWidget::InvokeList(const char* method, const char* format, const std::vector<SwfArg>& args)
{
    SwfMovie* movie = GetMovie();
    if (!movie) return {};
    std::string problem;
    const std::string arguments = FormatSwfArguments(format, args, problem);
    // A mismatch is only traced; the call still goes ahead with the text that could be formatted.
    if (!problem.empty()) {
        dbTracef("UI -- Flash call '%s' (\"%s\"): %s", method ? method : "", format ? format : "", problem.c_str());
    }
    std::vector<std::string> texts;
    // The player gets every argument, whatever the format says of it: -1 under "%u" is recorded as
    // 4294967295 but passed as "-1". Without a player the list is unused and stays empty.
    if (movie->GetPlayer()) {
        texts.reserve(args.size());
        for (const SwfArg& arg : args) {
            switch (arg.GetKind()) {
            case SwfArg::Kind::Integer: texts.push_back(std::to_string(arg.GetInteger())); break;
            case SwfArg::Kind::Narrow: texts.push_back(arg.GetNarrow()); break;
            case SwfArg::Kind::Wide: texts.push_back(Win::Utf16ToUtf8(arg.GetWide())); break;
            }
        }
    }
    return movie->Call(method, arguments, texts);
}

// This proxy is the owner key, so the binding can be dropped with it. A null name is bound as an
// empty one.
bool SwfWidget::BindButtonClicked(const char* button, ButtonHandler handler)
{
    SwfMovie* movie = GetMovie();
    if (!movie) return false;
    movie->AddButtonClicked(this, button ? button : "", std::move(handler));
    return true;
}

bool SwfWidget::BindButtonRollOver(const char* button, ButtonHandler handler)
{
    SwfMovie* movie = GetMovie();
    if (!movie) return false;
    movie->AddButtonRollOver(this, button ? button : "", std::move(handler));
    return true;
}

bool SwfWidget::BindButtonRollOut(const char* button, ButtonHandler handler)
{
    SwfMovie* movie = GetMovie();
    if (!movie) return false;
    movie->AddButtonRollOut(this, button ? button : "", std::move(handler));
    return true;
}

bool SwfWidget::BindEvent(const char* event, EventHandler handler)
{
    SwfMovie* movie = GetMovie();
    if (!movie) return false;
    movie->AddEvent(this, event ? event : "", std::move(handler));
    return true;
}

bool SwfWidget::BindUnrecognizedCommand(UnrecognizedCommandHandler handler)
{
    SwfMovie* movie = GetMovie();
    // An empty handler is refused here because the lambda below would hide it, and calling it
    // would throw std::bad_function_call.
    if (!movie || !handler) return false;
    // The wrapper adds the proxy as first argument. It holds a raw `this`, so it must be dropped
    // no later than the proxy dies.
    movie->AddUnrecognizedCommand(
        this, [this, handler = std::move(handler)](const std::string& command, const std::string& arguments) {
            handler(this, command, arguments);
        });
    return true;
}

// Follows widget, screen, manager and sound proxy in turn; a null at any step ends the call
// silently, as does a sample that is not found.
void SwfWidget::PlaySound(const char* name)
{
    Widget* widget = GetWidget();
    if (!widget || !name || !*name) return;
    Screen* screen = widget->GetScreen();
    ScreenManager* manager = screen ? screen->GetManager() : nullptr;
    SoundProxy* sound = manager ? manager->GetSoundProxy() : nullptr;
    if (!sound) return;
    if (Inv::Resource* sample = sound->GetSample(name)) sound->PlaySample(sample);
}

} // namespace UI
