#include "Src/GameSetup/AppConfig.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Src/GameSetup/AppSystemCommand.h"
#include "Src/GameSetup/DamagedFile.h"
#include "Engine/Win/Format.h"
#include "math/StringHash.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kProductIni = "Quon.ini";
constexpr const char* kRegionsIni = "Regions.ini";
constexpr const char* kLocalIni = "Local.ini";
constexpr const char* kLocalSection = "global";

// The published configuration: the one named singleton of this file.
std::unique_ptr<AppConfig>& Published()
{
    static std::unique_ptr<AppConfig> config;
    return config;
}

bool& UseTextureGlyphsFlag()
{
    static bool useTextureGlyphs = true;
    return useTextureGlyphs;
}

// Absolute, so that Local.ini is saved at exit where it was read even when
// the working folder changed in between.
std::string InFolder(const std::string& folder, const char* file)
{
    std::error_code ec;
    if (folder.empty()) {
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        return ec ? std::string(file) : (cwd / file).string();
    }
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + file : folder + "/" + file;
}

} // namespace

AppConfig::~AppConfig()
{
    for (int32_t id : m_crashFiles) dbCrashRemoveCrashFile(id);
}

AppConfig* AppConfig::Instance()
{
    return Published().get();
}

ConfigFile* AppConfig::GetProductIni()
{
    AppConfig* config = Instance();
    return config ? &config->m_product : nullptr;
}

ConfigFile* AppConfig::GetRegionsIni()
{
    AppConfig* config = Instance();
    return config ? &config->m_regions : nullptr;
}

ConfigFile* AppConfig::GetLocalIni()
{
    AppConfig* config = Instance();
    return config ? &config->m_local : nullptr;
}

template <class Lookup>
bool AppConfig::LookupLang(Lookup lookup)
{
    if (lookup(m_product)) return true;
    char section[256];
    char previous[256];
    Win::SNPrintf(section, sizeof section, "lang:%s", m_language.c_str());
    m_product.SetSection(section, previous, sizeof previous);
    const bool found = lookup(m_product);
    m_product.SetSection(previous);
    return found;
}

bool AppConfig::GetStringLang(const char* key, char* buf, size_t size)
{
    AppConfig* config = Instance();
    return config && config->LookupLang([&](const ConfigFile& ini) { return ini.GetString(key, buf, size); });
}

bool AppConfig::GetIntLang(const char* key, int& out)
{
    AppConfig* config = Instance();
    return config && config->LookupLang([&](const ConfigFile& ini) { return ini.GetInt(key, out); });
}

const char* AppConfig::GetVersionString()
{
    static const std::string version = std::string("1.3.") + kBuildNumber;
    AppConfig* config = Instance();
    return config ? config->m_version.c_str() : version.c_str();
}

const char* AppConfig::GetLanguage()
{
    AppConfig* config = Instance();
    return config ? config->m_language.c_str() : "";
}

bool AppConfig::GetUseTextureGlyphs()
{
    return UseTextureGlyphsFlag();
}

bool LoadConfigFiles(const std::string& folder)
{
    if (Published()) UnloadConfigFiles();

    auto config = std::make_unique<AppConfig>();
    config->m_version = std::string("1.3.") + kBuildNumber;

    const std::string productPath = InFolder(folder, kProductIni);
    const std::string regionsPath = InFolder(folder, kRegionsIni);
    const std::string localPath = InFolder(folder, kLocalIni);

    if (!config->m_product.Load(productPath)) {
        dbTracef("GAME -- Failed to load '%s'", kProductIni);
        return false;
    }
    if (!config->m_regions.Load(regionsPath)) {
        dbTracef("GAME -- Failed to load '%s'", kRegionsIni);
        return false;
    }
    if (!config->m_regions.GetString("lang", config->m_language)) {
        dbTracef("GAME -- Failed to load '%s', missing 'lang'", kRegionsIni);
        return false;
    }

    // The flag reflects the file of this load; only the exact lower-case
    // word switches texture glyphs off.
    bool& useTextureGlyphs = UseTextureGlyphsFlag();
    useTextureGlyphs = true;
    std::string glyphs;
    if (config->m_regions.GetString("UseTextureGlyphs", glyphs) && glyphs == "false") useTextureGlyphs = false;

    dbCrashSetLocale(config->m_language.c_str());
    config->m_crashFiles.push_back(dbCrashAddCrashFile(productPath.c_str(), false));
    config->m_crashFiles.push_back(dbCrashAddCrashFile(regionsPath.c_str(), false));

    if (config->m_local.Load(localPath)) {
        // A file cut short or overwritten with other data would be saved
        // back at exit with its damage kept: move it aside and start afresh
        // (Load of the path, now free, empties the file and keeps the path).
        // Where it cannot be moved, it is read as it is and never written.
        bool keptAside = false;
        if (config->m_local.HasDamagedText()) {
            keptAside = !KeepDamagedFileAside(localPath).empty();
            if (keptAside) {
                config->m_local.Load(localPath);
            } else {
                config->m_localWritable = false;
            }
        }
        if (!keptAside) config->m_crashFiles.push_back(dbCrashAddCrashFile(localPath.c_str(), false));
    } else {
        std::error_code error;
        if (std::filesystem::exists(localPath, error) || error) {
            // There is a file we could not read: writing ours over it at exit
            // would destroy the user's settings.
            config->m_localWritable = false;
            dbTracef("GAME -- Could not read '%s'; it will not be overwritten", kLocalIni);
        }
    }

    // Reads and writes go to [global]; the user's other sections stay.
    bool hasGlobal = false;
    for (size_t i = 0; i < config->m_local.GetSectionCount(); ++i)
        if (StrEqualsNoCase(config->m_local.GetSectionName(i).c_str(), kLocalSection)) hasGlobal = true;
    if (!hasGlobal) config->m_local.AddSection(kLocalSection);
    config->m_local.SetSection(kLocalSection);

    Published() = std::move(config);
    return true;
}

bool LoadConfigStep()
{
    if (!Plat::Options::Exist("nogtool")) {
        // Opened for reading, unaliased, in the working folder.
        std::FILE* local = std::fopen(kLocalIni, "rb");
        if (!local) {
            RunSystemCommand("GraphicsConfig.exe -rungamevk", false);
            dbTracef("APP -- Exiting to open Graphics config tool");
            return false;
        }
        std::fclose(local);
    }
    return LoadConfigFiles();
}

void UnloadConfigFiles()
{
    std::unique_ptr<AppConfig>& published = Published();
    if (!published) return;
    if (published->m_localWritable) published->m_local.Save();
    published.reset();
}
