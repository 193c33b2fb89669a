#pragma once
// The JPEG library record: libjpeg-turbo's runtime ("libjpeg.so.62",
// Debian package libjpeg62-turbo), loaded at the first JPEG read or write
// rather than linked, so the game starts and runs without it and only its
// JPEG pictures are missing.
//
// Load: nothing when the enabled flag is off; otherwise, with the
// floating-point environment saved around it (a library's start-up may
// change it), the module is opened once and every entry the codec uses is
// looked up. When the module cannot be opened or an entry is missing, the
// module is closed again and the enabled flag goes off for good: a failed
// load is not retried. The module stays open until the record goes.
//
// The program's record is TheJpegLibrary(); tests make records of their
// own (another module name) to see the codec without the library.
#include <cstdint>
#include <memory>
#include <string>

struct JpegFunctions; // the looked-up entries (ImageFileJPG.cpp)

inline constexpr const char* kJpegModuleName = "libjpeg.so.62";

class JpegLibrary {
public:
    explicit JpegLibrary(std::string moduleName = kJpegModuleName);
    ~JpegLibrary();
    JpegLibrary(const JpegLibrary&) = delete;
    JpegLibrary& operator=(const JpegLibrary&) = delete;

    // Makes sure the library is loaded; false when it is not available.
    bool Load();
    bool IsEnabled() const { return m_enabled; }
    bool IsLoaded() const { return m_module != nullptr; }
    // The entries; null until a load succeeded.
    const JpegFunctions* GetFunctions() const { return m_module ? m_functions.get() : nullptr; }

private:
    void* m_module = nullptr; // Win::ModuleHandle
    bool m_enabled = true;
    std::string m_moduleName;
    std::unique_ptr<JpegFunctions> m_functions;
};

// The program's JPEG library record, made at first use.
JpegLibrary& TheJpegLibrary();
