#pragma once
// The world view's captures, all writing under "Screen:":
//
// - the jittered super-screenshot: over n x n frames the device shifts the
//   projection by a fraction of a pixel each time (controls 6 and 7), each
//   frame is saved as a tile "tellan_composite_<k>.tga", and the tiles are
//   interleaved into "tellan_composite_out.tga", n times wider and higher;
// - movie capture: every frame saved as "moviecap_<movie>_<frame>.tga";
// - the tiled world shot's composition: n x n tiles
//   "superscreenshot_tmp_<shot>x<row>x<column>.tga" stitched into
//   "superscreenshot_final_<shot>.tga" (the rendering of the tiles is the
//   world view's).
//
// FrameStep runs at the start of each world-view frame, before the world
// is drawn, so each step saves the frame drawn before it. A capture whose
// frame cannot be saved stops at once and says why; a composite that
// cannot be finished is removed and the log says why.
//
// Composites are uncompressed 24-bit TGA files; tiles are the 32-bit TGA
// files the screenshot writer makes.
//
// Main thread only.
#include <cstdint>

class WorldViewCapture {
public:
    // The largest grid: every tile of a row stays open while the
    // interleaved composite is written, and a composite side must fit the
    // file's 16 bits.
    static constexpr int32_t kMaxGridSize = 16;
    static constexpr int32_t kDefaultGridSize = 10;
    static constexpr uint32_t kWarning = 0x5356;

    // The grid for the next captures; false (nothing changed) for a grid
    // below 1 or above kMaxGridSize. A running super-screenshot keeps the
    // grid it started with.
    bool SetGridSize(int32_t n);
    // Starts a super-screenshot unless a capture runs (hides the cursor).
    void StartSuperScreenshot();
    // Starts a movie capture of `frames` frames (halved when halfSize)
    // under the first free movie number; while one runs, sets how many
    // frames are left instead; nothing while a super-screenshot runs.
    void StartMovie(int32_t frames, bool halfSize);
    // Ends a running movie capture after the frame now drawn.
    void StopMovie();
    // The step at the start of each frame; the window's size in pixels
    // (for the projection offsets; the composite takes the tiles' size).
    void FrameStep(int32_t windowWidth, int32_t windowHeight);

    int32_t GetGridSize() const { return m_gridSize; }
    int32_t GetTileCount() const { return m_tileCount; }
    int32_t GetCountdown() const { return m_countdown; }
    bool IsMovie() const { return m_isMovie; }
    int32_t GetMovieNumber() const { return m_movieNumber; }
    int32_t GetMovieFrame() const { return m_movieFrame; }
    int32_t GetWorldShotNumber() const { return m_worldShotNumber; }
    void AdvanceWorldShotNumber() { ++m_worldShotNumber; }
    bool IsRunning() const { return m_countdown > 0; }

    // Interleaves the tiles 0 to n * n - 1 of a super-screenshot, each
    // width x height, into the composite; false (composite removed) when
    // it cannot be finished.
    static bool ComposeInterleaved(int32_t n, int32_t width, int32_t height);
    // Stitches the tiles of world shot `number` into its composite, the
    // last tile row's rows first in the file; false (composite removed) when
    // it cannot be finished.
    static bool ComposeTiled(int32_t number, int32_t n, int32_t width, int32_t height);

    // Process-wide: no frame waits to be saved (set at start, so the first
    // frame of a capture saves nothing: the frame before it is not the
    // capture's).
    static inline bool captureDone = true;

private:
    void CaptureStep();
    // Ends the capture now (a frame could not be saved).
    void Abandon(const char* why);
    void EndJitter();

    int32_t m_gridSize = kDefaultGridSize;
    int32_t m_tileCount = kDefaultGridSize * kDefaultGridSize;
    int32_t m_runGrid = kDefaultGridSize; // the running super-screenshot's
    int32_t m_countdown = 0;
    bool m_isMovie = false;
    int32_t m_movieFrame = 0;
    int32_t m_movieNumber = 0;
    bool m_movieHalfSize = true;
    int32_t m_worldShotNumber = 0;
};
