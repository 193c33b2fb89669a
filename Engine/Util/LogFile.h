#pragma once
// Text log files under the alias "log:" (the application points it at its
// log folder at the "File Path" step).
//
// CreateWithName(name, flushEachLine, append) opens "log:<name>.txt"; a name
// whose last component already has an extension ("fxdump3.csv", as
// MakeFilename returns) is used as it is. The flags:
//   flushEachLine  every line reaches the file at once, so a crash loses
//                  nothing (the program passes true)
//   append         keep what the file holds and write after it; false
//                  empties it (the program passes false)
// Each puts/printf writes one line: a line feed is added unless the text
// ends with one. Writes to a log that is not open are dropped, so a log that
// failed to open costs its users nothing.
//
// Thread-safe: trace handlers write from any thread.
#include <memory>
#include <string>

class LogFile {
public:
    LogFile();
    ~LogFile(); // closes
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes a file already open first. False (and a log line) when the
    // file cannot be opened, e.g. while the alias "log" is not set up.
    bool CreateWithName(const char* name, bool flushEachLine = true, bool append = false);
    bool IsOpen() const;
    // The aliased path of the open file ("log:Warnings.txt"); "" when closed.
    std::string GetPath() const;

    void puts(const char* text);
    // Windows runtime printf rules (Engine/Win/Format.h).
    void printf(const char* format, ...);
    void Close();

    // A name for a new file: `stem` with the smallest number from 1 whose
    // file "log:<name>" does not exist yet, and the extension ("csv" or
    // ".csv"; none when empty). The number goes where the stem has "%d"
    // (taken literally, not as a format), else at its end:
    // ("fxdump", "csv") -> "fxdump1.csv", then "fxdump2.csv"...
    static std::string MakeFilename(const char* stem, const char* ext);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
