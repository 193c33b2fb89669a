/*
 * Keeps a sorted list of named cursors and shows one of them through the graphics device, the
 * platform or a textured quad. The mode picks the path, and AddCursor may change it from device to
 * platform when the device refuses a cursor, so code after it must read m_mode again. Create
 * stores the single instance and runs Init, which must load and select "default" before the
 * manager counts as made. m_current is an index into the sorted list, so inserting or dropping
 * entries has to keep it in step.
 */
#include "Src/GameObj/GUI/CursorManager.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"
#include "math/NumberParse.h"

namespace {

std::unique_ptr<CursorManager> g_cursorManager;

// Width and height of a cursor image. The mask code also relies on 32, since one row fills exactly
// one 32-bit word.
constexpr int32_t kCursorSize = 32;

// Device control operations of the cursor.
constexpr int32_t kControlCreateCursor = 18; // data: DeviceCursorImage; returns the handle, 0 unsupported
constexpr int32_t kControlSelectCursor = 19; // data: the handle
constexpr int32_t kControlShowCursor = 20;   // data: non-null shows, null hides

// Passed by address through vxControl, so the order and types of the fields are part of the device
// interface.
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
    // Both the insertion in AddCursor and the search in FindExact use this order; they must keep
    // using the same one, or entries would no longer be found.
    return Win::CompareNoCase(a, b) < 0;
}

std::string CursorPath(const char* folder, const char* name)
{
    return std::string(folder) + name + ".tga";
}

// A cursor name becomes part of a file path: only a plain file name may.
bool IsPlainName(const char* name)
{
    // Refuses an empty name, a slash, backslash or colon, and two dots in a row anywhere: "arrow"
    // and "arrow.big" pass, "../arrow" and "a..b" do not.
    const std::string_view text(name);
    return !text.empty() && text.find_first_of("/\\:") == std::string_view::npos &&
           text.find("..") == std::string_view::npos;
}

// Blend factors of the software cursor: source alpha, inverse source alpha.
constexpr int32_t kBlendSourceAlpha = 6;
constexpr int32_t kBlendInverseSourceAlpha = 7;
constexpr int32_t kTextureFormatRGBA = 1;
constexpr int32_t kTriangleFan = 5;

} // namespace

// Entry's special members are defined here because the header only forward-declares Texture, and
// destroying a unique_ptr needs the complete type.
CursorManager::Entry::Entry() = default;
CursorManager::Entry::~Entry() = default;
CursorManager::Entry::Entry(Entry&&) noexcept = default;
CursorManager::Entry& CursorManager::Entry::operator=(Entry&&) noexcept = default;

CursorManager::~CursorManager() = default;

bool CursorManager::Create(int32_t mode)
{
    if (g_cursorManager) {
        return false;
    }
    g_cursorManager = std::make_unique<CursorManager>(CreateKey());
    // The instance is already stored globally when Init runs, so a failure can go through Destroy
    // and Shutdown, which release whatever Init had made by then.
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
    // The shader is made in every mode and may be null. It gets its texture later, when
    // SelectCursor runs in software mode.
    m_shader = vxCreateShader();
    if (m_shader != nullptr) {
        m_shader->SetBlendFactors(kBlendSourceAlpha, kBlendInverseSourceAlpha);
        m_textureNode = m_shader->CreateNode(vx::NODE_TEXTURE);
        m_shader->SetRoot(m_textureNode);
        m_shader->SetTexture(m_textureNode, nullptr);
    }
    // The mode must be set before the first AddCursor, which branches on it. That call may also
    // lower it from device to platform, so the tests below read m_mode and not the argument.
    m_mode = mode;
    if (!AddCursor("default", 0, 0) || !SelectCursor("default")) {
        return false;
    }
    if (m_mode == kDevice) {
        // The platform's own pointer is hidden so that it does not appear together with the
        // device's cursor.
        Plat::Input::HideCursor();
        ShowDeviceCursor(true);
    } else if (m_mode == kSoftware) {
        Plat::Input::HideCursor(); // the program draws its own
    }
    return true;
}

void CursorManager::Shutdown()
{
    if (m_shader != nullptr) {
        m_shader->Release();
        m_shader = nullptr;
        m_textureNode = nullptr;
    }
    // Undoes the hide made by Init. In platform mode Init hid nothing, so nothing is shown again
    // here.
    if (m_mode == kDevice || m_mode == kSoftware) {
        Plat::Input::ShowCursor();
    }
    // Platform cursors are held as plain ids that no destructor frees, so they must be released
    // before the list is cleared.
    for (Entry& entry : m_cursors) ReleaseEntry(entry);
    m_cursors.clear();
    m_current = 0;
}

void CursorManager::ReleaseEntry(Entry& entry)
{
    // The device offers no operation to free a cursor: its handles live as
    // long as the device.
    if (entry.platformCursor != 0) {
        Plat::Input::DestroyCursor(entry.platformCursor);
        entry.platformCursor = 0;
    }
    entry.texture.reset();
}

// Finds the start of the run of names that are equal without regard to case, then looks in it for
// the exact spelling. With "Arrow" and "arrow" both stored, asking for "ARROW" walks past the two
// and returns end.
std::vector<CursorManager::Entry>::iterator CursorManager::FindExact(const char* name)
{
    // Names that differ only in case sort together: look at that whole run.
    auto it =
        std::find_if(m_cursors.begin(), m_cursors.end(), [name](const Entry& e) { return !NameLess(e.name, name); });
    for (; it != m_cursors.end() && Win::CompareNoCase(it->name, name) == 0; ++it) {
        if (it->name == name) return it;
    }
    return m_cursors.end();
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
            // Column 0 is the leftmost pixel and takes the highest bit, so column 31 takes bit 0.
            const uint32_t bit = 1u << (31 - col);
            if ((p >> 24) >= 128) {
                opaqueRow |= bit;
            }
            // Integer division rounds down: channels 128, 128 and 127 sum to 383, which gives 127
            // and counts as black.
            const uint32_t mean = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            if (mean >= 128) {
                whiteRow |= bit;
            }
        }
        // White counts only where the pixel is opaque. Opaque white gives and 0, xor 1; opaque
        // black gives 0 and 0; a transparent pixel gives and 1, xor 0 whatever its colour, so the
        // screen shows through unchanged.
        const uint32_t xorRow = whiteRow & opaqueRow;
        const uint32_t andRow = ~opaqueRow;
        for (int32_t b = 0; b < 4; ++b) {
            // Shifts of 24, 16, 8 and 0 write the highest byte first, independent of the machine's
            // byte order. Row 2 fills bytes 8 to 11.
            masks.andMask[row * 4 + b] = static_cast<uint8_t>(andRow >> (24 - 8 * b));
            masks.xorMask[row * 4 + b] = static_cast<uint8_t>(xorRow >> (24 - 8 * b));
        }
    }
    return masks;
}

// Loads the image, builds the form the current mode needs and inserts the entry in sorted place.
// It does not select the new cursor. Failures return false before the list is touched.
bool CursorManager::AddCursor(const char* name, int32_t hotX, int32_t hotY)
{
    if (name == nullptr) {
        return false;
    }
    if (!IsPlainName(name)) {
        dbWarningf(0, "Cursor image [%s] not found.", name);
        return false;
    }
    std::unique_ptr<Image> image = LoadImageFile(CursorPath("data:art/cursor/", name).c_str(), 0, 0);
    if (!image) {
        dbWarningf(0, "Cursor image [%s] not found.", name);
        return false;
    }
    // The loops below read exactly 32 x 32 pixels, so another size must be refused before them.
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
    // Deliberately a separate test and not an else: the device branch may just have switched the
    // mode, and this same cursor then needs its platform form at once.
    if (m_mode == kPlatform) {
        std::unique_ptr<Image> bw = LoadImageFile(CursorPath("data:art/cursor/bw/", name).c_str(), 0, 0);
        // The black-and-white image is used only when it loads at the right size. Otherwise the
        // colour image is reduced to black and white by the mask thresholds.
        const Image& source = (bw && bw->GetWidth() == kCursorSize && bw->GetHeight() == kCursorSize) ? *bw : *image;
        const auto& bwmap = static_cast<const ImageRGBA32&>(source);
        uint32_t pixels[kCursorSize * kCursorSize];
        for (size_t i = 0; i < std::size(pixels); ++i) {
            pixels[i] = bwmap.GetPixels()[i].ToARGB();
        }
        entry.masks = MakePlatformMasks(pixels);
        Plat::Input::CursorImage platformImage;
        platformImage.hotX = hotX;
        platformImage.hotY = hotY;
        std::copy(std::begin(entry.masks.andMask), std::end(entry.masks.andMask), platformImage.andMask);
        std::copy(std::begin(entry.masks.xorMask), std::end(entry.masks.xorMask), platformImage.xorMask);
        entry.platformCursor = Plat::Input::CreateCursor(platformImage);
    } else if (m_mode == kSoftware) {
        entry.texture = Texture::CreateFromImage(kTextureFormatRGBA, *image, false, false, 0);
    }
    // Before the first entry not less than the name: a newer entry of the
    // same name is found first.
    auto it =
        std::find_if(m_cursors.begin(), m_cursors.end(), [name](const Entry& e) { return !NameLess(e.name, name); });
    // The index is taken before the insert, which invalidates the iterator.
    const auto index = it - m_cursors.begin();
    m_cursors.insert(it, std::move(entry));
    // With the current cursor at index 2, an insert at 1 moves it to 3, while an insert at 3
    // leaves it alone. The size test keeps the index at 0 for the very first entry, when there was
    // no current cursor to follow.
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
    // The lookup comes before any change, so an unknown name leaves both the index and the shown
    // cursor as they were.
    auto it = FindExact(name);
    if (it == m_cursors.end()) {
        return false;
    }
    m_current = static_cast<int32_t>(it - m_cursors.begin());
    if (m_mode == kDevice) {
        // The handle itself travels in the pointer argument; it is not the address of a variable.
        vxControl(kControlSelectCursor, reinterpret_cast<void*>(it->deviceCursor));
    } else if (m_mode == kPlatform) {
        Plat::Input::SetCursor(it->platformCursor);
    } else if (m_mode == kSoftware && m_shader != nullptr) {
        // An entry without a texture clears the node, so the previous cursor's image does not stay
        // in the shader.
        m_shader->SetTexture(m_textureNode, it->texture ? it->texture->GetDeviceTexture() : nullptr);
    }
    return true;
}

bool CursorManager::SetCursor(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    // The index is checked first because the list can be empty. The comparison is exact, so a
    // spelling that differs in case goes on to SelectCursor.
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

// Hides are counted, and only the step from 0 to 1 reaches the device or platform. Software mode
// needs no call, because Render reads the count itself.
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

// Acts only when the count returns to 0: after two hides, the first show changes nothing on
// screen. Callers must pair each show with an earlier hide, or the count no longer matches what is
// visible.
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

MathPrim::Rect2f CursorManager::GetCursorRect() const
{
    const float w = static_cast<float>(Plat::Window::GetWidth());
    const float h = static_cast<float>(Plat::Window::GetHeight());
    const Plat::CursorPos pos = Plat::Input::GetCursorPos();
    int32_t hotX = 0;
    int32_t hotY = 0;
    float width = kCursorSize;
    float height = kCursorSize;
    if (m_current >= 0 && size_t(m_current) < m_cursors.size()) {
        const Entry& entry = m_cursors[m_current];
        hotX = entry.hotX;
        hotY = entry.hotY;
        width = static_cast<float>(entry.width);
        height = static_cast<float>(entry.height);
    }
    MathPrim::Rect2f rect;
    // The position is a fraction of the window, so the hot spot is turned into a fraction too, and
    // the result is cut to a whole pixel. At width 1000, position 0.5004 and hot spot 3, this
    // gives 497.4, cut to 497, so x0 is 0.497 and x1 is 0.529.
    rect.x0 = std::trunc(w * (pos.x - static_cast<float>(hotX) / w)) / w;
    rect.y0 = std::trunc(h * (pos.y - static_cast<float>(hotY) / h)) / h;
    rect.x1 = rect.x0 + width / w;
    rect.y1 = rect.y0 + height / h;
    return rect;
}

void CursorManager::Render()
{
    // The other modes have their cursor drawn outside the program, so only software mode draws
    // here.
    if (m_mode != kSoftware || m_hideCount > 0) {
        return;
    }
    const MathPrim::Rect2f r = GetCursorRect();
    const float width = kCursorSize;
    const float height = kCursorSize;
    // Texture coordinates are shifted by half a texel, 0.5 / 32 = 0.015625, while the span stays
    // exactly one texture: u runs from 0.015625 to 1.015625 and v from 0.984375 down to -0.015625.
    const float u0 = 0.5f / width;
    const float u1 = 1.0f + 0.5f / width;
    // Image rows are stored bottom-up: the top of the quad takes the last row.
    const float vTop = 1.0f - 0.5f / height;
    const float vBottom = -0.5f / height;
    vx::ImmediateVertex quad[4];
    const float corners[4][4] = {
        {r.x0, r.y0, u0, vTop}, {r.x1, r.y0, u1, vTop}, {r.x1, r.y1, u1, vBottom}, {r.x0, r.y1, u0, vBottom}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = 0.0f;
        quad[i].diffuse = 0xFFFFFFFF;
        quad[i].u = corners[i][2];
        quad[i].v = corners[i][3];
    }
    // Window fractions to clip space, y pointing down.
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Computes x * 2 - 1 and 1 - y * 2, with the offsets in the last four numbers. The window's
    // top-left (0, 0) becomes (-1, 1) and its bottom-right (1, 1) becomes (1, -1).
    static constexpr float kFractionsToClip[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    // Both matrices are saved and later restored, so drawing that follows does not inherit the
    // cursor's transforms.
    vxPushMatrix(0);
    vxPushMatrix(1);
    vxLoadMatrix(0, kIdentity);
    vxLoadMatrix(1, kFractionsToClip);
    vxDrawPrimitives(m_shader, kTriangleFan, quad, 4);
    vxPopMatrix(1);
    vxPopMatrix(0);
}

void CursorManager::ResetToDefault()
{
    // Takes the first exact match, so when "default" was added more than once the newest one is
    // kept and the older ones are dropped.
    auto it = std::find_if(m_cursors.begin(), m_cursors.end(), [](const Entry& e) { return e.name == "default"; });
    Entry keep;
    const bool kept = it != m_cursors.end();
    if (kept) {
        // Moving an entry only copies its plain number fields. The ids left behind must be zeroed,
        // or the release loop below would destroy the cursor that is being kept.
        keep = std::move(*it);
        it->platformCursor = 0; // now the kept entry's
        it->deviceCursor = 0;
    }
    // Dropped entries give back what they made (the kept one was moved out).
    for (Entry& entry : m_cursors) ReleaseEntry(entry);
    m_cursors.clear();
    if (kept) m_cursors.push_back(std::move(keep));
    m_current = 0;
}

namespace {

// A hot spot is a plain number that fits a 32-bit integer (a fraction is cut
// toward zero); NaN, infinities and huge values do not read.
bool ReadHotspot(const LuaConfig& config, const char* name, int32_t& out)
{
    // The type is tested first, so a missing or non-number value is refused without being read as
    // a number.
    return config.GetType(name) == LuaConfig::TypeNumber && TryNumberToInt(config.GetNumber(name), out);
}

} // namespace

std::vector<CursorManager::ListEntry> CursorManager::ReadCursorList(LuaConfig& config, const char* path)
{
    std::vector<ListEntry> entries;
    if (config.GetType("cursorlist") != LuaConfig::TypeTable) {
        return entries;
    }
    config.PushTable("cursorlist");
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        if (it.GetType() != LuaConfig::TypeTable) {
            continue;
        }
        const std::string key = it.GetName();
        config.PushTable(key.c_str());
        char name[256];
        ListEntry entry;
        // Stops at the first field that fails, so the entry may be half filled; it is used only
        // when all three were read.
        const bool ok = config.GetString("TGAName", name, sizeof(name)) &&
                        ReadHotspot(config, "XHotspot", entry.hotX) && ReadHotspot(config, "YHotspot", entry.hotY);
        if (ok) {
            entry.name = name;
            entries.push_back(std::move(entry));
        } else {
            dbWarningf(0, "Failed to read entry in cusor file '%s'", path);
        }
        // Runs for good and bad entries alike, to match the PushTable above. The skip for values
        // that are not tables comes before that push, so the table stack stays balanced.
        config.PopTable();
    }
    config.PopTable();
    return entries;
}

bool CursorManager::LoadCursorList(const char* path)
{
    LuaConfig config("cursorlist");
    // The table is tested here as well because ReadCursorList returns an empty list both for a
    // missing table and for an empty one, and only the missing one is a failure.
    if (path == nullptr || !LuaConfigSave::LoadLua(config, path) ||
        config.GetType("cursorlist") != LuaConfig::TypeTable) {
        return false;
    }
    // A cursor that cannot be added is left out and the rest still load, so true does not mean
    // that every entry was taken.
    for (const ListEntry& entry : ReadCursorList(config, path)) {
        AddCursor(entry.name.c_str(), entry.hotX, entry.hotY);
    }
    return true;
}
