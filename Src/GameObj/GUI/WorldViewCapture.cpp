/*
 * Saves world-view frames as TGA files and joins tiles into larger pictures. Starting a capture
 * sets a countdown, and FrameStep then runs it down, one call per frame. The static captureDone
 * flag links one call to the next: a step clears it to say that the frame about to be drawn must
 * be saved, and the following step saves that frame. The last frame is therefore saved when the
 * countdown is already 0, and for a super-screenshot that same step restores the projection and
 * builds the composite. Both composition functions read their tiles through OpenTile and write
 * through Composite, which deletes an unfinished file.
 */
#include "Src/GameObj/GUI/WorldViewCapture.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kTileName = "Screen:tellan_composite_%d.tga";
constexpr const char* kCompositeName = "Screen:tellan_composite_out.tga";
constexpr const char* kMovieName = "Screen:moviecap_%02d_%05d.tga";
constexpr const char* kWorldTileName = "Screen:superscreenshot_tmp_%dx%dx%d.tga";
constexpr const char* kWorldFinalName = "Screen:superscreenshot_final_%d.tga";

// The fixed part of a TGA header; an optional id field, whose length is the header's first byte,
// comes between it and the pixels.
constexpr size_t kHeaderBytes = 18;
// TGA keeps width and height in 16 bits each. With a grid of 16 a tile side may be 4095 at most:
// 16 x 4095 = 65520 fits, 16 x 4096 = 65536 does not.
constexpr int32_t kMaxTgaSide = 65535;

// The arguments go through C varargs, so their types must match the pattern's conversions exactly.
// A name longer than the buffer is cut, not refused.
template <class... Args>
std::string Format(const char* pattern, Args... args)
{
    char name[FilePath::kMaxPath] = {};
    std::snprintf(name, sizeof(name), pattern, args...);
    return name;
}

void HideCursor()
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->HideCursor();
}

void ShowCursor()
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->ShowCursor();
}

void SetProjectionOffset(float x, float y)
{
    float offset[3] = {x, y, 1.0f};
    vxControl(kControlProjectionOffset, offset);
}

// The number itself travels in the pointer argument; it is not an address and must not be
// dereferenced. FrameStep passes 0 while tiles are being drawn and EndJitter passes 1.
void SetProjectionJitter(intptr_t ending)
{
    vxControl(kControlProjectionJitter, reinterpret_cast<void*>(ending));
}

// An open tile: its header checked against the size it must have.
ByteStreamProxy OpenTile(const std::string& name, int32_t width, int32_t height, std::string& why)
{
    ByteStreamProxy tile = FilePath::OpenStream(name.c_str(), FilePath::Mode_Read);
    if (!tile) {
        why = "'" + name + "' cannot be opened";
        return {};
    }
    uint8_t header[kHeaderBytes] = {};
    if (tile->Read(header, kHeaderBytes) != kHeaderBytes) {
        why = "'" + name + "' has no header";
        return {};
    }
    // The sides are stored low byte first: 1920 is the bytes 128 and 7, and 128 + 7 * 256 = 1920.
    const int32_t tileWidth = header[12] | (header[13] << 8);
    const int32_t tileHeight = header[14] | (header[15] << 8);
    // Type 2 is uncompressed true colour. Both composers step through tiles by rows of width * 4
    // bytes, so another depth, size or a compressed file would put every later row out of place.
    if (header[2] != 2 || header[16] != 32 || tileWidth != width || tileHeight != height) {
        why = "'" + name + "' is not a 32-bit picture of " + std::to_string(width) + "x" + std::to_string(height);
        return {};
    }
    // Skips the id field so that the next read starts at the first pixel row.
    if (header[0] != 0 && !tile->Seek(kHeaderBytes + header[0])) {
        why = "'" + name + "' ends early";
        return {};
    }
    return tile;
}

// The composite being written: removed unless Finish is reached.
class Composite {
public:
    Composite(std::string name, int32_t width, int32_t height) : m_name(std::move(name))
    {
        // Refused before the file is opened, so an earlier composite of that name is left alone.
        if (width > kMaxTgaSide || height > kMaxTgaSide) {
            m_why = "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " is too large";
            return;
        }
        m_stream = FilePath::OpenStream(m_name.c_str(), FilePath::Mode_Write);
        if (!m_stream) {
            m_why = "it cannot be created";
            return;
        }
        const uint8_t start[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t size[6] = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 24, 0};
        if (!Put(start, sizeof(start)) || !Put(size, sizeof(size))) m_why = "its header cannot be written";
    }
    ~Composite()
    {
        // The stream is tested before Release empties it, because only a file this object opened
        // may be removed. It is released first so that the file is no longer held open here when
        // it is deleted.
        if (m_done) return;
        const bool created = bool(m_stream);
        m_stream.Release();
        if (created) FilePath::RemoveFile(m_name.c_str());
        dbWarningf(WorldViewCapture::kWarning, "capture: '%s' removed: %s", m_name.c_str(), m_why.c_str());
    }
    Composite(const Composite&) = delete;
    Composite& operator=(const Composite&) = delete;

    // An empty reason is the success state: any recorded failure makes this false and also makes
    // Finish refuse.
    bool IsOpen() const { return m_why.empty(); }
    bool Put(const void* bytes, size_t count)
    {
        if (m_stream && m_stream->Write(bytes, count) == count) return true;
        // Keeps the first reason, so a later failed write does not hide what went wrong earlier.
        if (m_why.empty()) m_why = "writing failed";
        return false;
    }
    void Fail(std::string why) { m_why = std::move(why); }
    bool Finish()
    {
        if (!IsOpen()) return false;
        // Buffered bytes can still fail to reach the file, so the composite counts as done only
        // after a successful flush. Until m_done is set the destructor deletes it.
        if (!m_stream->Flush()) {
            m_why = "writing failed";
            return false;
        }
        m_stream.Release();
        m_done = true;
        return true;
    }

private:
    std::string m_name;
    ByteStreamProxy m_stream;
    std::string m_why;
    bool m_done = false;
};

bool ReadRow(ByteStream& tile, uint8_t* row, size_t bytes)
{
    return tile.Read(row, bytes) == bytes;
}

} // namespace

bool WorldViewCapture::SetGridSize(int32_t n)
{
    if (n < 1 || n > kMaxGridSize) {
        dbWarningf(kWarning, "superscreenshot_res: a grid of %d is refused (1 to %d)", n, kMaxGridSize);
        return false;
    }
    m_gridSize = n;
    m_tileCount = n * n;
    return true;
}

void WorldViewCapture::StartSuperScreenshot()
{
    if (m_countdown != 0) return;
    // The grid is copied because tile numbers, offsets and the composite must all agree for the
    // whole run, even if SetGridSize is called meanwhile.
    m_runGrid = m_gridSize;
    m_countdown = m_runGrid * m_runGrid;
    m_isMovie = false;
    HideCursor();
}

void WorldViewCapture::StartMovie(int32_t frames, bool halfSize)
{
    if (m_countdown > 0 && !m_isMovie) return;
    if (m_countdown > 0) {
        // Zero or less ends the running movie here; a frame already marked for saving is still
        // written by the next FrameStep.
        m_countdown = frames;
        return;
    }
    if (frames > 0) {
        m_movieFrame = 0;
        m_movieHalfSize = halfSize;
        m_movieNumber = 0;
        // A number counts as taken when its frame 0 exists. With movies 0 and 1 on disk the new
        // one becomes 2, and a gap left by a deleted movie is filled first.
        while (FilePath::GetFileType(Format(kMovieName, m_movieNumber, 0).c_str()) != FilePath::Type_None) {
            ++m_movieNumber;
        }
    }
    m_countdown = frames;
    m_isMovie = true;
}

void WorldViewCapture::StopMovie()
{
    if (m_isMovie && m_countdown > 0) m_countdown = 0;
}

// With a movie of 3 frames the first call saves nothing and leaves 2, the second saves frame 0 and
// leaves 1, the third saves frame 1 and leaves 0, and the fourth saves frame 2 through the code
// below the branch.
void WorldViewCapture::FrameStep(int32_t windowWidth, int32_t windowHeight)
{
    if (m_countdown > 0) {
        if (!captureDone) CaptureStep();
        // A frame that could not be saved has ended the capture.
        if (m_countdown <= 0) return;
        --m_countdown;
        captureDone = false;
        if (m_countdown > 0 && !m_isMovie && windowWidth > 0 && windowHeight > 0) {
            const int32_t n = m_runGrid;
            // The countdown picks the sub-pixel cell. With n = 10 the first step leaves 99, so
            // column and row are both 9 and each offset is 9 * 0.1 * 0.981 = 0.8829 divided by the
            // window's side.
            const float x = float(m_countdown % n) * (1.0f / float(n)) * 0.981f / float(windowWidth);
            const float y = float(m_countdown / n) * (1.0f / float(n)) * 0.981f / float(windowHeight);
            SetProjectionOffset(x, y);
            SetProjectionJitter(0);
        }
        return;
    }
    if (!captureDone) CaptureStep();
    captureDone = true;
}

void WorldViewCapture::CaptureStep()
{
    if (m_isMovie) {
        const std::string name = Format(kMovieName, m_movieNumber, m_movieFrame);
        ++m_movieFrame;
        if (!WriteScreenshot(name.c_str(), false, m_movieHalfSize)) {
            Abandon(("capturemoviestart: '" + name + "' could not be written; movie capture stopped").c_str());
        }
        return;
    }
    const int32_t tiles = m_runGrid * m_runGrid;
    // Tiles count up while the countdown falls: with 100 tiles, a countdown of 99 gives tile 0 and
    // a countdown of 0 gives tile 99.
    const std::string name = Format(kTileName, tiles - m_countdown - 1);
    if (!WriteScreenshot(name.c_str(), true, false)) {
        Abandon(("superscreenshot: '" + name + "' could not be written; super-screenshot stopped").c_str());
        return;
    }
    if (m_countdown != 0) return;
    // Done before composing, so the cursor and the projection come back even when the composite
    // fails.
    EndJitter();
    // The tiles are the frames as the device gave them, which need not be
    // the window's size.
    const ScreenshotWriter& writer = ScreenshotWriter::Get();
    ComposeInterleaved(m_runGrid, writer.GetLastWidth(), writer.GetLastHeight());
}

void WorldViewCapture::Abandon(const char* why)
{
    dbWarningf(kWarning, "%s", why);
    // Only a super-screenshot hid the cursor and moved the projection, so a movie has nothing to
    // undo.
    if (!m_isMovie) EndJitter();
    m_countdown = 0;
    // Without this the next FrameStep would try to save a frame for a capture that has ended.
    captureDone = true;
}

void WorldViewCapture::EndJitter()
{
    ShowCursor();
    SetProjectionJitter(1);
    SetProjectionOffset(0.0f, 0.0f);
}

bool WorldViewCapture::ComposeInterleaved(int32_t n, int32_t width, int32_t height)
{
    if (n < 1 || n > kMaxGridSize || width <= 0 || height <= 0) {
        dbWarningf(kWarning, "superscreenshot: no composite of %d tiles of %dx%d", n * n, width, height);
        return false;
    }
    Composite out(kCompositeName, n * width, n * height);
    if (!out.IsOpen()) return false;
    std::vector<ByteStreamProxy> tiles;
    std::string why;
    // All n * n tiles are opened before any pixel is written and stay open to the end, up to 256
    // streams for a grid of 16. Each is then read strictly forward, one row per y.
    for (int32_t k = 0; k < n * n; ++k) {
        tiles.push_back(OpenTile(Format(kTileName, k), width, height, why));
        if (!tiles.back()) {
            out.Fail(why);
            return false;
        }
    }
    const size_t tileRow = size_t(width) * 4;
    std::vector<uint8_t> buffer(tileRow * size_t(n));
    std::vector<uint8_t> row(size_t(width) * size_t(n) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t t = 0; t < n; ++t) {
            for (int32_t i = 0; i < n; ++i) {
                if (!ReadRow(*tiles[size_t(n * t + i)], buffer.data() + size_t(i) * tileRow, tileRow)) {
                    out.Fail("'" + Format(kTileName, n * t + i) + "' ends early");
                    return false;
                }
            }
            for (int32_t p = 0; p < n * width; ++p) {
                // Neighbouring output pixels come from neighbouring tiles. With n = 2 and width =
                // 3, output pixel 3 is tile 1's pixel 1, at byte (1 * 3 + 1) * 4 = 16 of the
                // buffer. Three of the four bytes are copied, which drops alpha.
                const size_t source = (size_t(p % n) * size_t(width) + size_t(p / n)) * 4;
                std::memcpy(&row[size_t(p) * 3], &buffer[source], 3);
            }
            if (!out.Put(row.data(), row.size())) return false;
        }
    }
    return out.Finish();
}

bool WorldViewCapture::ComposeTiled(int32_t number, int32_t n, int32_t width, int32_t height)
{
    const std::string name = Format(kWorldFinalName, number);
    if (n < 1 || n > kMaxGridSize || width <= 0 || height <= 0) {
        dbWarningf(kWarning, "superscreenshotworld: no composite of %d tiles of %dx%d", n * n, width, height);
        return false;
    }
    Composite out(name, n * width, n * height);
    if (!out.IsOpen()) return false;
    const size_t tileRow = size_t(width) * 4;
    std::vector<uint8_t> source(tileRow);
    std::vector<uint8_t> row(size_t(width) * size_t(n) * 3);
    std::vector<ByteStreamProxy> band(static_cast<size_t>(n));
    std::string why;
    // The picture's top band is the last tile row. Each band's tiles are
    // read once, row after row.
    for (int32_t r = 0; r < n * height; ++r) {
        // Tile rows are taken from last to first. With n = 4 and height = 100, output rows 0 to 99
        // use tile row 3 and rows 300 to 399 use tile row 0.
        const int32_t t = n - (r / height) - 1;
        if (r % height == 0) {
            for (int32_t j = 0; j < n; ++j) {
                // Assigning over the previous band's streams lets them go, so at most one band of
                // n tiles is kept at a time.
                band[size_t(j)] = OpenTile(Format(kWorldTileName, number, t, j), width, height, why);
                if (!band[size_t(j)]) {
                    out.Fail(why);
                    return false;
                }
            }
        }
        for (int32_t j = 0; j < n; ++j) {
            if (!ReadRow(*band[size_t(j)], source.data(), tileRow)) {
                out.Fail("'" + Format(kWorldTileName, number, t, j) + "' ends early");
                return false;
            }
            for (int32_t x = 0; x < width; ++x) {
                // Tile j fills its own stretch of the output row, starting at pixel j * width; the
                // fourth byte of each source pixel is left out.
                std::memcpy(&row[(size_t(j) * size_t(width) + size_t(x)) * 3], &source[size_t(x) * 4], 3);
            }
        }
        if (!out.Put(row.data(), row.size())) return false;
    }
    return out.Finish();
}
