#pragma once
// What the GameSpy lobby library's statistics service reports: a player's
// complete statistics (the program's own record, which the library passes
// through untouched) and a news text. The flag is false when the request
// failed. Main thread only.

class GSPersistListener {
public:
    virtual ~GSPersistListener() = default;
    virtual void OnCompleteStats(bool ok, const void* statistics) = 0;
    virtual void OnNews(bool ok, const char16_t* news) = 0;
};
