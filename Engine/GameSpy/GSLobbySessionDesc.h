#pragma once
// One announced game as the GameSpy lobby library describes it: fixed
// members for what every game has, and keyed values (integers or wide
// texts) for lists whose length varies, such as the game options.
//
// The keyed values travel between machines as one narrow text (the
// advertisement's options field, see WriteKeyedValues); its reader takes
// outside bytes and bounds every count and length before it stores
// anything.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

class GSLobbySessionDesc {
public:
    // Bounds of the keyed values; a description never holds more.
    static constexpr size_t kMaxKeys = 128;
    static constexpr size_t kMaxKeyLength = 16;
    static constexpr size_t kMaxTextLength = 128;
    // The longest text WriteKeyedValues makes (and ReadKeyedValues takes).
    static constexpr size_t kMaxKeyedTextBytes = 16384;

    uint64_t sessionId = 0;
    int32_t playersPresent = 0;
    int32_t maxPlaces = 0;
    int32_t observersPresent = 0;
    int32_t observerPlaces = 0;
    int32_t passwordFlag = 0;
    int32_t portValue = 0;
    int32_t hostValue = 0;
    uint8_t devMode = 0;
    uint8_t secondFlag = 0;
    std::u16string gameName;
    std::u16string scenarioName;
    std::u16string versionText;
    std::u16string modKey;
    std::u16string modVersion;
    std::u16string modDisplayName;

    // False (nothing stored) for an empty key, a key or text above its
    // bound, or a new key beyond kMaxKeys.
    bool SetValue(const std::u16string& key, int32_t value);
    bool SetValue(const std::u16string& key, const std::u16string& value);
    // True and `out` set when the key holds a value of that kind.
    bool GetValue(const std::u16string& key, int32_t& out) const;
    bool GetValue(const std::u16string& key, std::u16string& out) const;
    void RemoveValue(const std::u16string& key);
    size_t GetKeyCount() const { return m_values.size(); }
    // Every key, in key order.
    template <class Fn>
    void ForEachKey(Fn&& fn) const
    {
        for (const auto& entry : m_values) fn(entry.first);
    }

    // The keyed values as printable ASCII: per value "i" or "t", the key,
    // '=', the value (a decimal integer, or the text's UTF-16 units as four
    // hex digits each), then ';'.
    std::string WriteKeyedValues() const;
    // Replaces the keyed values with those of `text`; false, and the values
    // unchanged, for a text that breaks any rule or bound above.
    bool ReadKeyedValues(std::string_view text);

private:
    std::map<std::u16string, std::variant<int32_t, std::u16string>> m_values;
};
