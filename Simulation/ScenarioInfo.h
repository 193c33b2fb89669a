#pragma once
// The description of one scenario (".sgb") or saved-game (".sav") file, read
// from the file's header without loading the world. A plain value record:
// every text is a fixed, always terminated array, so copies are cheap and a
// record sent between machines has a known size. The all-zero record is the
// empty description (ScenarioInfo::Empty()).
//
// A description may be used to open its file only once it is validated: the
// folder scan marks what it found on disk, WorldManager::ValidateScenario
// marks one that was read from a file or received from a peer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// 32-bit file CRC in the first four bytes (little-endian), twelve zero bytes.
struct ScenarioChecksum {
    std::array<uint8_t, 16> bytes{};

    static ScenarioChecksum FromCrc(uint32_t crc);
    uint32_t GetCrc() const;
    friend bool operator==(const ScenarioChecksum&, const ScenarioChecksum&) = default;
};

class ScenarioInfo {
public:
    enum ScenarioType : int32_t { Type_Unset = 0, Type_SinglePlayer = 1, Type_Multiplayer = 2 };
    enum FileKind : int32_t { Kind_None = 0, Kind_SavedGame = 1, Kind_Scenario = 2 };

    static constexpr size_t kModNameSize = 32;
    static constexpr size_t kNameSize = 65;
    static constexpr size_t kDescriptionSize = 1025;
    static constexpr size_t kPathSize = 260;

    ScenarioInfo() = default;
    ScenarioInfo(const ScenarioInfo&) = default;
    ScenarioInfo& operator=(const ScenarioInfo&) = default;

    // The one shared empty description that lookups return.
    static const ScenarioInfo& Empty();

    void Clear();
    void Assign(const ScenarioInfo& other);
    // Every field equal (the start check's "no scenario chosen" test).
    bool IsEmpty() const;

    // Same scenario type and file kind, paths equal ignoring case.
    bool IsSame(const ScenarioInfo& other) const;
    bool Differs(const ScenarioInfo& other) const { return !IsSame(other); }

    // Splits into folder (alias + directory) and base name; the extension
    // is dropped. Texts longer than the fields are cut.
    void SetPath(const char* path);
    void SetOriginalScenarioPath(const char* path);
    // Display name = the localised text of the id ("$1234" or plain text);
    // both cut to 64 characters. The description likewise to 1024.
    void SetName(const char16_t* id);
    void SetDescription(const char16_t* id);
    void SetModName(const char* name);

    void SetChecksum(const ScenarioChecksum& checksum);
    void SetHasChecksum(bool has) { m_hasChecksum = has ? 1 : 0; }
    const ScenarioChecksum& GetChecksum() const { return m_checksum; }
    bool HasChecksum() const { return m_hasChecksum != 0; }

    // Path + ".sgb" (scenario) or ".sav" (saved game); any other kind is a
    // fatal error.
    std::string GetFullPath() const;
    // The first existing icon of the base name (of the original scenario for
    // saved games) in the multiplayer folder; "" when none.
    std::string GetIconPath() const;

    uint32_t GetMaxPlayers() const { return m_maxPlayers; }
    void SetMaxPlayers(uint32_t count) { m_maxPlayers = count; }
    int32_t GetMapSize() const { return m_mapSize; }
    void SetMapSize(int32_t size) { m_mapSize = size; }
    int32_t GetScenarioType() const { return m_scenarioType; }
    void SetScenarioType(int32_t type) { m_scenarioType = type; }
    int32_t GetFileKind() const { return m_fileKind; }
    void SetFileKind(int32_t kind) { m_fileKind = kind; }
    const char* GetModName() const { return m_modName; }
    const char16_t* GetName() const { return m_displayName; }
    const char16_t* GetNameId() const { return m_nameId; }
    const char16_t* GetDescription() const { return m_description; }
    const char16_t* GetDescriptionId() const { return m_descriptionId; }
    const char* GetPath() const { return m_path; }
    const char* GetOriginalScenarioPath() const { return m_originalPath; }
    const char* GetFolder() const { return m_folder; }
    const char* GetFileName() const { return m_baseName; }
    bool IsValidated() const { return m_validated != 0; }
    void SetValidated(bool validated) { m_validated = validated ? 1 : 0; }

private:
    uint32_t m_maxPlayers = 0;
    int32_t m_mapSize = 0;
    int32_t m_scenarioType = 0;
    int32_t m_fileKind = 0;
    char m_modName[kModNameSize] = {};
    char16_t m_displayName[kNameSize] = {};
    char16_t m_nameId[kNameSize] = {};
    char16_t m_description[kDescriptionSize] = {};
    char16_t m_descriptionId[kDescriptionSize] = {};
    char m_path[kPathSize] = {};
    char m_originalPath[kPathSize] = {};
    char m_folder[kPathSize] = {};
    char m_baseName[kPathSize] = {};
    uint8_t m_hasChecksum = 0;
    ScenarioChecksum m_checksum;
    uint8_t m_validated = 0;
};

namespace ScenarioText {
// Copies at most size - 1 units of text (null: empty) and terminates.
void Copy(char* out, size_t size, const char* text);
void Copy(char16_t* out, size_t size, const char16_t* text);
} // namespace ScenarioText
