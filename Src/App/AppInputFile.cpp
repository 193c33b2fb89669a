#include "Src/App/AppInputFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"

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
    m_replay.SetTargetResolver(std::move(resolver));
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
}
