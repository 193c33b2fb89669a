#pragma once
// The crash reporter's sender: who the reports belong to (database,
// application, version, application identifier, flags) and which files go
// with them.
//
// No report leaves the machine. The debug library writes the crash record
// (Engine/Debug, "crash.txt" or wherever db::SetCrashRecordPath points);
// while a sender is alive it adds a "crash reporter" block to that record
// on every crash or fatal report, naming the sender's fields and its own
// attachments, ahead of the debug library's entry. Attachments added here
// are also handed to the debug library (dbCrashAddCrashFile), so its record
// lists them, and they are taken back when the sender is destroyed.
//
// One sender is built before the application object and handed to the
// debug library with dbCrashSetSender; main thread only.
#include <cstdint>
#include <string>
#include <vector>

class MiniDmpSender {
public:
    MiniDmpSender(const char* database, const char* application, const char* version, const char* appIdentifier,
                  uint32_t flags);
    ~MiniDmpSender();
    MiniDmpSender(const MiniDmpSender&) = delete;
    MiniDmpSender& operator=(const MiniDmpSender&) = delete;

    const std::string& GetDatabase() const { return m_database; }
    const std::string& GetApplication() const { return m_application; }
    const std::string& GetVersion() const { return m_version; }
    const std::string& GetAppIdentifier() const { return m_appIdentifier; }
    uint32_t GetFlags() const { return m_flags; }
    void SetVersion(const char* version);

    // Adds a file to every later report. An empty path or one already
    // attached is refused (false).
    bool AddAttachment(const char* path);
    bool RemoveAttachment(const char* path);
    std::vector<std::string> GetAttachments() const;

    // The block this sender adds to a crash record (also used by tests).
    std::string FormatReportBlock() const;

private:
    struct Attachment {
        std::string path;
        int32_t debugId; // the debug library's id
    };

    std::string m_database;
    std::string m_application;
    std::string m_version;
    std::string m_appIdentifier;
    uint32_t m_flags;
    std::vector<Attachment> m_attachments;
};
