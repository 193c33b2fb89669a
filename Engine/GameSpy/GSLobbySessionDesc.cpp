#include "Engine/GameSpy/GSLobbySessionDesc.h"

#include <charconv>

namespace {

bool SessionDescKeyFits(const std::u16string& key)
{
    return !key.empty() && key.size() <= GSLobbySessionDesc::kMaxKeyLength;
}

// Keys are written as they are: only printable ASCII other than the two
// separators may stand in one.
bool SessionDescKeyCharFits(char16_t c)
{
    return c > 0x20 && c < 0x7F && c != u'=' && c != u';';
}

int SessionDescHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool GSLobbySessionDesc::SetValue(const std::u16string& key, int32_t value)
{
    if (!SessionDescKeyFits(key)) return false;
    if (m_values.size() >= kMaxKeys && m_values.find(key) == m_values.end()) return false;
    m_values[key] = value;
    return true;
}

bool GSLobbySessionDesc::SetValue(const std::u16string& key, const std::u16string& value)
{
    if (!SessionDescKeyFits(key) || value.size() > kMaxTextLength) return false;
    if (m_values.size() >= kMaxKeys && m_values.find(key) == m_values.end()) return false;
    m_values[key] = value;
    return true;
}

bool GSLobbySessionDesc::GetValue(const std::u16string& key, int32_t& out) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || !std::holds_alternative<int32_t>(it->second)) return false;
    out = std::get<int32_t>(it->second);
    return true;
}

bool GSLobbySessionDesc::GetValue(const std::u16string& key, std::u16string& out) const
{
    auto it = m_values.find(key);
    if (it == m_values.end() || !std::holds_alternative<std::u16string>(it->second)) return false;
    out = std::get<std::u16string>(it->second);
    return true;
}

void GSLobbySessionDesc::RemoveValue(const std::u16string& key)
{
    m_values.erase(key);
}

std::string GSLobbySessionDesc::WriteKeyedValues() const
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto& [key, value] : m_values) {
        bool keyFits = true;
        for (char16_t c : key) keyFits = keyFits && SessionDescKeyCharFits(c);
        if (!keyFits) continue; // such a key could not be read back
        std::string entry(1, std::holds_alternative<int32_t>(value) ? 'i' : 't');
        for (char16_t c : key) entry.push_back(static_cast<char>(c));
        entry.push_back('=');
        if (const int32_t* number = std::get_if<int32_t>(&value)) {
            entry += std::to_string(*number);
        } else {
            for (char16_t c : std::get<std::u16string>(value)) {
                for (int shift = 12; shift >= 0; shift -= 4) entry.push_back(kHex[(c >> shift) & 0xF]);
            }
        }
        entry.push_back(';');
        if (out.size() + entry.size() > kMaxKeyedTextBytes) break;
        out += entry;
    }
    return out;
}

bool GSLobbySessionDesc::ReadKeyedValues(std::string_view text)
{
    if (text.size() > kMaxKeyedTextBytes) return false;
    GSLobbySessionDesc read;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(';', pos);
        if (end == std::string_view::npos) return false;
        const std::string_view entry = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t equals = entry.find('=');
        if (entry.size() < 3 || equals == std::string_view::npos || equals < 2) return false;
        const char kind = entry[0];
        const std::string_view keyText = entry.substr(1, equals - 1);
        const std::string_view valueText = entry.substr(equals + 1);
        if (keyText.size() > kMaxKeyLength) return false;
        std::u16string key;
        for (char c : keyText) {
            if (!SessionDescKeyCharFits(static_cast<unsigned char>(c))) return false;
            key.push_back(static_cast<char16_t>(c));
        }
        if (read.m_values.count(key) != 0) return false; // a key said twice is no description of ours
        if (kind == 'i') {
            int32_t number = 0;
            const char* first = valueText.data();
            const char* last = first + valueText.size();
            auto [ptr, ec] = std::from_chars(first, last, number);
            if (valueText.empty() || ec != std::errc() || ptr != last) return false;
            if (!read.SetValue(key, number)) return false;
        } else if (kind == 't') {
            if (valueText.size() % 4 != 0 || valueText.size() / 4 > kMaxTextLength) return false;
            std::u16string value;
            for (size_t i = 0; i < valueText.size(); i += 4) {
                uint32_t unit = 0;
                for (size_t k = 0; k < 4; ++k) {
                    const int digit = SessionDescHexDigit(valueText[i + k]);
                    if (digit < 0) return false;
                    unit = (unit << 4) | static_cast<uint32_t>(digit);
                }
                value.push_back(static_cast<char16_t>(unit));
            }
            if (!read.SetValue(key, value)) return false;
        } else {
            return false;
        }
    }
    m_values = std::move(read.m_values);
    return true;
}
