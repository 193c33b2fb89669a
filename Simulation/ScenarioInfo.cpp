/*
 * Fills and queries the record that describes a scenario or saved game, held in fixed-size text
 * buffers. The text setters go through ScenarioText::Copy, which cuts long text and zeroes the
 * rest of the buffer; IsEmpty relies on that, since it compares whole buffers byte by byte.
 * SetPath stores the folder, the base name and the two joined, and GetFullPath later adds an
 * extension chosen by m_fileKind. For saved games GetIconPath works from the original scenario
 * path instead, so that has to be set separately.
 */
#include "Simulation/ScenarioInfo.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "math/StringHash.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ScenarioText {

// Keeps at most size - 1 characters: "abcde" into a size of 4 stores "abc" and a zero. Null text
// gives an empty string, and a size of zero writes nothing.
void Copy(char* out, size_t size, const char* text)
{
    if (size == 0) return;
    size_t n = 0;
    if (text) {
        for (; n + 1 < size && text[n]; ++n) out[n] = text[n];
    }
    // At least one byte is left here, so the result is always terminated. Clearing the whole tail
    // also keeps remains of a longer earlier text out of the memcmp in IsEmpty.
    std::memset(out + n, 0, size - n);
}

// The size counts char16_t units, not bytes.
void Copy(char16_t* out, size_t size, const char16_t* text)
{
    if (size == 0) return;
    size_t n = 0;
    if (text) {
        for (; n + 1 < size && text[n]; ++n) out[n] = text[n];
    }
    for (size_t i = n; i < size; ++i) out[i] = 0;
}

} // namespace ScenarioText

ScenarioChecksum ScenarioChecksum::FromCrc(uint32_t crc)
{
    ScenarioChecksum sum;
    // Lowest byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) sum.bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    return sum;
}

uint32_t ScenarioChecksum::GetCrc() const
{
    uint32_t crc = 0;
    // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would reach
    // the sign bit when shifted by 24.
    for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return crc;
}

const ScenarioInfo& ScenarioInfo::Empty()
{
    static const ScenarioInfo empty;
    return empty;
}

// Assigns a whole default object, so a newly added field is reset without a change here. IsEmpty,
// in contrast, lists its fields one by one and must be extended by hand.
void ScenarioInfo::Clear()
{
    *this = ScenarioInfo();
}

void ScenarioInfo::Assign(const ScenarioInfo& other)
{
    if (this != &other) *this = other;
}

bool ScenarioInfo::IsEmpty() const
{
    const ScenarioInfo& e = Empty();
    return m_maxPlayers == e.m_maxPlayers && m_mapSize == e.m_mapSize && m_scenarioType == e.m_scenarioType &&
           m_fileKind == e.m_fileKind && std::memcmp(m_modName, e.m_modName, sizeof m_modName) == 0 &&
           std::memcmp(m_displayName, e.m_displayName, sizeof m_displayName) == 0 &&
           std::memcmp(m_nameId, e.m_nameId, sizeof m_nameId) == 0 &&
           std::memcmp(m_description, e.m_description, sizeof m_description) == 0 &&
           std::memcmp(m_descriptionId, e.m_descriptionId, sizeof m_descriptionId) == 0 &&
           std::memcmp(m_path, e.m_path, sizeof m_path) == 0 &&
           std::memcmp(m_originalPath, e.m_originalPath, sizeof m_originalPath) == 0 &&
           std::memcmp(m_folder, e.m_folder, sizeof m_folder) == 0 &&
           std::memcmp(m_baseName, e.m_baseName, sizeof m_baseName) == 0 && m_hasChecksum == e.m_hasChecksum &&
           m_checksum == e.m_checksum && m_validated == e.m_validated;
}

namespace {

std::string BaseNameOf(const char* path)
{
    char file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path, nullptr, nullptr, file, nullptr);
    return file;
}

} // namespace

// Type, kind and path decide identity; names, descriptions and checksums may differ, and so may
// the case of the path.
bool ScenarioInfo::IsSame(const ScenarioInfo& other) const
{
    return m_scenarioType == other.m_scenarioType && m_fileKind == other.m_fileKind &&
           StrEqualsNoCase(m_path, other.m_path);
}

void ScenarioInfo::SetPath(const char* path)
{
    char alias[FilePath::kMaxPath] = {};
    char folder[FilePath::kMaxPath] = {};
    char file[FilePath::kMaxPath] = {};
    // Null counts as an empty path. All parts land in local buffers before a member is written, so
    // the argument may even be this object's own m_path.
    FilePath::SplitPath(path ? path : "", alias, folder, file, nullptr);
    const std::string fullFolder = std::string(alias) + folder;
    ScenarioText::Copy(m_folder, kPathSize, fullFolder.c_str());
    ScenarioText::Copy(m_baseName, kPathSize, file);
    ScenarioText::Copy(m_path, kPathSize, (fullFolder + file).c_str());
}

// Stored as given, without the splitting that SetPath does; GetIconPath takes the base name out of
// it when needed.
void ScenarioInfo::SetOriginalScenarioPath(const char* path)
{
    ScenarioText::Copy(m_originalPath, kPathSize, path);
}

void ScenarioInfo::SetName(const char16_t* id)
{
    const std::u16string_view text = id ? id : u"";
    const LocString display = Localizer::ConvertLocIDToString(text);
    ScenarioText::Copy(m_displayName, kNameSize, display.c_str());
    // The id is kept beside the text it resolved to. A null id reaches Copy as null and clears the
    // buffer.
    ScenarioText::Copy(m_nameId, kNameSize, id);
}

void ScenarioInfo::SetDescription(const char16_t* id)
{
    const std::u16string_view text = id ? id : u"";
    const LocString display = Localizer::ConvertLocIDToString(text);
    ScenarioText::Copy(m_description, kDescriptionSize, display.c_str());
    ScenarioText::Copy(m_descriptionId, kDescriptionSize, id);
}

void ScenarioInfo::SetModName(const char* name)
{
    ScenarioText::Copy(m_modName, kModNameSize, name);
}

void ScenarioInfo::SetChecksum(const ScenarioChecksum& checksum)
{
    m_checksum = checksum;
    // A separate flag, because a checksum of all zeros could not be told from one that was not
    // set.
    m_hasChecksum = 1;
}

// The kind must be a scenario or a saved game before this is called; any other value is a fatal
// error.
std::string ScenarioInfo::GetFullPath() const
{
    if (m_fileKind == Kind_Scenario) return std::string(m_path) + ".sgb";
    if (m_fileKind == Kind_SavedGame) return std::string(m_path) + ".sav";
    dbFatalf("GAME -- Error unknown scenario file type.");
}

std::string ScenarioInfo::GetIconPath() const
{
    const std::string base = BaseNameOf(m_fileKind == Kind_SavedGame ? m_originalPath : m_path);
    // The custom icon is tried first, so it wins when both files exist.
    for (const char* pattern : {"DATA:Scenarios/MP/%s_icon_custom.tga", "DATA:Scenarios/MP/%s_icon.tga"}) {
        // The 64 extra bytes hold the fixed part of the pattern, at most 34 characters, around a
        // base name that itself fits in kMaxPath.
        char buffer[FilePath::kMaxPath + 64];
        std::snprintf(buffer, sizeof buffer, pattern, base.c_str());
        if (FilePath::GetFileType(buffer) == FilePath::Type_File) return buffer;
    }
    // An empty string means that neither icon file was found, and callers have to expect it.
    return {};
}
