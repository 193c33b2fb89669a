/*
 * Writes lines of text to a stream opened through the file path layer, and finds unused numbered
 * names for new files. Opening closes the old stream, opens the new one outside the lock, then
 * installs stream, path and flush flag together under it. Both output calls end in one locked
 * write, which drops the text when no stream is held.
 */
#include "Engine/Util/LogFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/FileStream.h"
#include "Engine/Win/Format.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kAlias = "log:";

// The dot must follow the last slash and have something after it: "a.b/log" and "log." have no
// extension, "a/log.csv" has one.
bool HasExtension(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < name.size();
}

} // namespace

struct LogFile::Impl {
    mutable std::mutex lock;
    ByteStreamProxy stream;
    std::string path;
    bool flushEachLine = true;

    void Write(const std::string& text)
    {
        // Held from the check to the flush, so lines from different threads cannot mix and Close
        // cannot release the stream midway.
        std::lock_guard guard(lock);
        if (!stream) return;
        std::string line = text;
        if (line.empty() || line.back() != '\n') line += '\n';
        stream->Write(line.data(), line.size());
        if (flushEachLine)
            if (auto* file = dynamic_cast<FileStream*>(stream.Get())) file->Flush();
    }
};

LogFile::LogFile() : m_impl(std::make_unique<Impl>()) {}

LogFile::~LogFile()
{
    Close();
}

bool LogFile::CreateWithName(const char* name, bool flushEachLine, bool append)
{
    // Comes before the name check, so a failed call also leaves the previous log closed.
    Close();
    if (!name || !*name) {
        dbTracef("LOG -- Cannot create a log file without a name");
        return false;
    }
    std::string path = std::string(kAlias) + name;
    if (!HasExtension(name)) path += ".txt";

    ByteStreamProxy stream =
        FilePath::OpenStream(path.c_str(), append ? FilePath::Mode_ReadWrite : FilePath::Mode_Write);
    if (!stream) {
        dbTracef("LOG -- Failed to create log file '%s'", path.c_str());
        return false;
    }
    // Moves past the existing content, so that new lines follow it instead of overwriting it.
    if (append) stream->Seek(stream->GetLength());

    std::lock_guard guard(m_impl->lock);
    m_impl->stream = std::move(stream);
    m_impl->path = std::move(path);
    m_impl->flushEachLine = flushEachLine;
    return true;
}

bool LogFile::IsOpen() const
{
    std::lock_guard guard(m_impl->lock);
    return static_cast<bool>(m_impl->stream);
}

std::string LogFile::GetPath() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->path;
}

void LogFile::puts(const char* text)
{
    m_impl->Write(text ? text : "");
}

void LogFile::printf(const char* format, ...)
{
    // Only saves formatting for a closed log. The lock is free again afterwards, so Write repeats
    // the check.
    if (!format || !IsOpen()) return;
    va_list args;
    va_start(args, format);
    const std::string text = Win::VFormat(format, args);
    va_end(args);
    m_impl->Write(text);
}

void LogFile::Close()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->stream.Release();
    m_impl->path.clear();
}

std::string LogFile::MakeFilename(const char* stem, const char* ext)
{
    std::string base = stem ? stem : "";
    std::string suffix;
    if (ext && *ext) suffix = (*ext == '.') ? std::string(ext) : std::string(".") + ext;
    // Only the first "%d" is replaced.
    const size_t marker = base.find("%d");
    for (unsigned number = 1;; ++number) {
        std::string name = base;
        if (marker != std::string::npos)
            name.replace(marker, 2, std::to_string(number));
        else
            name += std::to_string(number);
        name += suffix;
        const std::string path = std::string(kAlias) + name;
        // Nothing is created here, so a second call before the file exists returns the same name.
        if (FilePath::GetFileType(path.c_str()) == FilePath::Type_None) return name;
    }
}
