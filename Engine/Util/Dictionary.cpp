/*
 * Gives each distinct text a number and finds either from the other, using a hash map one way and
 * a deque indexed by key the other. Entries are added but not removed, and one mutex guards both
 * containers. The free functions at the end work on a single shared instance.
 */
#include "Engine/Util/Dictionary.h"

#include "Engine/Win/AsciiText.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {
constexpr uint32_t kFirstKey = 2;
}

struct Dictionary::Impl {
    bool ignoreCase;
    mutable std::mutex lock;
    std::unordered_map<std::string, uint32_t> keys; // lookup only, never iterated
    std::deque<std::string> texts;                  // [key - 2]; addresses stay put

    std::string Normal(const char* text) const { return ignoreCase ? Win::ToLowerAscii(text) : std::string(text); }
};

Dictionary::Dictionary(bool ignoreCase) : m_impl(std::make_unique<Impl>())
{
    m_impl->ignoreCase = ignoreCase;
}

Dictionary::~Dictionary() = default;

Dictionary::Key Dictionary::GetKey(const char* text)
{
    if (!text) return Key::INVALID;
    std::string normal = m_impl->Normal(text);
    // Held over both the search and the insertion, so two threads adding the same text get one
    // key.
    std::lock_guard guard(m_impl->lock);
    const auto found = m_impl->keys.find(normal);
    if (found != m_impl->keys.end()) return Key(found->second);
    // Taken before the text is appended: the first text sees size 0 and gets key 2, stored at
    // index 0.
    const uint32_t value = kFirstKey + static_cast<uint32_t>(m_impl->texts.size());
    m_impl->texts.emplace_back(text);
    m_impl->keys.emplace(std::move(normal), value);
    return Key(value);
}

Dictionary::Key Dictionary::FindKey(const char* text) const
{
    if (!text) return Key::INVALID;
    const std::string normal = m_impl->Normal(text);
    std::lock_guard guard(m_impl->lock);
    const auto found = m_impl->keys.find(normal);
    return found != m_impl->keys.end() ? Key(found->second) : Key::INVALID;
}

const char* Dictionary::GetString(Key key) const
{
    std::lock_guard guard(m_impl->lock);
    if (key.value < kFirstKey || key.value - kFirstKey >= m_impl->texts.size()) return nullptr;
    // The pointer may be used after the lock is released, because stored texts are not changed and
    // appending to a deque does not move its elements.
    return m_impl->texts[key.value - kFirstKey].c_str();
}

size_t Dictionary::GetCount() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->texts.size();
}

Dictionary& SharedNameDictionary()
{
    static Dictionary dictionary(false);
    return dictionary;
}

Dictionary::Key KeyFromName(const char* name)
{
    return name ? SharedNameDictionary().GetKey(name) : Dictionary::Key::INVALID;
}

const char* NameFromKey(Dictionary::Key key)
{
    return SharedNameDictionary().GetString(key);
}
