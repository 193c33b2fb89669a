#include "Src/GameObj/GUI/CursorManager.h"

#include <algorithm>

#include "Cross/RenderAnim/Image.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"

namespace {

std::unique_ptr<CursorManager> g_cursorManager;

constexpr int32_t kCursorSize = 32;

// Device control operations of the cursor.
constexpr int32_t kControlCreateCursor = 18; // data: DeviceCursorImage; returns the handle, 0 unsupported
constexpr int32_t kControlSelectCursor = 19; // data: the handle
constexpr int32_t kControlShowCursor = 20;   // data: non-null shows, null hides

struct DeviceCursorImage {
    int32_t width;
    int32_t height;
    const uint32_t* pixels; // width x height, 0xAARRGGBB
};

void ShowDeviceCursor(bool show)
{
    static int shown = 1; // any non-null pointer means "show"
    vxControl(kControlShowCursor, show ? &shown : nullptr);
}

// Case-insensitive order of names (letters compared as lower case).
bool NameLess(const std::string& a, const char* b)
{
    return Win::CompareNoCase(a, b) < 0;
}

std::string CursorPath(const char* folder, const char* name)
{
    return std::string(folder) + name + ".tga";
}

} // namespace

bool CursorManager::Create(int32_t mode)
{
    if (g_cursorManager) {
        return false;
    }
    g_cursorManager = std::make_unique<CursorManager>(CreateKey());
    if (!g_cursorManager->Init(mode)) {
        Destroy();
        return false;
    }
    return true;
}

void CursorManager::Destroy()
{
    if (g_cursorManager) {
        g_cursorManager->Shutdown();
        g_cursorManager.reset();
    }
}

CursorManager* CursorManager::Instance()
{
    return g_cursorManager.get();
}

bool CursorManager::IsCreated()
{
    return g_cursorManager != nullptr;
}

bool CursorManager::Init(int32_t mode)
{
    m_mode = mode;
    if (!AddCursor("default", 0, 0) || !SelectCursor("default")) {
        return false;
    }
    if (m_mode == kDevice) {
        Plat::Input::HideCursor();
        ShowDeviceCursor(true);
    } else if (m_mode == kSoftware) {
        Plat::Input::HideCursor(); // the program draws its own
    }
    return true;
}

void CursorManager::Shutdown()
{
    if (m_mode == kDevice || m_mode == kSoftware) {
        Plat::Input::ShowCursor();
    }
    m_cursors.clear();
    m_current = 0;
}

CursorManager::PlatformMasks CursorManager::MakePlatformMasks(const uint32_t* pixels)
{
    PlatformMasks masks;
    for (int32_t row = 0; row < kCursorSize; ++row) {
        // The image is stored bottom-up: mask row 0 is the last image row.
        const uint32_t* line = pixels + size_t(kCursorSize - 1 - row) * kCursorSize;
        uint32_t opaqueRow = 0;
        uint32_t whiteRow = 0;
        for (int32_t col = 0; col < kCursorSize; ++col) {
            const uint32_t p = line[col];
            const uint32_t bit = 1u << (31 - col);
            if ((p >> 24) >= 128) {
                opaqueRow |= bit;
            }
            const uint32_t mean = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            if (mean >= 128) {
                whiteRow |= bit;
            }
        }
        const uint32_t xorRow = whiteRow & opaqueRow;
        const uint32_t andRow = ~opaqueRow;
        for (int32_t b = 0; b < 4; ++b) {
            masks.andMask[row * 4 + b] = static_cast<uint8_t>(andRow >> (24 - 8 * b));
            masks.xorMask[row * 4 + b] = static_cast<uint8_t>(xorRow >> (24 - 8 * b));
        }
    }
    return masks;
}

bool CursorManager::AddCursor(const char* name, int32_t hotX, int32_t hotY)
{
    if (name == nullptr) {
        return false;
    }
    std::unique_ptr<Image> image = LoadImageFile(CursorPath("data:art/cursor/", name).c_str(), 0, 0);
    if (!image) {
        dbWarningf(0, "Cursor image [%s] not found.", name);
        return false;
    }
    if (image->GetWidth() != kCursorSize || image->GetHeight() != kCursorSize) {
        dbWarningf(0, "Cursor image [%s] not 32x32.", name);
        return false;
    }
    Entry entry;
    entry.name = name;
    entry.hotX = hotX;
    entry.hotY = hotY;
    const auto& pixelmap = static_cast<const ImageRGBA32&>(*image);
    if (m_mode == kDevice) {
        std::vector<uint32_t> argb(size_t(kCursorSize) * kCursorSize);
        for (size_t i = 0; i < argb.size(); ++i) {
            argb[i] = pixelmap.GetPixels()[i].ToARGB();
        }
        DeviceCursorImage record{kCursorSize, kCursorSize, argb.data()};
        entry.deviceCursor = vxControl(kControlCreateCursor, &record);
        if (entry.deviceCursor == 0) {
            // The device has no cursors: platform cursors from now on.
            m_mode = kPlatform;
        }
    }
    if (m_mode == kPlatform) {
        std::unique_ptr<Image> bw = LoadImageFile(CursorPath("data:art/cursor/bw/", name).c_str(), 0, 0);
        const Image& source = (bw && bw->GetWidth() == kCursorSize && bw->GetHeight() == kCursorSize) ? *bw : *image;
        const auto& bwmap = static_cast<const ImageRGBA32&>(source);
        uint32_t pixels[kCursorSize * kCursorSize];
        for (size_t i = 0; i < std::size(pixels); ++i) {
            pixels[i] = bwmap.GetPixels()[i].ToARGB();
        }
        entry.masks = MakePlatformMasks(pixels);
    }
    // Before the first entry not less than the name: a newer entry of the
    // same name is found first.
    auto it =
        std::find_if(m_cursors.begin(), m_cursors.end(), [name](const Entry& e) { return !NameLess(e.name, name); });
    const auto index = it - m_cursors.begin();
    m_cursors.insert(it, std::move(entry));
    if (index <= m_current && m_cursors.size() > 1) {
        ++m_current; // the current cursor moved down one place
    }
    return true;
}

bool CursorManager::SelectCursor(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    auto it =
        std::find_if(m_cursors.begin(), m_cursors.end(), [name](const Entry& e) { return !NameLess(e.name, name); });
    if (it == m_cursors.end() || it->name != name) {
        return false;
    }
    m_current = static_cast<int32_t>(it - m_cursors.begin());
    if (m_mode == kDevice) {
        vxControl(kControlSelectCursor, reinterpret_cast<void*>(it->deviceCursor));
    }
    return true;
}

bool CursorManager::SetCursor(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    if (m_current >= 0 && size_t(m_current) < m_cursors.size() && m_cursors[m_current].name == name) {
        return true;
    }
    return SelectCursor(name);
}

const char* CursorManager::GetCurrentCursorName() const
{
    if (m_current < 0 || size_t(m_current) >= m_cursors.size()) {
        return "";
    }
    return m_cursors[m_current].name.c_str();
}

void CursorManager::HideCursor()
{
    if (m_hideCount == 0) {
        if (m_mode == kDevice) {
            ShowDeviceCursor(false);
        } else if (m_mode == kPlatform) {
            Plat::Input::HideCursor();
        }
    }
    ++m_hideCount;
}

void CursorManager::ShowCursor()
{
    --m_hideCount;
    if (m_hideCount == 0) {
        if (m_mode == kDevice) {
            ShowDeviceCursor(true);
        } else if (m_mode == kPlatform) {
            Plat::Input::ShowCursor();
        }
    }
}

void CursorManager::Render()
{
    if (m_mode != kSoftware || m_hideCount > 0) {
        return;
    }
    // Software cursors are drawn through the render device, which the
    // device layer provides.
}

void CursorManager::ResetToDefault()
{
    auto it = std::find_if(m_cursors.begin(), m_cursors.end(), [](const Entry& e) { return e.name == "default"; });
    if (it == m_cursors.end()) {
        m_cursors.clear();
    } else {
        Entry keep = std::move(*it);
        m_cursors.clear();
        m_cursors.push_back(std::move(keep));
    }
    m_current = 0;
}

bool CursorManager::LoadCursorList(const char* path)
{
    LuaConfig config("cursorlist");
    if (path == nullptr || !LuaConfigSave::LoadLua(config, path) ||
        config.GetType("cursorlist") != LuaConfig::TypeTable) {
        return false;
    }
    struct Pending {
        std::string name;
        int32_t x;
        int32_t y;
    };
    std::vector<Pending> pending;
    config.PushTable("cursorlist");
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        if (it.GetType() != LuaConfig::TypeTable) {
            continue;
        }
        const std::string key = it.GetName();
        config.PushTable(key.c_str());
        char name[256];
        const bool ok = config.GetString("TGAName", name, sizeof(name)) &&
                        config.GetType("XHotspot") == LuaConfig::TypeNumber &&
                        config.GetType("YHotspot") == LuaConfig::TypeNumber;
        if (ok) {
            pending.push_back({name, static_cast<int32_t>(config.GetNumber("XHotspot")),
                               static_cast<int32_t>(config.GetNumber("YHotspot"))});
        } else {
            dbWarningf(0, "Failed to read entry in cusor file '%s'", path);
        }
        config.PopTable();
    }
    config.PopTable();
    for (const Pending& p : pending) {
        AddCursor(p.name.c_str(), p.x, p.y);
    }
    return true;
}
