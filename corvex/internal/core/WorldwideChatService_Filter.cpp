/*
 * Keeps the chat filter's switch and word list, and masks text against that list. The masking
 * itself never looks at the switch, so a caller that wants it honoured tests IsFilterEnabled
 * first, as the clan service's FilterClanText does.
 */
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/WorldwideChatService.h"

namespace Corvex {

void WorldwideChatService::SetFilterEnabled(bool enabled)
{
    m_filterEnabled = enabled;
}

bool WorldwideChatService::IsFilterEnabled() const
{
    return m_filterEnabled;
}

void WorldwideChatService::FilterText(const WideString& input, WideString& out) const
{
    MaskChatWords(input, m_filterWords, out);
}

WideString WorldwideChatService::FilterText(const WideString& input) const
{
    WideString out;
    FilterText(input, out);
    return out;
}

bool WorldwideChatService::SetFilterWords(const NetworkArray<WideString>& words)
{
    // The list may be our own (GetFilterWords): emptying it first would
    // lose it.
    if (&words == &m_filterWords) return true;
    m_filterWords.Clear();
    for (const WideString& word : words) m_filterWords.PushBack(word);
    return true;
}

} // namespace Corvex
