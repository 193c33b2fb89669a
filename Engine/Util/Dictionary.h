#pragma once
// Interned names: a text maps to a 32-bit key and back, so names can be
// compared as keys instead of as texts.
//
// Keys: Key::INVALID (0) is no key at all, a default-constructed Key (1)
// names nothing, and the texts get keys from 2 upwards in the order they
// were added. A key is stable for the dictionary's life; the text returned
// for it stays valid as long as the dictionary does.
//
// Thread-safe: loaders on any thread may intern names.
#include <cstddef>
#include <cstdint>
#include <memory>

class Dictionary {
public:
    struct Key {
        static const Key INVALID;
        static constexpr uint32_t kDefault = 1;

        constexpr Key() = default;
        constexpr explicit Key(uint32_t v) : value(v) {}
        constexpr bool operator==(const Key&) const = default;
        constexpr auto operator<=>(const Key&) const = default;

        uint32_t value = kDefault;
    };

    // ignoreCase: texts that differ only in ASCII case share one key (the
    // first spelling added is the one GetString returns). The shared name
    // dictionary is exact (false).
    explicit Dictionary(bool ignoreCase = false);
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // The key of a text, added when new; INVALID for null.
    Key GetKey(const char* text);
    // The key of a text already in the dictionary; INVALID when it is not
    // there (or for null). Never adds.
    Key FindKey(const char* text) const;
    // The text of a key; null for INVALID, the default key and keys this
    // dictionary never gave out.
    const char* GetString(Key key) const;
    size_t GetCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

inline constexpr Dictionary::Key Dictionary::Key::INVALID{0};

// The program's one shared name dictionary (exact, created on first use).
Dictionary& SharedNameDictionary();
// The key of a name in the shared dictionary; INVALID for null.
Dictionary::Key KeyFromName(const char* name);
// The name of a key of the shared dictionary; null for INVALID and for keys
// that name nothing.
const char* NameFromKey(Dictionary::Key key);
