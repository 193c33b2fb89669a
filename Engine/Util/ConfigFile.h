#pragma once
// Ini files: the product, regions and user settings files, and module files.
//
// Syntax, line by line (leading and trailing whitespace ignored):
//   [name]        starts a section; text after the closing bracket is ignored
//   key=value     a key of the current section; key and value are trimmed,
//                 the value is everything after the first '=' (quotes and
//                 ';' inside a value are literal text)
//   ; text        comment; so is a line starting with '#'
//   blank lines, comments and any other line are kept as they are and saved
//   back unchanged, but hold no key.
// Keys before the first section header belong to the unnamed section ""
// (module files have only that). Section and key names are compared without
// regard to ASCII case. Sections and keys keep their file order.
//
// A repeated section header continues the first section of that name (its
// header line is dropped on save); a repeated key inside a section is kept
// as text but hidden: lookups, counts and edits see the first one only.
//
// Saving writes every line back byte for byte except the edited ones (an
// edited key keeps its spelling and the text up to its value), so an
// unedited file saves identical. New keys go after the last key of their
// section, new sections at the end; new lines take the file's line ending
// ("\n" for a new file). The save goes through a temporary file renamed over
// the target, so a failed save leaves the old file whole.
//
// The current section: a file starts in the unnamed section. SetSection may
// name a section that does not exist yet: reads then find nothing, and the
// first write creates the section at the end of the file. A read never
// creates anything, so looking up a missing "lang:xx" section leaves the
// file unchanged.
//
// Not thread-safe: one owner uses it at a time.
#include <cstddef>
#include <memory>
#include <string>

class ConfigFile {
public:
    ConfigFile();
    ~ConfigFile();
    ConfigFile(ConfigFile&&) noexcept;
    ConfigFile& operator=(ConfigFile&&) noexcept;
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Replaces the content with the file at an OS path (no aliases) and makes
    // the unnamed section current. False when the file cannot be read; the
    // content is then empty, and the path is still remembered so that Save()
    // creates the file where it was looked for.
    bool Load(const std::string& path);
    // Saves to the path given, or with none to the path of the last Load.
    // False (and a log line) when nothing could be written; the old file is
    // then untouched.
    bool Save(const std::string& path) const;
    bool Save() const;
    const std::string& GetPath() const;

    // Whether the text of the last Load holds what no ini file holds: a
    // control byte other than tab, CR and LF (a NUL, say), or a line that is
    // neither blank, a comment, a section header nor key=value. Such a file
    // was still loaded as the syntax above says; its owner decides whether
    // to trust it (a settings file that was cut short or overwritten with
    // other data, say).
    bool HasDamagedText() const;

    // Makes `name` the current section and copies the previous current name
    // into prevBuf (truncated to size - 1 characters and terminated; prevBuf
    // may be null). True when a section of that name exists.
    bool SetSection(const char* name, char* prevBuf = nullptr, size_t size = 0);
    const std::string& GetSection() const;
    // Creates an empty section at the end unless one of that name exists;
    // the current section is unchanged. False for a name that cannot be
    // written back (containing ']' or a line break).
    bool AddSection(const char* name);

    // Lookups in the current section; the output is untouched when the key
    // is missing. GetString truncates to size - 1 characters and terminates
    // (size 0 writes nothing) and still answers true.
    bool GetString(const char* key, char* buf, size_t size) const;
    bool GetString(const char* key, std::string& out) const;
    // Strict decimal: optional sign and digits only, in int range ("12x",
    // "", "0x10" and "99999999999" are not ints).
    bool GetInt(const char* key, int& out) const;

    // Writes to the current section, creating the key (and the section) when
    // missing. The stored value is trimmed, and line breaks in it become
    // spaces so that a value can never start a new line in the file. False
    // for a key that cannot be written back (empty, or containing '=', a line
    // break, or starting with '[', ';' or '#').
    bool SetString(const char* key, const char* value);
    bool SetInt(const char* key, int value);

    // Sections in file order. The unnamed section is listed (first, as "")
    // only while it holds a key.
    size_t GetSectionCount() const;
    std::string GetSectionName(size_t index) const; // "" when out of range
    // Removes the section with its keys and comment lines. The unnamed
    // section cannot go; its lines are cleared instead. True when a section
    // of that name existed.
    bool RemoveSection(const char* name);

    // Keys of the current section in file order.
    size_t GetKeyCount() const;
    bool GetKeyAt(size_t index, std::string& key, std::string& value) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
