#pragma once
// The mouse cursors of the whole program: named 32 x 32 cursor images, the
// current cursor, and counted hide/show requests.
//
// Modes: 0 device cursors, 1 platform black-and-white cursors, 2 software
// cursors drawn by the program (Render, once a frame, after the widget
// screens). Images are "data:art/cursor/<name>.tga" (for platform cursors
// "data:art/cursor/bw/<name>.tga" first); the cursor "default" must exist,
// or the manager cannot be created. A cursor name is a plain file name: a
// name with a folder separator, a drive colon or ".." is refused, so a
// cursor list cannot reach outside the cursor folder.
//
// Entries are sorted by name without regard to case; selecting matches the
// exact name among the entries that sort alike. The manager owns every
// cursor it made (textures, platform cursors) and releases those of the
// entries it drops.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/MathPrim.h"

class LuaConfig;
class Texture;
namespace vx {
class Shader;
struct ShaderNode;
} // namespace vx

class CursorManager {
public:
    enum Mode : int32_t { kDevice = 0, kPlatform = 1, kSoftware = 2, kUninitialised = 3 };

    // The black-and-white form of a platform cursor: 32 rows of 32 bits,
    // row 0 the top of the cursor, each row word stored most significant
    // byte first. and: the screen shows through; xor: white.
    struct PlatformMasks {
        uint8_t andMask[128] = {};
        uint8_t xorMask[128] = {};
    };

    struct Entry {
        Entry();
        ~Entry();
        Entry(Entry&&) noexcept;
        Entry& operator=(Entry&&) noexcept;

        std::string name;
        std::unique_ptr<Texture> texture; // mode 2
        intptr_t deviceCursor = 0;        // mode 0: the device's handle
        PlatformMasks masks;              // mode 1
        uint32_t platformCursor = 0;      // mode 1: Plat::Input's id
        int32_t width = 32;
        int32_t height = 32;
        int32_t hotX = 0;
        int32_t hotY = 0;
    };

    // False when a manager exists already or Init fails (the manager is
    // destroyed again then).
    static bool Create(int32_t mode);
    static void Destroy();
    static CursorManager* Instance();
    static bool IsCreated();

    bool LoadCursorList(const char* path);
    // One cursor of a list file: the image name and the hot spot in pixels.
    struct ListEntry {
        std::string name;
        int32_t hotX = 0;
        int32_t hotY = 0;
    };
    // The entries of the list table "cursorlist" of a loaded list file, in
    // table-walk order. An entry that is not a table is skipped; one without
    // a name or with a hot spot that is no number in the 32-bit range (NaN,
    // an infinity, a huge value) is skipped with a warning naming `path`.
    static std::vector<ListEntry> ReadCursorList(LuaConfig& config, const char* path);
    // Drops every cursor but "default", which becomes current.
    void UnloadCursorList() { ResetToDefault(); }
    void ResetToDefault();
    bool AddCursor(const char* name, int32_t hotX, int32_t hotY);
    // Selects a cursor by exact name; false (nothing changes) when unknown.
    bool SelectCursor(const char* name);
    // As SelectCursor, doing nothing when the cursor is current already.
    bool SetCursor(const char* name);
    void HideCursor();
    void ShowCursor();
    // Draws the cursor when it is a software cursor and not hidden.
    void Render();
    // The software cursor's rectangle in window fractions (left, right,
    // top, bottom), its top-left corner on a whole pixel.
    MathPrim::Rect2f GetCursorRect() const;

    int32_t GetMode() const { return m_mode; }
    int32_t GetHideCount() const { return m_hideCount; }
    const std::vector<Entry>& GetCursors() const { return m_cursors; }
    const char* GetCurrentCursorName() const;

    // Builds the platform masks of a 32 x 32 image stored bottom-up
    // (pixels 0xAARRGGBB): opaque when alpha >= 128, white when the mean of
    // red, green and blue is >= 128.
    static PlatformMasks MakePlatformMasks(const uint32_t* pixels);

    // Only Create makes managers.
    class CreateKey {
        friend class CursorManager;
        CreateKey() = default;
    };
    explicit CursorManager(CreateKey) {}
    ~CursorManager();
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

private:
    bool Init(int32_t mode);
    void Shutdown();
    // Releases what the entry holds of the platform (its texture goes with it).
    static void ReleaseEntry(Entry& entry);
    // The entry named exactly `name`, or end.
    std::vector<Entry>::iterator FindExact(const char* name);

    int32_t m_mode = kUninitialised;
    std::vector<Entry> m_cursors; // sorted by name, case-insensitively
    int32_t m_current = 0;
    vx::Shader* m_shader = nullptr; // owned (released at Shutdown); null without a device
    vx::ShaderNode* m_textureNode = nullptr;
    int32_t m_hideCount = 0;
};
