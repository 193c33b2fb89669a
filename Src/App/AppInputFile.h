#pragma once
// The input file of "-input <file>": a player's input replayed into the
// platform's input queue (format: Engine/Plat/InputReplay.h), so a headless
// run selects, orders and moves the camera as a person would.
//
// The process environment loads it with the platform's input, before the
// application starts (a file that cannot be read or holds a bad line fails
// the platform set-up, and the process ends with kExitPlatformFailed), and
// feeds it once a frame just before the input is polled: its frames count
// the frames input was polled in, from 0, and its seconds run from the
// first of them. At shutdown it traces how much of the file was replayed.
//
// Main thread only.
#include "Engine/Plat/InputReplay.h"

#include <cstddef>
#include <string>

class AppInputFile {
public:
    // Loads the file at `path`. False, with one "APP -- Input file '<path>':
    // <reason>" trace line per fault, when it cannot be read or holds a bad
    // line (nothing is replayed then).
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_loaded; }

    // Finds the widgets that lines aim at ("@screen/widget"), for this file
    // and those loaded later.
    void SetTargetResolver(Plat::InputTargetResolver resolver);
    // The widget library's: the centre of the named widget of an active
    // screen, while the widget is shown and no screen above covers it
    // (UI::ScreenManager::IsWidgetUncovered; a Flash widget, whose "swf"
    // lines go straight to its movie, need only show); none otherwise (a "wait" for
    // the game screen's widget ends when the game screen replaces the load
    // screen, not when it is made under it; one for a main menu button when
    // the profile screen over it has gone). The process environment
    // installs it with the file.
    static Plat::InputTargetResolver WidgetTargets();
    // Sends "swf" lines to the Flash widget "Swf" of the named screen while
    // that screen is active and the widget shown (UI::SwfMovie's button
    // commands for click, rollover and rollout). The process environment
    // installs it with the file.
    static Plat::InputFlashSender FlashCommands();
    void SetFlashSender(Plat::InputFlashSender sender);

    // Replays the lines due this frame; nothing without a file.
    void BeforePoll();
    // A file is loaded and not all of its lines were replayed or skipped.
    bool HasLinesLeft() const { return m_loaded && !m_replay.IsFinished(); }

    // Traces "APP -- Input file '<path>': <n> of <m> lines replayed,
    // <k> skipped" and forgets the file.
    void Unload();

    const Plat::InputReplay& GetReplay() const { return m_replay; }

private:
    std::string m_path;
    bool m_loaded = false;
    int64_t m_frame = 0;
    double m_startSeconds = 0.0;
    Plat::InputReplay m_replay;
    Plat::InputTargetResolver m_resolver;
    Plat::InputFlashSender m_flashSender;
};
