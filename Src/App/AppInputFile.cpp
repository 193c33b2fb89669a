#include "Src/App/AppInputFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"

#include <optional>
#include <utility>
#include <vector>

bool AppInputFile::Load(const std::string& path)
{
    Unload();
    std::vector<std::string> errors;
    if (path.empty()) {
        dbTracef("APP -- Input file '': -input needs the name of a file");
        return false;
    }
    if (!m_replay.LoadFile(path, errors)) {
        for (const std::string& error : errors) dbTracef("APP -- Input file '%s': %s", path.c_str(), error.c_str());
        return false;
    }
    m_path = path;
    m_loaded = true;
    m_frame = 0;
    dbTracef("APP -- Input file '%s': %zu lines to replay", path.c_str(), m_replay.GetLines().size());
    return true;
}

void AppInputFile::SetTargetResolver(Plat::InputTargetResolver resolver)
{
    m_resolver = std::move(resolver);
    m_replay.SetTargetResolver(m_resolver);
}

Plat::InputTargetResolver AppInputFile::WidgetTargets()
{
    return [](const std::string& screen, const std::string& widget) -> std::optional<Plat::CursorPos> {
        const UI::ScreenManager& screens = UI::ScreenManager::i();
        const UI::Widget* found = screens.FindWidget(screen.c_str(), widget.c_str());
        // A widget of a screen that is not active is not on the screen (the
        // game's screen is made while the game loads, under the load screen),
        // nor is one a screen above covers (the main menu under the profile
        // screen until the profile is accepted): a wait for it holds until a
        // player could click it. A Flash widget takes its lines straight
        // into its movie, not through the pointer: shown is enough.
        // A button of the screen's Flash movie is pointed at as a player
        // would: while it shows and nothing lies over it.
        if (found == nullptr) {
            const std::optional<UI::Point2f> at = screens.GetMovieElementCentre(screen.c_str(), widget.c_str());
            if (!at) return std::nullopt;
            return Plat::CursorPos{at->x, at->y};
        }
        if (!found->IsShown() || !screens.IsScreenActive(screen.c_str())) return std::nullopt;
        if (found->GetKind() != UI::WidgetKind::Swf && !screens.IsWidgetUncovered(screen.c_str(), widget.c_str()))
            return std::nullopt;
        const std::optional<UI::Point2f> centre = screens.GetWidgetCentre(screen.c_str(), widget.c_str());
        if (!centre) return std::nullopt;
        return Plat::CursorPos{centre->x, centre->y};
    };
}

void AppInputFile::SetFlashSender(Plat::InputFlashSender sender)
{
    m_flashSender = std::move(sender);
    m_replay.SetFlashSender(m_flashSender);
}

Plat::InputFlashSender AppInputFile::FlashCommands()
{
    return [](const Plat::ReplayLine& line) {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        if (!screens.IsScreenActive(line.screen.c_str())) return false;
        const char* swf = "Swf";
        using Flash = Plat::ReplayLine::Flash;
        switch (line.flash) {
        case Flash::Click:
            return screens.SendSwfCommand(line.screen.c_str(), swf, UI::SwfMovie::kButtonClicked, line.widget);
        case Flash::RollOver:
            return screens.SendSwfCommand(line.screen.c_str(), swf, UI::SwfMovie::kButtonRollOver, line.widget);
        case Flash::RollOut:
            return screens.SendSwfCommand(line.screen.c_str(), swf, UI::SwfMovie::kButtonRollOut, line.widget);
        case Flash::Event: return screens.SendSwfCommand(line.screen.c_str(), swf, line.widget, "");
        case Flash::Command: return screens.SendSwfCommand(line.screen.c_str(), swf, line.widget, line.flashArguments);
        case Flash::Answer: {
            UI::SwfMovie* movie = screens.FindSwfMovie(line.screen.c_str(), swf);
            if (movie == nullptr) return false;
            movie->SetAnswer(line.widget, line.flashArguments);
            return true;
        }
        }
        return false;
    };
}

void AppInputFile::BeforePoll()
{
    if (!m_loaded) return;
    const double now = Plat::Time::GetSeconds();
    if (m_frame == 0) m_startSeconds = now;
    m_replay.Feed(m_frame, now - m_startSeconds);
    ++m_frame;
}

void AppInputFile::Unload()
{
    if (m_loaded) {
        dbTracef("APP -- Input file '%s': %zu of %zu lines replayed, %zu skipped", m_path.c_str(),
                 m_replay.GetReplayedCount(), m_replay.GetLines().size(), m_replay.GetSkippedCount());
    }
    m_loaded = false;
    m_path.clear();
    m_replay = Plat::InputReplay();
    // The resolver belongs to the application, not to one file: a file
    // loaded after it was set still finds its widgets.
    m_replay.SetTargetResolver(m_resolver);
    m_replay.SetFlashSender(m_flashSender);
}
