/*
 * Keeps a sender's identity and attachment list, and appends them as text to the crash record when
 * the debug library runs its crash callbacks. The constructor registers one callback shared by the
 * senders; it asks dbCrashGetSender for the current one, so a sender adds nothing until
 * dbCrashSetSender has received it. Attachments are held twice, here and in the debug library,
 * tied together by the id the library returned.
 */
#include "Engine/CrashReport/MiniDmpSender.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cstdio>

namespace {

// Run by the debug library on a crash or fatal report, before it writes its
// own entry: adds the block of the sender it was given, if any.
void WriteSenderBlock()
{
    const MiniDmpSender* sender = dbCrashGetSender();
    if (!sender) return;
    FILE* f = std::fopen(db::GetCrashRecordPath().c_str(), "a");
    if (!f) return;
    const std::string block = sender->FormatReportBlock();
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}

} // namespace

MiniDmpSender::MiniDmpSender(const char* database, const char* application, const char* version,
                             const char* appIdentifier, uint32_t flags)
    : m_database(database ? database : ""), m_application(application ? application : ""),
      m_version(version ? version : ""), m_appIdentifier(appIdentifier ? appIdentifier : ""), m_flags(flags)
{
    // Once only, however many senders come and go.
    dbCrashCallbackRmv(&WriteSenderBlock);
    dbCrashCallbackAdd(&WriteSenderBlock, -1);
}

MiniDmpSender::~MiniDmpSender()
{
    for (const Attachment& attachment : m_attachments) dbCrashRemoveCrashFile(attachment.debugId);
    m_attachments.clear();
    // The debug library must not keep a sender that is gone.
    if (dbCrashGetSender() == this) dbCrashSetSender(nullptr);
    // Checked after this sender has let go of the pointer: if another sender is current, the
    // callback has to stay registered for it.
    if (!dbCrashGetSender()) dbCrashCallbackRmv(&WriteSenderBlock);
}

void MiniDmpSender::SetVersion(const char* version)
{
    m_version = version ? version : "";
}

bool MiniDmpSender::AddAttachment(const char* path)
{
    if (!path || !*path) return false;
    // Paths are compared as exact text, so "Quon.ini" and "./Quon.ini" count as two attachments.
    const bool known =
        std::any_of(m_attachments.begin(), m_attachments.end(), [path](const Attachment& a) { return a.path == path; });
    if (known) return false;
    // Passing false marks the file as not required, so the library lists it without the "
    // (required)" suffix.
    m_attachments.push_back({path, dbCrashAddCrashFile(path, false)});
    return true;
}

bool MiniDmpSender::RemoveAttachment(const char* path)
{
    if (!path) return false;
    auto it = std::find_if(m_attachments.begin(), m_attachments.end(),
                           [path](const Attachment& a) { return a.path == path; });
    if (it == m_attachments.end()) return false;
    // Has to precede the erase, which destroys the entry holding the id.
    dbCrashRemoveCrashFile(it->debugId);
    m_attachments.erase(it);
    return true;
}

std::vector<std::string> MiniDmpSender::GetAttachments() const
{
    std::vector<std::string> paths;
    for (const Attachment& a : m_attachments) paths.push_back(a.path);
    return paths;
}

std::string MiniDmpSender::FormatReportBlock() const
{
    char flags[16];
    // Pads to at least four digits: 0 gives "0x0000". The widest value, eight digits, still fits
    // the buffer.
    std::snprintf(flags, sizeof flags, "0x%04X", m_flags);
    std::string block = "=== Crash reporter ===\n";
    block += "database: " + m_database + "\n";
    block += "application: " + m_application + "\n";
    block += "version: " + m_version + "\n";
    block += "identifier: " + m_appIdentifier + "\n";
    block += std::string("flags: ") + flags + "\n";
    for (const Attachment& a : m_attachments) block += "sender attachment: " + a.path + "\n";
    return block;
}
