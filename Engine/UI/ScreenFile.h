#pragma once
// Screen files: the widgets of a screen, read from a Lua data file (run by
// the script library as data: no libraries, bounded time and memory).
//
//     screen = {
//       widgets = {
//         { name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xC0101010 },
//         { name = "btnYes", kind = "button", parent = "grpBox", rect = { ... }, text = "Yes",
//           textures = { normal = "art/ui/textures/button", hover = "art/ui/textures/button_hover" } },
//         { name = "lstRows", kind = "customlist", rect = { ... }, row_height = 0.05,
//           rows = { optionRow = { { name = "lblName", kind = "text", rect = { 0.0, 0.5, 0.0, 1.0 } } } } },
//       },
//     }
//
// Kinds: "group", "button", "text", "art", "edit", "check", "radio", "list",
// "combo", "customlist", "custom", "progress", "swf" (a Flash movie). Fields: name (required,
// unique on the screen, no '/', at most kMaxNameLength bytes), kind
// (required), rect {left, right, top, bottom} as window fractions (a row
// template's sub-items as fractions of the row; each finite, within
// -kRectLimit..kRectLimit, left <= right, top <= bottom), parent (a group
// made earlier in the file; for a row's sub-item, a group sub-item made
// earlier in the same row), text (UTF-8), font, colour (the text's,
// 0xAARRGGBB), fill, textures {normal, hover, disabled}, visible, enabled,
// tooltip, max (an edit box's characters, 0..kMaxEditCharacters), group
// (a radio button's group), rows (a custom list's row templates by name),
// row_height (0 < h <= 1), align ("left", "centre" or "right") and valign
// ("top", "centre" or "bottom"): where the text lies in the rectangle
// (without them a button's label is centred both ways, other texts start
// at the top left), movie (a Flash widget's movie: the name of its file
// "DATA:Art/UI/Screens/Movies/<name>.lua", Engine/Gfx/Movie.h; A-Z, a-z,
// 0-9 and '_'), bands (an art label's colour bands: 1 to kMaxBands ids,
// each at least kTextureSlots and unique, left to right; the program fills
// a band through ArtLabel::SetRectangleFill with its id). Widgets are made
// in file order, the drawing order.
//
// Faults: a file that does not parse builds nothing; a wrong entry is
// skipped; each is reported with one trace line naming the file and the
// entry. At most kMaxWidgets widgets (row templates' sub-items counted) are
// read from one file; the rest is reported and left out. A file that gives
// the screen nothing at all (it does not parse, has no table 'screen', its
// 'screen.widgets' is no table, or every widget entry is wrong) has failed:
// the builders say why in `fault`, and the manager marks the screen (see
// Screen::GetLoadFault). A file without widgets at all has not failed. A
// movie that is refused leaves its widget a recorder and marks the screen
// the same way (its notice, Escape leaves it), the rest of it built.
#include <cstddef>
#include <string>
#include <string_view>

class LuaConfig;

namespace UI {

class Screen;

inline constexpr size_t kMaxWidgets = 4096;
inline constexpr size_t kMaxNameLength = 128;
inline constexpr size_t kMaxEditCharacters = 65536;
inline constexpr double kRectLimit = 16.0;
inline constexpr size_t kMaxBands = 8;

// Builds the file's widgets into the screen. Nothing and no trace when there
// is no such file (or the path is empty). Returns the widgets made; when
// `fault` is given it is set to why the file failed, or "" (a short clause
// such as "its file does not parse", for the screen's notice).
size_t LoadScreenFile(Screen& screen, const char* path, std::string* fault = nullptr);
// The same from the file's text; `fileName` names it in trace lines.
size_t BuildScreenFromText(Screen& screen, std::string_view text, const char* fileName, std::string* fault = nullptr);
// Where the movie of that name is read from.
std::string MovieFilePath(const std::string& name);

} // namespace UI
