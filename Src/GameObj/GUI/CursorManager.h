#pragma once
// The mouse cursors of the whole program: named 32 x 32 cursor images, the
// current cursor, and counted hide/show requests.
//
// Modes: 0 device cursors, 1 platform black-and-white cursors, 2 software
// cursors drawn by the program. Images are "data:art/cursor/<name>.tga";
// the cursor "default" must exist, or the manager cannot be created.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
        std::string name;
        intptr_t deviceCursor = 0; // mode 0: the device's handle
        PlatformMasks masks;       // mode 1
        uint32_t platformCursor = 0;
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

private:
    bool Init(int32_t mode);
    void Shutdown();

    int32_t m_mode = kUninitialised;
    std::vector<Entry> m_cursors; // sorted by name, case-insensitively
    int32_t m_current = 0;
    int32_t m_hideCount = 0;
};
