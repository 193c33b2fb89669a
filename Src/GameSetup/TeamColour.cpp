/*
 * Saves and loads a player's army look: a user choice (race, badge and banner names, force name
 * and a set of colours) and the badge and banner images. A choice travels either as Lua tables in
 * a .teamcolour file or as nested chunks in a Chunky stream; images come from .tga files or from
 * chunks. The Lua form finds values by key, while the chunk form has only their order, so each
 * chunk reader must mirror its writer. Colours are 0xAARRGGBB; the Lua form drops the alpha and
 * the chunk form keeps it.
 */
#include "Src/GameSetup/TeamColour.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace TeamColour {

namespace {

// These ids are part of the stored format, so changing one makes existing data unreadable. TCUC
// encloses LCIN and then UNCU; TCBD and TCBN each enclose an optional IMAG.
constexpr uint32_t kTCUC = Chunky::MakeID("TCUC");
constexpr uint32_t kLCIN = Chunky::MakeID("LCIN");
constexpr uint32_t kUNCU = Chunky::MakeID("UNCU");
constexpr uint32_t kTCBD = Chunky::MakeID("TCBD");
constexpr uint32_t kTCBN = Chunky::MakeID("TCBN");
constexpr uint32_t kIMAG = Chunky::MakeID("IMAG");
constexpr size_t kTextSize = 260; // 259 characters and a terminator
constexpr const char* kColourNames[ColourCount] = {"Primary", "Secondary", "Trim", "Weapons", "Eyes"};

// A name with an alias keeps its own alias and folder, and `folder` is ignored. A plain name such
// as "skull" is placed under the DATA alias in `folder`. Either way `extension` is the one used.
std::string BuildPath(const char* name, const char* folder, const char* extension)
{
    char out[FilePath::kMaxPath] = {};
    // A null name is treated as empty, so a path is still built and the failure shows up when the
    // file is opened.
    if (name == nullptr) name = "";
    if (fs::HasAlias(name)) {
        char alias[FilePath::kMaxPath], dir[FilePath::kMaxPath], file[FilePath::kMaxPath];
        FilePath::SplitPath(name, alias, dir, file, nullptr);
        FilePath::MakePath(out, alias, dir, file, extension);
    } else {
        FilePath::MakePath(out, "DATA", folder, name, extension);
    }
    return out;
}

// The file name part of a path, with its extension.
std::string FileNameOf(const std::string& path)
{
    // The colon counts as a separator too, so a file directly behind an alias, as in
    // "data:skull.tga", gives "skull.tga".
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Reads one colour table {r, g, b}; components above 255 are clamped, a
// missing or negative one fails.
bool ReadColourTable(LuaConfig& config, const char* name, uint32_t& argb)
{
    // Fails before anything is pushed, so no PopTable is due on this way out.
    if (config.GetType(name) != LuaConfig::TypeTable) return false;
    config.PushTable(name);
    uint32_t parts[3] = {};
    bool ok = true;
    const char* keys[3] = {"r", "g", "b"};
    for (int i = 0; i < 3 && ok; ++i) {
        double value = 0.0;
        ok = LCGetDouble(config, keys[i], value) && value >= 0.0; // NaN fails too
        // Clamping comes before the cast because converting a double too large for uint32_t is
        // undefined. Fractions are cut off: 127.9 gives 127 and 300 gives 255.
        if (ok) parts[i] = value >= 255.0 ? 255u : static_cast<uint32_t>(value);
    }
    // Popped on failure as well, so the caller's table level is restored either way.
    config.PopTable();
    // The alpha is always full: r 255, g 128, b 0 give 0xFFFF8000. On failure argb keeps its old
    // value.
    if (ok) argb = 0xFF000000u | parts[0] << 16 | parts[1] << 8 | parts[2];
    return ok;
}

void LoadWarning(const char* name)
{
    dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- Unable to load user team colour choice file '%s'!", name);
}

// Shared loader for badges and banners; T needs a default constructor and SetImage. The image must
// have exactly the given size, as nothing is scaled. A failure, including a standard exception
// thrown on the way, ends in null, so callers have just one case to test.
template <class T>
std::unique_ptr<T> LoadInsignia(const char* name, const std::string& path, uint32_t width, uint32_t height,
                                bool isBadge)
{
    try {
        std::unique_ptr<Image> image = LoadImageFile(path.c_str(), 12, 0);
        if (!image) return nullptr;
        // Only a badge is refused for an image without a name, and this happens without a trace
        // message.
        if (isBadge && image->GetName().empty()) return nullptr;
        if (image->GetWidth() != width || image->GetHeight() != height) {
            if (isBadge) {
                dbTracef("TEAMCOLOUR -- Badge '%s' is not 64x64 pixels!", image->GetName().c_str());
            } else {
                dbTracef("Banner '%s' is not 64x96 pixels!", image->GetName().c_str());
            }
            return nullptr;
        }
        if (isBadge) {
            // The image is renamed after its file. A badge keeps the extension, as in "skull.tga";
            // a banner gets the file part from SplitPath, the same part to which BuildPath adds an
            // extension.
            image->SetName(FileNameOf(path).c_str());
        } else {
            char file[FilePath::kMaxPath] = {};
            FilePath::SplitPath(path.c_str(), nullptr, nullptr, file, nullptr);
            image->SetName(file);
        }
        auto insignia = std::make_unique<T>();
        // The insignia takes over the image, so `image` is empty from here on.
        insignia->SetImage(std::move(image));
        return insignia;
    } catch (const std::exception& e) {
        dbTracef("TEAM COLOUR -- '%s': %s", name ? name : "", e.what());
        return nullptr;
    }
}

void WriteInsigniaChunk(Chunky& chunky, uint32_t id, const Badge& badge)
{
    chunky.WriteFolderChunk(id, 1);
    // Without an image the folder chunk is written empty, which ReadInsigniaChunk accepts.
    if (badge.GetImage()) WriteImageChunk(chunky, *badge.GetImage());
    chunky.PopChunk();
}

// The result is never null. An insignia stored without an image comes back as an object whose
// GetImage is empty, so callers have to test the image and not the pointer.
template <class T>
std::unique_ptr<T> ReadInsigniaChunk(Chunky& chunky, uint32_t id)
{
    auto insignia = std::make_unique<T>();
    chunky.ReadFolderChunk(id, 1);
    if (chunky.ScanNextChunk(Chunky::Type_Folder, kIMAG)) insignia->SetImage(ReadImageChunk(chunky));
    chunky.PopChunk();
    return insignia;
}

} // namespace

// An index out of range gives an empty text here, whereas SetColour and GetColour treat it as
// fatal.
const char* GetColourName(uint32_t index)
{
    return index < ColourCount ? kColourNames[index] : "";
}

// ---------------------------------------------------------------- UnitCustomization

UnitCustomization::UnitCustomization()
{
    // Every colour gets a value, so a new object can be compared or written before SetColour is
    // called.
    std::fill(std::begin(m_colours), std::end(m_colours), kDefaultColour);
}

void UnitCustomization::Assign(const UnitCustomization& other)
{
    // Copying an object onto itself has to stop here, since memcpy must not be given overlapping
    // memory.
    if (this == &other) return;
    std::memcpy(m_forceName, other.m_forceName, sizeof m_forceName);
    std::memcpy(m_colours, other.m_colours, sizeof m_colours);
}

void UnitCustomization::SetForceName(const char16_t* name)
{
    // Copies at most kForceNameSize - 1 units, which leaves room for the terminator. A null name
    // leaves n at 0 and so clears the stored name.
    size_t n = 0;
    if (name) {
        while (n < kForceNameSize - 1 && name[n]) ++n;
        std::memcpy(m_forceName, name, n * sizeof(char16_t));
    }
    m_forceName[n] = 0;
}

void UnitCustomization::SetColour(uint32_t index, uint32_t argb)
{
    // A bad index is a caller's error and is reported as fatal, not ignored.
    if (index >= ColourCount) dbFatalf("TEAM COLOURS -- colour index %u out of range", index);
    m_colours[index] = argb;
}

uint32_t UnitCustomization::GetColour(uint32_t index) const
{
    if (index >= ColourCount) dbFatalf("TEAM COLOURS -- colour index %u out of range", index);
    return m_colours[index];
}

bool UnitCustomization::Equals(const UnitCustomization& other) const
{
    // The colours are compared with their alpha. One saved as 0x80FF8000 comes back from a Lua
    // file as 0xFFFF8000 and no longer counts as equal.
    return Localizer::CompareStrict(m_forceName, other.m_forceName) &&
           std::equal(std::begin(m_colours), std::end(m_colours), std::begin(other.m_colours));
}

bool LocalInfo::Equals(const LocalInfo& other) const
{
    return Win::EqualsNoCase(m_race, other.m_race) && Win::EqualsNoCase(m_badge, other.m_badge) &&
           Win::EqualsNoCase(m_banner, other.m_banner);
}

// ---------------------------------------------------------------- Badge

Badge::Badge() = default;
// Defined here, where Image.h is included, because destroying a unique_ptr<Image> needs the
// complete type.
Badge::~Badge() = default;

// This and the getters below may be called without an image: sizes are then 0 and pixel pointers
// null.
uint32_t Badge::GetWidth() const
{
    return m_image ? m_image->GetWidth() : 0;
}
uint32_t Badge::GetHeight() const
{
    return m_image ? m_image->GetHeight() : 0;
}
const uint8_t* Badge::GetPixelData() const
{
    return m_image ? m_image->GetPixelData() : nullptr;
}
uint8_t* Badge::GetPixelData()
{
    return m_image ? m_image->GetPixelData() : nullptr;
}
size_t Badge::GetPixelDataSize() const
{
    return m_image ? m_image->GetPixelDataSize() : 0;
}
// Takes ownership and destroys the image held before, so pointers obtained from GetPixelData
// become invalid. Null empties the badge.
void Badge::SetImage(std::unique_ptr<Image> image)
{
    m_image = std::move(image);
}
// Hands the image to the caller and leaves the badge without one, so its width is 0 afterwards.
std::unique_ptr<Image> Badge::TakeImage()
{
    return std::move(m_image);
}

// Makes a badge with an RGBA image of its own. Any size is passed on; the fixed size is checked
// only when a badge is loaded from a file.
std::unique_ptr<Badge> NewBadge(uint32_t width, uint32_t height)
{
    auto badge = std::make_unique<Badge>();
    std::unique_ptr<Image> image = Image::CreateOfType(IMAGETYPE_RGBA32);
    image->Create(width, height, true);
    badge->SetImage(std::move(image));
    return badge;
}

std::unique_ptr<Banner> NewBanner(uint32_t width, uint32_t height)
{
    auto banner = std::make_unique<Banner>();
    std::unique_ptr<Image> image = Image::CreateOfType(IMAGETYPE_RGBA32);
    image->Create(width, height, true);
    banner->SetImage(std::move(image));
    return banner;
}

// ---------------------------------------------------------------- paths

std::string TeamColourFilePath(const char* name)
{
    // Saving and loading a choice both go through this path, so the same name leads to the same
    // file.
    return BuildPath(name, "Art/Team_Colours/", ".teamcolour");
}
std::string BadgeFilePath(const char* name)
{
    return BuildPath(name, "Art/Badges/", ".tga");
}
std::string BannerFilePath(const char* name)
{
    return BuildPath(name, "Art/Banners/", ".tga");
}

// ---------------------------------------------------------------- Lua

void WriteLocalInfoLua(LuaConfig& config, const LocalInfo& info)
{
    config.PushTable("LocalInfo");
    LCSetString(config, "associated_race", info.GetAssociatedRace());
    // A null name is stored as an empty text so that the entry exists: ReadLocalInfoLua fails when
    // it cannot read one of the three.
    LCSetString(config, "badge_name", info.GetBadgeName() ? info.GetBadgeName() : "");
    LCSetString(config, "banner_name", info.GetBannerName() ? info.GetBannerName() : "");
    config.PopTable();
}

// Reads into local buffers and fills `info` only when all three entries were there, so a failed
// read changes nothing. The first missing entry ends the chain, which gives one warning per call.
bool ReadLocalInfoLua(LuaConfig& config, LocalInfo& info)
{
    config.PushTable("LocalInfo");
    char race[kTextSize], badge[kTextSize], banner[kTextSize];
    bool ok = true;
    if (!LCGetString(config, "associated_race", race, sizeof race)) {
        dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- Unable to read associated race!");
        ok = false;
    } else if (!LCGetString(config, "badge_name", badge, sizeof badge)) {
        dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- Unable to read badge name!");
        ok = false;
    } else if (!LCGetString(config, "banner_name", banner, sizeof banner)) {
        dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- Unable to read banner name!");
        ok = false;
    }
    config.PopTable();
    if (!ok) return false;
    info.SetAssociatedRace(race);
    info.SetBadgeName(badge);
    info.SetBannerName(banner);
    return true;
}

void WriteUnitCustomizationLua(LuaConfig& config, const UnitCustomization& customization)
{
    config.PushTable("UnitCustomization");
    LCSetWString(config, "force_name", customization.GetForceName());
    // A fixed text; the reader fetches this entry but does nothing with it.
    LCSetString(config, "pattern_name", "default");
    for (uint32_t i = 0; i < ColourCount; ++i) {
        // Only the low 24 bits are stored: 0x80FF8000 becomes r 255, g 128, b 0.
        const uint32_t argb = customization.GetColour(i);
        config.PushTable(kColourNames[i]);
        config.SetNumber("r", double((argb >> 16) & 0xFF));
        config.SetNumber("g", double((argb >> 8) & 0xFF));
        config.SetNumber("b", double(argb & 0xFF));
        config.PopTable();
    }
    config.PopTable();
}

bool ReadUnitCustomizationLua(LuaConfig& config, UnitCustomization& customization)
{
    config.PushTable("UnitCustomization");
    char16_t forceName[33] = {};
    // The result is not tested, so a missing force name does not fail the load, while a missing
    // colour does.
    LCGetWString(config, "force_name", forceName, 33);
    // The text goes through the localizer first, so the name kept can differ from the one in the
    // file. SetForceName then cuts it to its own limit.
    const LocString converted = Localizer::ConvertLocIDToString(std::u16string_view(forceName));
    char pattern[kTextSize];
    LCGetString(config, "pattern_name", pattern, sizeof pattern); // read and not used
    uint32_t colours[ColourCount] = {};
    bool ok = true;
    // Stops at the first bad colour. The values wait in a local array, so a half-read set never
    // reaches `customization`.
    for (uint32_t i = 0; i < ColourCount && ok; ++i) ok = ReadColourTable(config, kColourNames[i], colours[i]);
    config.PopTable();
    if (!ok) return false;
    customization.SetForceName(converted.c_str());
    for (uint32_t i = 0; i < ColourCount; ++i) customization.SetColour(i, colours[i]);
    return true;
}

bool SaveUserChoice(const char* name, const UserChoice& choice)
{
    const std::string path = TeamColourFilePath(name);
    LuaConfig config;
    config.ClearVariable("LocalInfo");
    WriteLocalInfoLua(config, choice.GetLocalInfo());
    WriteUnitCustomizationLua(config, choice.GetUnitCustomization());
    if (LuaConfigSave::SaveLua(config, true, false, path.c_str())) return true;
    dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- Unable to save user team colour choice file '%s'!", name ? name : "");
    return false;
}

std::unique_ptr<UserChoice> LoadUserChoice(const char* name)
{
    const std::string path = TeamColourFilePath(name);
    auto choice = std::make_unique<UserChoice>();
    LuaConfig config;
    // The steps run in this order and stop at the first failure. A choice that is partly filled by
    // then is dropped and the caller gets null.
    if (!LuaConfigSave::LoadLua(config, path.c_str()) || !ReadLocalInfoLua(config, choice->GetLocalInfo()) ||
        !ReadUnitCustomizationLua(config, choice->GetUnitCustomization())) {
        LoadWarning(name ? name : "");
        return nullptr;
    }
    return choice;
}

// ---------------------------------------------------------------- chunks

void WriteUnitCustomization(ByteStreamAdapter& adapter, const UnitCustomization& customization)
{
    // The layout is the name followed by one 32-bit value per colour in index order, with no count
    // stored. Changing ColourCount therefore changes the format.
    adapter.WriteString(customization.GetForceName());
    for (uint32_t i = 0; i < ColourCount; ++i) adapter.Write(customization.GetColour(i));
}

void ReadUnitCustomization(ByteStreamAdapter& adapter, UnitCustomization& customization)
{
    char16_t name[kTextSize];
    // The buffer is larger than a force name may be, so a longer one can be read in full and
    // shortened afterwards.
    adapter.ReadString(name, kTextSize);
    uint32_t colours[ColourCount];
    for (uint32_t& c : colours) c = adapter.ReadUInt32();
    customization.SetForceName(name); // cut to 31
    for (uint32_t i = 0; i < ColourCount; ++i) customization.SetColour(i, colours[i]);
}

void WriteLocalInfoChunk(Chunky& chunky, const LocalInfo& info)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteDataChunk(kLCIN, 1);
    // Three texts without keys: race, badge, banner. ReadLocalInfoChunk has to read them in the
    // same order.
    out.WriteString(info.GetAssociatedRace());
    out.WriteString(info.GetBadgeName() ? info.GetBadgeName() : "");
    out.WriteString(info.GetBannerName() ? info.GetBannerName() : "");
    chunky.PopChunk();
}

void ReadLocalInfoChunk(Chunky& chunky, LocalInfo& info)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadDataChunk(kLCIN, 1);
    char race[kTextSize], badge[kTextSize], banner[kTextSize];
    in.ReadString(race, kTextSize);
    in.ReadString(badge, kTextSize);
    in.ReadString(banner, kTextSize);
    // The chunk is closed before the texts are handed over; they are already in local buffers.
    chunky.PopChunk();
    info.SetAssociatedRace(race);
    info.SetBadgeName(badge);
    info.SetBannerName(banner);
}

void WriteUnitCustomizationChunk(Chunky& chunky, const UnitCustomization& customization)
{
    chunky.WriteDataChunk(kUNCU, 1);
    // The same layout can be written to a bare stream with WriteUnitCustomization; this adds only
    // the chunk around it.
    WriteUnitCustomization(chunky.GetAdapter(), customization);
    chunky.PopChunk();
}

void ReadUnitCustomizationChunk(Chunky& chunky, UnitCustomization& customization)
{
    chunky.ReadDataChunk(kUNCU, 1);
    ReadUnitCustomization(chunky.GetAdapter(), customization);
    chunky.PopChunk();
}

void WriteUserChoiceChunk(Chunky& chunky, const UserChoice& choice)
{
    chunky.WriteFolderChunk(kTCUC, 1);
    // The local info comes first, as ReadUserChoiceChunk asks for the two inner chunks in this
    // order.
    WriteLocalInfoChunk(chunky, choice.GetLocalInfo());
    WriteUnitCustomizationChunk(chunky, choice.GetUnitCustomization());
    chunky.PopChunk();
}

// Unlike LoadUserChoice, this has no null result to signal a failed read.
std::unique_ptr<UserChoice> ReadUserChoiceChunk(Chunky& chunky)
{
    auto choice = std::make_unique<UserChoice>();
    chunky.ReadFolderChunk(kTCUC, 1);
    ReadLocalInfoChunk(chunky, choice->GetLocalInfo());
    ReadUnitCustomizationChunk(chunky, choice->GetUnitCustomization());
    chunky.PopChunk();
    return choice;
}

void WriteBadgeChunk(Chunky& chunky, const Badge& badge)
{
    WriteInsigniaChunk(chunky, kTCBD, badge);
}
void WriteBannerChunk(Chunky& chunky, const Banner& banner)
{
    // A banner is passed as a const Badge&, so one writer serves both and only the chunk id tells
    // them apart.
    WriteInsigniaChunk(chunky, kTCBN, banner);
}
std::unique_ptr<Badge> ReadBadgeChunk(Chunky& chunky)
{
    return ReadInsigniaChunk<Badge>(chunky, kTCBD);
}
std::unique_ptr<Banner> ReadBannerChunk(Chunky& chunky)
{
    return ReadInsigniaChunk<Banner>(chunky, kTCBN);
}

// ---------------------------------------------------------------- image files

std::unique_ptr<Badge> LoadBadge(const char* name)
{
    // The last argument selects the badge rules: the image must carry a name and keeps the file's
    // extension in its new one. Null means that no usable badge was found.
    return LoadInsignia<Badge>(name, BadgeFilePath(name), kBadgeWidth, kBadgeHeight, true);
}

std::unique_ptr<Banner> LoadBanner(const char* name)
{
    return LoadInsignia<Banner>(name, BannerFilePath(name), kBannerWidth, kBannerHeight, false);
}

} // namespace TeamColour
