#pragma once
// Input files: a player's keys, pointer and buttons, replayed into the
// input queue so a headless run plays as a person would.
//
// Format (text, one event a line, at most 256 characters a line; blanks are
// spaces and tabs; a line may end in "\r\n"; blank lines and everything from
// '#' to the end of a line are skipped; names are case-blind):
//
//     <when> <action> [<arguments>]
//
//   when    120           at frame 120: frames count from 0, the first frame
//                         the replayer is fed (or the frame a wait ended)
//           2.5s          at 2.5 seconds after that first frame (or after
//                         the wait)
//           +8, +0.25s    that many frames (seconds) after the time of the
//                         last line given in frames (seconds); 0 before one
//   Times of one kind never go back (a line is refused otherwise). Lines
//   are replayed in file order: a line whose time has come still waits for
//   every line before it, so a line in seconds that follows lines in frames
//   goes no earlier than they do.
//
//   action  down <key> [<at>]         presses a key: a key name as
//                                     Input::GetComboKeyFromName reads one
//                                     ("a", "7", "up", "space", "f10",
//                                     "mouseleft", "key179"...)
//           up <key> [<at>]           releases it
//           key <combination>         taps a combination: "control+1"
//                                     presses control and 1, then releases
//                                     1 and control
//           type <text>               taps one key for each character of
//                                     the text: the rest of the line after
//                                     the blanks that follow "type" ('#'
//                                     included, trailing blanks dropped),
//                                     or a text in double quotes (\" and
//                                     \\ inside; a comment may follow).
//                                     Capitals and the shifted symbols
//                                     (!@#$%^&*()_+{}|:"<>?~) tap with
//                                     shift held; letters, digits, space
//                                     and ',-./;=[\]`' alone. A character
//                                     no key makes (a tab, a byte above
//                                     127) makes the line bad. While a
//                                     text capture is on (a console's
//                                     line) each tap also types its
//                                     character, as a keyboard's does.
//           move <at>                 moves the pointer there
//           moveby <dx> <dy>          moves the pointer by that much
//           press <button> [<at>]     presses a mouse button: left, right,
//                                     middle (or a key name: mouse4...)
//           release <button> [<at>]   releases it
//           click <button> [<at>]     press and release
//           doubleclick <button> [<at>]   a second click that makes a
//                                     double click: press, release, the
//                                     double click (the second press), release
//           wheel <delta> [<at>]      turns the wheel (positive: away from
//                                     the player; "up" is 1, "down" -1)
//           wait @<screen>/<widget>   holds the replay at this line until
//                                     that widget is shown (asked once a
//                                     frame); the lines after it count
//                                     their frames and seconds, "+" ones
//                                     too, from the frame it is shown in,
//                                     so a file can time a game's input
//                                     from the game's screen however long
//                                     loading took
//           swf click @<screen>/<button>
//           swf rollover @<screen>/<button>
//           swf rollout @<screen>/<button>
//                                     the player clicks, points at or
//                                     leaves a button of the screen's Flash
//                                     movie (its Flash widget "Swf")
//           swf event @<screen>/<event>
//                                     the movie sends that event
//                                     ("OnScreenExitEnd")
//           swf command @<screen>/<command> [<argument words>]
//                                     the movie sends a command of its own
//                                     with the words after it (joined by
//                                     one space) as its argument text
//           swf answer @<screen>/<function> [<words>]
//                                     the movie's function answers with the
//                                     words from now on (what the movie
//                                     holds: the item the player picked in
//                                     it)
//                                     These go straight to the movie when
//                                     replayed (SetFlashSender), ahead of
//                                     the frame's queued keys and pointer;
//                                     one that no handler takes (no such
//                                     screen active, movie hidden) is
//                                     skipped and reported
//
//   at      <x> <y>               window fractions, 0..1 from the left and
//                                 from the top (outside: clamped to the edge)
//           @<screen>/<widget>    the centre of that widget, found when the
//                                 line is replayed (SetTargetResolver)
//   An action with a position first moves the pointer there (an ordinary
//   pointer move), then acts.
//
// Replaying: Feed, once a frame before Input::Poll, pushes the events of
// every line that is due (in file order) with Input::PushEvent, so Poll
// updates the key state and the cursor from them as from a player's. Moves
// carry dx, dy from the cursor's place at the start of the frame (or the
// frame's previous move). While a button pressed from the file is held, the
// first move that takes the pointer more than kDragPixels pixels of the
// window from where the button went down (either way, either axis) is
// preceded by a drag-start event for that button at that point, as the
// platform tells a drag from a click. A line whose widget cannot be found
// is skipped and reported once for that widget; the lines after it go on.
// At most kMaxEventsPerFeed events go out in one frame; lines beyond them
// wait for the next frame (nothing is dropped by the input queue's bound).
//
// Main thread only (it pushes into Plat::Input).
#include "Engine/Plat/Input.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Plat {

// The centre of a widget in window fractions, or none when the screen or
// the widget is not there (or not shown).
using InputTargetResolver =
    std::function<std::optional<CursorPos>(const std::string& screen, const std::string& widget)>;

struct ReplayLine;
// Hands a "swf" line to the screen's Flash movie; true when a handler took
// it.
using InputFlashSender = std::function<bool(const ReplayLine& line)>;

// One parsed line.
struct ReplayLine {
    enum class Clock : uint8_t { Frame, Seconds };
    enum class Action : uint8_t {
        Down,
        Up,
        Key,
        Move,
        MoveBy,
        Press,
        Release,
        Click,
        DoubleClick,
        Wheel,
        Wait,
        Type,
        Swf
    };
    // What a "swf" line does to the movie.
    enum class Flash : uint8_t { Click, RollOver, RollOut, Event, Command, Answer };

    int32_t line = 0; // in the file, from 1
    Clock clock = Clock::Frame;
    int64_t frame = 0;    // Clock::Frame
    double seconds = 0.0; // Clock::Seconds
    Action action = Action::Down;
    ComboKey keys;               // the key or button (one), or the combination (Key)
    std::vector<ComboKey> typed; // Type: one tap a character, shift first when held
    std::string text;            // Type: the characters, one for each tap
    float wheel = 0.0f;          // Wheel
    bool hasPosition = false;    // x, y (MoveBy: dx, dy) or a widget target
    float x = 0.0f;
    float y = 0.0f;
    std::string screen; // a widget target when not empty
    std::string widget; // Swf: the button, event or command name
    Flash flash = Flash::Click;
    std::string flashArguments; // Swf command and answer: its argument text
};

class InputReplay {
public:
    static constexpr size_t kMaxLineLength = 256;
    static constexpr size_t kMaxLines = 100000;      // events in one file
    static constexpr size_t kMaxFileBytes = 8 << 20; // LoadFile
    static constexpr size_t kMaxErrors = 20;         // reported of one file
    static constexpr size_t kMaxEventsPerFeed = 1024;
    // The most one line pushes but for a type line (which pushes five for
    // each character at most): a double click at a position, with drag
    // starts for every mouse button held.
    static constexpr size_t kMaxEventsPerLine = 16;
    static constexpr float kDragPixels = 4.0f;

    // Parses the text. False with one "line N: what was wrong" text per bad
    // line in `errors` (at most kMaxErrors, then a count of the rest); the
    // replayer then holds no lines. True replaces the lines held and starts
    // the replay over. Never throws for any bytes.
    bool Parse(std::string_view text, std::vector<std::string>& errors);
    // Parse of the file's bytes; false with a reason when it is no file,
    // cannot be read or is longer than kMaxFileBytes (no lines held then).
    bool LoadFile(const std::string& path, std::vector<std::string>& errors);

    // Finds widget targets when their lines are replayed; none installed:
    // every widget target is unresolved.
    void SetTargetResolver(InputTargetResolver resolver);
    // Delivers "swf" lines; none installed: every one is skipped.
    void SetFlashSender(InputFlashSender sender);

    // Replays the lines due at `frame` and `seconds` (both counted from the
    // first frame fed, see the top comment). Returns how many lines it
    // replayed or skipped.
    size_t Feed(int64_t frame, double seconds);

    const std::vector<ReplayLine>& GetLines() const { return m_lines; }
    // Lines replayed or skipped so far; all of them once IsFinished.
    size_t GetReplayedCount() const { return m_next; }
    size_t GetSkippedCount() const { return m_skipped; }
    bool IsFinished() const { return m_next >= m_lines.size(); }

private:
    struct HeldButton {
        int32_t button;
        CursorPos pressedAt;
        bool dragging;
    };

    bool IsDue(const ReplayLine& line, int64_t frame, double seconds) const;
    bool IsTargetShown(const ReplayLine& line) const;
    // False when the line's widget target cannot be found.
    bool Replay(const ReplayLine& line);
    void Push(int32_t kind, int32_t key, CursorPos at);
    void MoveTo(CursorPos to);
    void PressButton(int32_t key);
    void ReleaseButton(int32_t key);

    std::vector<ReplayLine> m_lines;
    size_t m_next = 0;
    size_t m_skipped = 0;
    size_t m_pushedThisFeed = 0;
    // Where the times of the lines count from: 0, or the end of the last
    // wait.
    int64_t m_originFrame = 0;
    double m_originSeconds = 0.0;
    InputTargetResolver m_resolver;
    InputFlashSender m_flashSender;
    std::set<std::string> m_reportedTargets;
    CursorPos m_pointer;
    std::vector<HeldButton> m_held;
};

} // namespace Plat
