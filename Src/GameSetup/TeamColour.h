#pragma once
// Team colours: a player's choice of force name, five colours, and
// optionally a badge (64 x 64) and a banner (64 x 96), and every form in
// which they are stored:
//
//   - team colour files (".teamcolour", Lua data): table "LocalInfo" with
//     "associated_race", "badge_name", "banner_name"; table
//     "UnitCustomization" with "force_name", "pattern_name" ("default") and
//     "Primary", "Secondary", "Trim", "Weapons", "Eyes", each {r, g, b} of
//     0..255 (alpha is not stored and reads back as 0xFF);
//   - chunks in saved games and game descriptions:
//       TCUC folder v1 { LCIN data v1: race, badge, banner (narrow strings)
//                        UNCU data v1: force name (wide), 5 x uint32 colour }
//       TCBD folder v1 { IMAG (when the badge has an image) }
//       TCBN folder v1 { IMAG (when the banner has an image) }
//   - the lobby payload of a customization: UNCU's content without header;
//   - badge and banner image files.
//
// Names without an alias go to "DATA:Art/Team_Colours/<name>.teamcolour",
// "DATA:Art/Badges/<name>.tga" and "DATA:Art/Banners/<name>.tga"; a name
// with an alias keeps alias and folder and only gets the extension.
//
// Loaders never throw (null and a log line); chunk readers let the file
// library's exceptions pass.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ByteStreamAdapter;
class Chunky;
class Image;
class LuaConfig;

namespace TeamColour {

enum ColourIndex : uint32_t { Primary = 0, Secondary = 1, Trim = 2, Weapons = 3, Eyes = 4, ColourCount = 5 };

inline constexpr uint32_t kBadgeWidth = 64;
inline constexpr uint32_t kBadgeHeight = 64;
inline constexpr uint32_t kBannerWidth = 64;
inline constexpr uint32_t kBannerHeight = 96;
inline constexpr uint32_t kDefaultColour = 0xFF000000;

// The colour names in colour order, as the files spell them.
const char* GetColourName(uint32_t index);

class UnitCustomization {
public:
    static constexpr size_t kForceNameSize = 32; // 31 characters and a terminator

    UnitCustomization();
    virtual ~UnitCustomization() = default;
    UnitCustomization(const UnitCustomization& other) { Assign(other); }
    UnitCustomization& operator=(const UnitCustomization& other)
    {
        Assign(other);
        return *this;
    }

    void Assign(const UnitCustomization& other);
    // Cut to 31 characters.
    void SetForceName(const char16_t* name);
    const char16_t* GetForceName() const { return m_forceName; }
    // An index of 5 or more is a fatal error.
    void SetColour(uint32_t index, uint32_t argb);
    uint32_t GetColour(uint32_t index) const;
    // Force names equal under Localizer::CompareStrict and all colours equal.
    bool Equals(const UnitCustomization& other) const;

private:
    char16_t m_forceName[kForceNameSize] = {};
    uint32_t m_colours[ColourCount];
};

class LocalInfo {
public:
    virtual ~LocalInfo() = default;

    const char* GetAssociatedRace() const { return m_race.c_str(); }
    void SetAssociatedRace(const char* race) { m_race = race ? race : ""; }
    // Null when there is none.
    const char* GetBadgeName() const { return m_badge.empty() ? nullptr : m_badge.c_str(); }
    const char* GetBannerName() const { return m_banner.empty() ? nullptr : m_banner.c_str(); }
    void SetBadgeName(const char* name) { m_badge = name ? name : ""; }
    void SetBannerName(const char* name) { m_banner = name ? name : ""; }
    // All three texts equal without regard to case.
    bool Equals(const LocalInfo& other) const;

private:
    std::string m_race;
    std::string m_badge;
    std::string m_banner;
};

class UserChoice {
public:
    virtual ~UserChoice() = default;

    LocalInfo& GetLocalInfo() { return m_localInfo; }
    const LocalInfo& GetLocalInfo() const { return m_localInfo; }
    UnitCustomization& GetUnitCustomization() { return m_customization; }
    const UnitCustomization& GetUnitCustomization() const { return m_customization; }

private:
    LocalInfo m_localInfo;
    UnitCustomization m_customization;
};

// Owns one image (or none).
class Badge {
public:
    Badge();
    virtual ~Badge();
    Badge(const Badge&) = delete;
    Badge& operator=(const Badge&) = delete;

    // 0 or null without an image.
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    const uint8_t* GetPixelData() const;
    uint8_t* GetPixelData();
    size_t GetPixelDataSize() const;
    Image* GetImage() const { return m_image.get(); }
    void SetImage(std::unique_ptr<Image> image);
    std::unique_ptr<Image> TakeImage();

private:
    std::unique_ptr<Image> m_image;
};

class Banner : public Badge {};

// A badge or banner with a new empty 32-bit image of that size.
std::unique_ptr<Badge> NewBadge(uint32_t width, uint32_t height);
std::unique_ptr<Banner> NewBanner(uint32_t width, uint32_t height);

// File paths of a name (see the header comment).
std::string TeamColourFilePath(const char* name);
std::string BadgeFilePath(const char* name);
std::string BannerFilePath(const char* name);

// Team colour files.
std::unique_ptr<UserChoice> LoadUserChoice(const char* name);
bool SaveUserChoice(const char* name, const UserChoice& choice);

// The Lua tables of a team colour file, in the config's globals.
void WriteUnitCustomizationLua(LuaConfig& config, const UnitCustomization& customization);
bool ReadUnitCustomizationLua(LuaConfig& config, UnitCustomization& customization);
void WriteLocalInfoLua(LuaConfig& config, const LocalInfo& info);
bool ReadLocalInfoLua(LuaConfig& config, LocalInfo& info);

// Chunks.
void WriteLocalInfoChunk(Chunky& chunky, const LocalInfo& info);
void ReadLocalInfoChunk(Chunky& chunky, LocalInfo& info);
void WriteUnitCustomizationChunk(Chunky& chunky, const UnitCustomization& customization);
void ReadUnitCustomizationChunk(Chunky& chunky, UnitCustomization& customization);
void WriteUserChoiceChunk(Chunky& chunky, const UserChoice& choice);
std::unique_ptr<UserChoice> ReadUserChoiceChunk(Chunky& chunky);
void WriteBadgeChunk(Chunky& chunky, const Badge& badge);
std::unique_ptr<Badge> ReadBadgeChunk(Chunky& chunky);
void WriteBannerChunk(Chunky& chunky, const Banner& banner);
std::unique_ptr<Banner> ReadBannerChunk(Chunky& chunky);

// The lobby payload: UNCU's content on any adapter.
void WriteUnitCustomization(ByteStreamAdapter& adapter, const UnitCustomization& customization);
void ReadUnitCustomization(ByteStreamAdapter& adapter, UnitCustomization& customization);

// Badge (64 x 64) and banner (64 x 96) image files; null for a missing,
// unreadable or wrongly sized image.
std::unique_ptr<Badge> LoadBadge(const char* name);
std::unique_ptr<Banner> LoadBanner(const char* name);

} // namespace TeamColour
