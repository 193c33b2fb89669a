#pragma once
// The file-access log: a listener of the file library that writes which
// files the program opens into text listings under the alias "log:", so a
// developer can see what a run read and from where (which archive or folder
// served it).
//
// Each listing filters the opens by alias and by the source that served
// them, and is one of two kinds:
//   every access  one line per open, in order, failed ones included:
//                   "<mode> <path> (<source>)", mode R, W or RW; the source
//                   is "not found" when no source served the path and "os"
//                   for an operating-system path
//   files only    each file once, at its first successful open: "<path>"
//                   (files are the same when their paths differ only in
//                   case or separators)
// Comments ("[APP START]"...) go into every listing as lines of their own,
// so a listing shows which files each phase of a run first needed.
//
// The listing files are opened when asked for (LogFiles), before the logger
// hears of any open, so its own files never appear in its listings. Lines
// reach the file at once: a crash loses nothing.
//
// Thread-safe: the file library tells listeners from any thread.
#include "Engine/File/FilePath.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class FilePathLogger final : public FilePath::Listener {
public:
    FilePathLogger();
    ~FilePathLogger() override;
    FilePathLogger(const FilePathLogger&) = delete;
    FilePathLogger& operator=(const FilePathLogger&) = delete;

    // Starts the listing "log:<file>" (emptied) of the opens through
    // `alias` (null or "": every open, operating-system paths included)
    // served by the source `sourceName` (null or "": any source; names of
    // both compared without regard to case). `everyAccess` picks the kind
    // (above). False (with a log line) when the file cannot be created;
    // the logger is unchanged then.
    bool LogFiles(const char* alias, const char* sourceName, const char* file, bool everyAccess);

    // Adds a line to every listing.
    void AddComment(const char* text);

    size_t GetListingCount() const;

    void OnFileAccess(const FilePath::FileAccess& access) override;

private:
    struct Listing;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Listing>> m_listings;
};
