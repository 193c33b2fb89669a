#pragma once
// A movie player for the front end's tests: it plays for `length` seconds
// of updates, starts only while the log says movies open, and keeps what
// was opened (with the volume or parameter it was given) and how often a
// movie was closed.
#include <string>
#include <vector>

#include "Src/GameObj/GUI/MovieWidget.h"

struct MovieLog {
    std::vector<std::string> opened;
    std::vector<float> parameters;
    int closed = 0;
    bool opens = true;
};

class FakeMoviePlayer final : public MovieWidget::Player {
public:
    FakeMoviePlayer(MovieLog& log, float length) : m_log(log), m_left(length) {}
    bool Open(const std::string& description, float parameter) override
    {
        m_log.opened.push_back(description);
        m_log.parameters.push_back(parameter);
        return m_log.opens;
    }
    bool Update(float dt) override { return (m_left -= dt) > 0.0f; }
    void Render(const UI::Rect2f&) override {}
    void Close() override { ++m_log.closed; }

private:
    MovieLog& m_log;
    float m_left;
};
