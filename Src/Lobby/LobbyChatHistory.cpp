/*
 * Reads the configured bound once, when a history is constructed, and enforces it on each
 * insertion.
 */
#include "Src/Lobby/LobbyChatHistory.h"

#include <utility>

#include "Engine/Util/ConfigFile.h"
#include "Src/GameSetup/AppConfig.h"

LobbyChatHistory::LobbyChatHistory() : m_maxLines(ReadMaxLines()) {}

size_t LobbyChatHistory::ReadMaxLines()
{
    int value = -1;
    bool found = false;
    if (const ConfigFile* local = AppConfig::GetLocalIni(); local != nullptr && local->GetInt("max_chatlines", value)) {
        found = true;
    } else {
        found = AppConfig::GetIntLang("max_chatlines", value);
    }
    // A negative Local.ini value gives the default directly; the product ini is not consulted.
    if (!found || value < 0) return kDefaultMaxLines;
    return static_cast<size_t>(value);
}

void LobbyChatHistory::Add(LobbyChatLine line)
{
    // Appended before trimming, so a bound of 0 drops the new line too.
    m_lines.push_back(std::move(line));
    while (m_lines.size() > m_maxLines) m_lines.pop_front();
}
