#pragma once
// The application's configuration: the product ini "Quon.ini" (shipped
// settings and per-language sections "lang:<language>"), "Regions.ini" (the
// language, regional switches, the installed mods) and the user's
// "Local.ini" (read at start, written back at exit), with the version string
// and the language name.
//
// One instance, made by LoadConfigFiles and destroyed by UnloadConfigFiles;
// everything else reads settings through the static accessors, which answer
// null / false / "" while no configuration is loaded.
//
// Local.ini: reads and writes go to its [global] section (found without
// regard to case, created when missing). Every other section of the user's
// file is kept and written back, so no setting is lost. A Local.ini that
// exists but cannot be read is never overwritten at exit. One whose text is
// damaged (ConfigFile::HasDamagedText) is renamed aside at load
// (KeepDamagedFileAside) and the run starts from an empty file, which is
// written fresh at exit; when it cannot be renamed it is not overwritten.
//
// Main thread only.
#include "Engine/Util/ConfigFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AppConfig {
public:
    // The loaded configuration, null when none is.
    static AppConfig* Instance();

    static ConfigFile* GetProductIni();
    static ConfigFile* GetRegionsIni();
    static ConfigFile* GetLocalIni();

    // A product-ini key from the current section, else from the section
    // "lang:<language>"; the current section is the same afterwards.
    static bool GetStringLang(const char* key, char* buf, size_t size);
    static bool GetIntLang(const char* key, int& out);

    // "1.3." and the build number.
    static const char* GetVersionString();
    // The lower-case language name from Regions.ini; "" when not loaded.
    static const char* GetLanguage();

    // Whether fonts draw from texture glyphs (handed to the widget library
    // at the "UI" step). True unless Regions.ini says exactly
    // "UseTextureGlyphs=false".
    static bool GetUseTextureGlyphs();

    // Only LoadConfigFiles publishes a configuration; one made elsewhere is
    // an empty, private object.
    AppConfig() = default;
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;
    ~AppConfig();

private:
    friend bool LoadConfigFiles(const std::string& folder);
    friend void UnloadConfigFiles();

    // Product-ini lookup in the current section, then in "lang:<language>".
    template <class Lookup>
    bool LookupLang(Lookup lookup);

    ConfigFile m_product;
    ConfigFile m_regions;
    ConfigFile m_local;
    bool m_localWritable = true; // false: Local.ini is there but unreadable, or damaged and not moved
    std::string m_version;
    std::string m_language;
    std::vector<int32_t> m_crashFiles; // ids from dbCrashAddCrashFile
};

// The build number that follows "1.3." in the version string.
inline constexpr const char* kBuildNumber = "3107442";

// Loads the three files from `folder` ("" = the working folder) and
// publishes the configuration. Quon.ini and Regions.ini must load and
// Regions.ini must name the "lang"; otherwise a log line says which file
// failed, nothing is kept and the answer is false. A missing Local.ini is no
// failure: it starts empty and is created at exit. A configuration already
// loaded is unloaded (and its Local.ini saved) first.
bool LoadConfigFiles(const std::string& folder = "");

// The load action of the start-up step "Config": unless the option
// "nogtool" is given, a missing Local.ini in the working folder means the
// display was never configured, so the graphics configuration tool is
// started (to run once the game has ended) and the step fails, which ends
// the application. Otherwise LoadConfigFiles from the working folder.
bool LoadConfigStep();

// Saves Local.ini to where it was loaded from and destroys the
// configuration. A failed save is not reported beyond the ini's log line.
void UnloadConfigFiles();
