#pragma once
// The screenshot writer: writes numbered screenshots into "Screen:". Null
// until first used; SetExtension creates it.
#include <cstdint>
#include <string>

class ScreenshotWriter {
public:
    // Creates the writer when needed, stores the file extension (".tga",
    // ".jpg") and forgets the next file number (-1: found again on the next
    // write).
    static void SetExtension(const char* extension);
    static ScreenshotWriter* Instance();
    // Destroys the writer when present (at exit).
    static void Destroy();

    // Writes the next numbered screenshot; the arguments are those the
    // application passes (null, 1, null). False when no picture could be
    // taken or written.
    bool Write(const char* name, int32_t flag, void* reserved);

    const std::string& GetExtension() const { return m_extension; }
    int32_t GetNextNumber() const { return m_nextNumber; }

private:
    std::string m_extension = ".tga";
    int32_t m_nextNumber = -1;
};
