/*
 * Turns a Lua screen file into the widgets of a Screen, in two stages. Reader first checks the
 * file's entries and turns them into WidgetLayout records; Build then creates the widgets from
 * those records in file order. Both stages report a bad entry and go on with the next, so one
 * mistake costs one widget, or a whole custom list when it lies in the list's rows. The config has
 * one current table, which TableScope moves, and the field readers look in whatever table was
 * entered last. The two loaders at the end differ in where the Lua comes from and share Parse,
 * which returns the number of widgets made and gives the reason for a failure in `fault`.
 */
#include "Engine/UI/ScreenFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Gfx/Movie.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace UI {

namespace {

struct KindName {
    const char* name;
    WidgetKind kind;
};
// Names are compared exactly, so "Button" is an unknown kind. "group" gives Generic, the one kind
// that can be another widget's parent.
constexpr KindName kKinds[] = {
    {"group", WidgetKind::Generic},
    {"button", WidgetKind::Button},
    {"text", WidgetKind::TextLabel},
    {"art", WidgetKind::ArtLabel},
    {"edit", WidgetKind::EditText},
    {"check", WidgetKind::CheckButton},
    {"radio", WidgetKind::RadioButton},
    {"list", WidgetKind::TextListBox},
    {"combo", WidgetKind::TextComboBox},
    {"customlist", WidgetKind::CustomListBox},
    {"custom", WidgetKind::Custom},
    {"progress", WidgetKind::ProgressBar},
    {"swf", WidgetKind::Swf},
};

// Enters a table for a scope; every push is matched by one pop, whatever
// the value was (a value of another type enters a detached empty table).
class TableScope {
public:
    TableScope(LuaConfig& config, const char* name) : m_config(config), m_ok(config.PushTable(name)) {}
    // Runs on an early return or a `continue` as well, and nested scopes end in reverse order, so
    // a failed entry leaves the config at the table its loop walks.
    ~TableScope() { m_config.PopTable(); }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;
    bool Ok() const { return m_ok; }

private:
    LuaConfig& m_config;
    bool m_ok;
};

// Tells a key that is missing from one that holds a value of the wrong type.
bool IsPresent(const LuaConfig& config, const char* key)
{
    return config.GetType(key) != LuaConfig::TypeNil;
}

// A name a widget or a row template may have.
bool CheckName(const std::string& name, std::string& error)
{
    // The length is counted in bytes, not characters. A NUL is refused because names are passed on
    // as c_str(): "ab", NUL, "c" would be looked up as "ab".
    if (name.empty()) {
        error = "the name is empty";
    } else if (name.size() > kMaxNameLength) {
        error = "the name is longer than " + std::to_string(kMaxNameLength) + " bytes";
    } else if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        error = "the name '" + name + "' holds '/' or a NUL";
    } else {
        return true;
    }
    return false;
}

// Reads layouts without touching a Screen. ReadLayout and ReadRows call each other, for a list's
// sub-items are layouts too; since a sub-item can be no custom list, that goes one level deep and
// no further.
class Reader {
public:
    // Keeps the pointer, not a copy: the file name must outlive the reader.
    Reader(LuaConfig& config, const char* file) : m_config(config), m_file(file) {}

    void Report(const std::string& entry, const std::string& what) const
    {
        dbTracef("UI -- Screen file '%s', %s: %s", m_file, entry.c_str(), what.c_str());
    }

    // The widgets of the file, in file order; bad entries reported and left
    // out.
    std::vector<WidgetLayout> ReadAll()
    {
        std::vector<WidgetLayout> layouts;
        // Checked before the scope is entered, since a value of another type would enter an empty
        // table and pass for an empty screen.
        if (m_config.GetType("screen") != LuaConfig::TypeTable) {
            Report("the file", "no table 'screen'");
            fault = "its file has no table 'screen'";
            return layouts;
        }
        TableScope screen(m_config, "screen");
        if (m_config.GetType("widgets") != LuaConfig::TypeTable) {
            // A missing 'widgets' is no fault: the screen just gets nothing from the file. Only a
            // value of another type is one.
            if (IsPresent(m_config, "widgets")) {
                Report("the file", "'screen.widgets' is not a table");
                fault = "its file's 'screen.widgets' is not a table";
            }
            return layouts;
        }
        TableScope widgets(m_config, "widgets");
        for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
            // Counted before the checks, so that Build can tell a file whose entries are all bad
            // from one without entries.
            ++entries;
            const std::string key = it.GetName();
            const std::string entry = "widget entry " + key;
            // m_count holds the sub-items of rows as well: a list with 30 of them uses up 31, so
            // the limit can come before that many entries.
            if (m_count >= kMaxWidgets) {
                Report(entry,
                       "more than " + std::to_string(kMaxWidgets) + " widgets; this one and the rest are left out");
                break;
            }
            if (it.GetType() != LuaConfig::TypeTable) {
                Report(entry, "not a table");
                continue;
            }
            WidgetLayout layout;
            std::string error;
            TableScope item(m_config, key.c_str());
            if (!ReadLayout(layout, false, error)) {
                // ReadLayout reads the name first, so the report can give it when a later field is
                // the wrong one.
                Report(entry + (layout.name.empty() ? "" : " ('" + layout.name + "')"), error + "; left out");
                continue;
            }
            layouts.push_back(std::move(layout));
        }
        return layouts;
    }

private:
    // An optional field of that type: false with `error` when it is there
    // with another type; `present` says whether it is there.
    bool Field(const char* key, int type, bool& present, std::string& error) const
    {
        return LCReadField(m_config, key, type, present, error);
    }

    // A missing field is no error: `out` keeps the layout's default. False means that the key is
    // there with another type.
    bool ReadString(const char* key, std::string& out, std::string& error) const
    {
        bool present = false;
        if (!Field(key, LuaConfig::TypeString, present, error)) return false;
        if (present) LCGetString(m_config, key, out);
        return true;
    }

    bool ReadText(const char* key, std::u16string& out, std::string& error) const
    {
        bool present = false;
        if (!Field(key, LuaConfig::TypeString, present, error)) return false;
        if (present) LCGetWString(m_config, key, out);
        return true;
    }

    bool ReadBool(const char* key, bool& out, std::string& error) const
    {
        return LCReadBool(m_config, key, out, error);
    }

    bool ReadColour(const char* key, uint32_t& out, std::string& error) const
    {
        return LCReadColour(m_config, key, out, error);
    }

    // The four numbers are edges in the order left, right, top, bottom, not a corner and a size:
    // 0.1, 0.4, 0.2, 0.3 spans x 0.1 to 0.4 and y 0.2 to 0.3. Without a rectangle `out` stays as
    // it is.
    bool ReadRect(Rect2f& out, std::string& error) const
    {
        float edges[4] = {};
        bool present = false;
        if (!LCReadRect(m_config, edges, static_cast<float>(kRectLimit), present, error)) return false;
        if (present) out = Rect2f{edges[0], edges[1], edges[2], edges[3]};
        return true;
    }

    // "align" (left, centre, right) or "valign" (top, centre, bottom);
    // "center" is taken for "centre".
    bool ReadAlignment(const char* key, const char* start, const char* end, int32_t& out, std::string& error) const
    {
        return LCReadAlignment(m_config, key, start, end, out, error);
    }

    // "bands": an art label's colour band ids, a list of 1 to kMaxBands
    // distinct whole numbers beyond the texture slots.
    bool ReadBands(WidgetLayout& layout, std::string& error) const
    {
        bool present = false;
        if (!Field("bands", LuaConfig::TypeTable, present, error)) return false;
        if (!present) return true;
        // Needs layout.kind, so the kind must have been read before.
        if (layout.kind != WidgetKind::ArtLabel) {
            error = "only an art label has 'bands'";
            return false;
        }
        const std::string wrong = "'bands' is no list of 1 to " + std::to_string(kMaxBands) + " distinct ids from " +
                                  std::to_string(kTextureSlots) + " to 2147483647";
        TableScope bands(m_config, "bands");
        size_t count = 0;
        // Stops one past the limit, which is enough to know that the list is too long.
        for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd() && count <= kMaxBands; ++it) ++count;
        if (count == 0 || count > kMaxBands) {
            error = wrong;
            return false;
        }
        // Asks for the keys 1 to count, so a gap or a named key is refused: with the keys 1 and 3
        // the count is 2, and key 2 is missing.
        for (size_t i = 1; i <= count; ++i) {
            const std::string key = std::to_string(i);
            double value = 0.0;
            // The range test is written negated so that a NaN fails it, and it comes before the
            // cast, which is undefined for a number too large for int64_t. The last test refuses
            // fractions: 100.5 becomes 100 and no longer matches.
            if (m_config.GetType(key.c_str()) != LuaConfig::TypeNumber || !LCGetDouble(m_config, key.c_str(), value) ||
                !(value >= kTextureSlots && value <= 2147483647.0) ||
                value != static_cast<double>(static_cast<int64_t>(value))) {
                error = wrong;
                return false;
            }
            const auto id = static_cast<int32_t>(value);
            if (std::find(layout.bands.begin(), layout.bands.end(), id) != layout.bands.end()) {
                error = wrong;
                return false;
            }
            layout.bands.push_back(id);
        }
        return true;
    }

    // Unlike the optional fields, a kind must be there; `out` is set only on a match.
    bool ReadKind(WidgetKind& out, std::string& error) const
    {
        if (m_config.GetType("kind") != LuaConfig::TypeString) {
            error = "no 'kind'";
            return false;
        }
        std::string kind;
        LCGetString(m_config, "kind", kind);
        for (const KindName& entry : kKinds) {
            if (kind == entry.name) {
                out = entry.kind;
                return true;
            }
        }
        error = "unknown kind '" + kind + "'";
        return false;
    }

    // `error` must come in empty, as the name check below relies on it. One bad template or
    // sub-item refuses the whole list, not just its row.
    bool ReadRows(WidgetLayout& layout, std::string& error)
    {
        bool present = false;
        if (!Field("rows", LuaConfig::TypeTable, present, error)) return false;
        if (!present) return true;
        if (layout.kind != WidgetKind::CustomListBox) {
            error = "only a custom list has 'rows'";
            return false;
        }
        TableScope rows(m_config, "rows");
        for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
            RowTemplate row;
            row.name = it.GetName();
            if (!CheckName(row.name, error) || it.GetType() != LuaConfig::TypeTable) {
                // CheckName has filled `error` if the name was at fault; still empty, it means
                // that the value's type was.
                if (error.empty()) error = "row template '" + row.name + "' is not a table";
                return false;
            }
            TableScope items(m_config, row.name.c_str());
            // One set for each template: names must differ within a row, but two templates may use
            // the same ones.
            std::set<std::string> names;
            for (auto part = m_config.IterateBegin(); part != m_config.IterateEnd(); ++part) {
                // Counted here because ReadLayout leaves sub-items out of the count. The count is
                // not taken back when the list is refused, so past the limit ReadAll stops at its
                // next entry.
                if (++m_count > kMaxWidgets) {
                    error = "more than " + std::to_string(kMaxWidgets) + " widgets with the rows' sub-items";
                    return false;
                }
                const std::string key = part.GetName();
                if (part.GetType() != LuaConfig::TypeTable) {
                    error = "row template '" + row.name + "' entry " + key + " is not a table";
                    return false;
                }
                WidgetLayout sub;
                TableScope subScope(m_config, key.c_str());
                if (!ReadLayout(sub, true, error)) {
                    // Puts the place before the inner reason, as in "row template 'line' entry 2:
                    // no 'name'".
                    error = "row template '" + row.name + "' entry " + key + ": " + error;
                    return false;
                }
                if (!names.insert(sub.name).second) {
                    error = "row template '" + row.name + "' has '" + sub.name + "' twice";
                    return false;
                }
                // The sub-item is stored only after this check, so it can't be its own parent, and
                // a group has to stand before the items in it.
                if (!sub.parent.empty() &&
                    std::none_of(row.items.begin(), row.items.end(), [&sub](const WidgetLayout& earlier) {
                        return earlier.name == sub.parent && earlier.kind == WidgetKind::Generic;
                    })) {
                    error = "row template '" + row.name + "' entry " + key + ": its parent '" + sub.parent +
                            "' is no group made before it in the row";
                    return false;
                }
                row.items.push_back(std::move(sub));
            }
            layout.rows.push_back(std::move(row));
        }
        return true;
    }

    // The entered table as one widget (a row template's sub-item when
    // `inRow`).
    bool ReadLayout(WidgetLayout& layout, bool inRow, std::string& error)
    {
        if (!inRow) ++m_count;
        if (m_config.GetType("name") != LuaConfig::TypeString) {
            error = "no 'name'";
            return false;
        }
        LCGetString(m_config, "name", layout.name);
        // The chain stops at the first bad field, which `error` then describes. The name comes
        // first for the reports, and the kind before the checks further down that depend on it.
        if (!CheckName(layout.name, error) || !ReadKind(layout.kind, error) || !ReadRect(layout.rect, error) ||
            !ReadText("text", layout.text, error) || !ReadString("font", layout.font, error) ||
            !ReadColour("colour", layout.colour, error) || !ReadColour("fill", layout.fill, error) ||
            !ReadBool("visible", layout.visible, error) || !ReadBool("enabled", layout.enabled, error) ||
            !ReadText("tooltip", layout.toolTip, error) || !ReadString("group", layout.radioGroup, error) ||
            !ReadAlignment("align", "left", "right", layout.alignH, error) ||
            !ReadAlignment("valign", "top", "bottom", layout.alignV, error))
            return false;
        // This is what ends the recursion: without it a list's rows could hold lists with rows of
        // their own.
        if (inRow && layout.kind == WidgetKind::CustomListBox) {
            error = "a row's sub-item is no custom list";
            return false;
        }
        // A row's sub-item's parent is a group sub-item of the same row
        // (checked by the row's reader).
        if (!ReadString("parent", layout.parent, error)) return false;
        bool present = false;
        if (!Field("textures", LuaConfig::TypeTable, present, error)) return false;
        if (present) {
            TableScope textures(m_config, "textures");
            // The order sets the index in layout.textures: normal 0, hover 1, disabled 2. A slot
            // that is not named keeps its default.
            const char* const slots[3] = {"normal", "hover", "disabled"};
            for (int slot = 0; slot < 3; ++slot) {
                if (!ReadString(slots[slot], layout.textures[slot], error)) return false;
            }
        }
        if (!Field("max", LuaConfig::TypeNumber, present, error)) return false;
        uint32_t max = 0;
        // A missing 'max' gives 0, the same as a written 0.
        if (present && (!LCGetULong(m_config, "max", max) || max > kMaxEditCharacters)) {
            error = "'max' is not a count of 0 to " + std::to_string(kMaxEditCharacters);
            return false;
        }
        layout.maxCharacters = max;
        if (!ReadBool("password", layout.password, error)) return false;
        // Only a true value is refused for other kinds; `password = false` passes on any widget.
        // An empty 'movie' passes likewise, whereas 'bands' and 'rows' are refused for merely
        // being there.
        if (layout.password && layout.kind != WidgetKind::EditText) {
            error = "only an edit box has 'password'";
            return false;
        }
        if (!ReadString("movie", layout.movie, error)) return false;
        if (!layout.movie.empty()) {
            if (layout.kind != WidgetKind::Swf) {
                error = "only a Flash widget has a 'movie'";
                return false;
            }
            // The name becomes part of a path in MovieFilePath. Without '/', '.' or ':' it can
            // only name a file directly in the movies folder.
            if (layout.movie.size() > kMaxNameLength ||
                layout.movie.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                    std::string::npos) {
                error = "'movie' is no movie name (A-Z, a-z, 0-9 and '_', at most " + std::to_string(kMaxNameLength) +
                        " bytes)";
                return false;
            }
        }
        if (!ReadBands(layout, error)) return false;
        if (!Field("row_height", LuaConfig::TypeNumber, present, error)) return false;
        // Negated so that a NaN is refused too: 0.05 and 1 pass, 0 and 1.2 do not.
        if (present && (!LCGetFloat(m_config, "row_height", layout.rowHeight) ||
                        !(layout.rowHeight > 0.0f && layout.rowHeight <= 1.0f))) {
            error = "'row_height' is not above 0 and at most 1";
            return false;
        }
        // Comes last, so sub-items are read and counted only for an entry whose own fields are all
        // good.
        return ReadRows(layout, error);
    }

public:
    // Why the file gave the screen nothing at all ("" when it did not fail),
    // and how many widget entries it holds, good or bad.
    std::string fault;
    size_t entries = 0;

private:
    LuaConfig& m_config;
    const char* m_file;
    size_t m_count = 0; // widgets read, rows' sub-items included
};

// Creates the widgets and returns how many were made. `fault` can be set while the count is above
// 0, when a movie was refused, so the count alone does not show that all went well.
size_t Build(Screen& screen, LuaConfig& config, const char* fileName, std::string* fault)
{
    Reader reader(config, fileName);
    size_t made = 0;
    // Holds only groups that were really made: when a group is left out, its children are too, and
    // so are theirs. A group the screen had before does not count as a parent.
    std::set<std::string> groups; // made by this file
    std::string movieFault;
    const std::vector<WidgetLayout> layouts = reader.ReadAll();
    for (const WidgetLayout& layout : layouts) {
        const std::string entry = "widget '" + layout.name + "'";
        // Catches a name used twice in the file as well as one the screen had before; the earlier
        // widget stays.
        if (screen.FindWidget(layout.name.c_str())) {
            reader.Report(entry, "the screen has a widget of that name already; left out");
            continue;
        }
        if (!layout.parent.empty() && !groups.count(layout.parent)) {
            reader.Report(entry, "its parent '" + layout.parent + "' is no group made before it; left out");
            continue;
        }
        Widget* widget = screen.CreateWidget(layout.name.c_str(), layout.kind);
        if (!widget) continue; // the name was checked above
        ApplyLayout(*widget, layout);
        widget->SetRectangle(layout.rect); // placed, even where the file gives no rectangle
        widget->parentName = layout.parent;
        if (layout.kind == WidgetKind::Generic) groups.insert(layout.name);
        ++made;
        if (!layout.movie.empty() && widget->GetSwfMovie()) {
            // A refused movie leaves the widget a recorder; the screen says
            // so, and Escape leaves it as it leaves a screen whose file
            // failed.
            std::string why;
            std::unique_ptr<Gfx::Movie> movie = Gfx::Movie::FromFile(MovieFilePath(layout.movie).c_str(), why);
            if (movie) {
                // The player passes to the widget's movie.
                widget->GetSwfMovie()->SetPlayer(std::move(movie));
            } else if (movieFault.empty()) {
                // Only the first refusal is kept. The widget itself stays and is counted in
                // `made`.
                movieFault = "its movie '" + layout.movie + "' is refused: " + why;
            }
        }
    }
    // Entries that were all wrong leave the screen as empty as a file that
    // does not parse.
    if (reader.fault.empty() && made == 0 && reader.entries > 0) {
        // Three entries that all lack a 'name' end here; an empty 'widgets' table has no entries
        // and is no fault.
        reader.fault = "none of its file's widgets could be made";
        dbTracef("UI -- Screen file '%s': none of its %zu widget entries could be made; the screen shows that it "
                 "did not load",
                 fileName, reader.entries);
    }
    // A movie fault needs a widget that was made, and the other faults mean that none was, so
    // neither hides the other.
    if (reader.fault.empty()) reader.fault = movieFault;
    if (fault) *fault = reader.fault;
    return made;
}

// The common end of both loaders. `config` comes in already loaded, or with the error of the
// failed load still in it for the trace.
size_t Parse(Screen& screen, LuaConfig& config, bool parsed, const char* fileName, std::string* fault)
{
    if (fault) fault->clear();
    if (!parsed) {
        dbTracef("UI -- Screen file '%s' does not parse (%s); the screen shows that it did not load", fileName,
                 config.GetLastError().c_str());
        if (fault) *fault = "its file does not parse";
        return 0;
    }
    return Build(screen, config, fileName, fault);
}

} // namespace

// "intro" gives "DATA:Art/UI/Screens/Movies/intro.lua". The name is not checked here; ReadLayout
// has done that for the names Build passes.
std::string MovieFilePath(const std::string& name)
{
    return "DATA:Art/UI/Screens/Movies/" + name + ".lua";
}

size_t BuildScreenFromText(Screen& screen, std::string_view text, const char* fileName, std::string* fault)
{
    // The name is printed with %s in the traces, so a null one becomes empty text.
    const char* name = fileName ? fileName : "";
    LuaConfig config("screen file");
    // Takes the size along, because a string_view need not end in a NUL.
    RamStream stream(text.data(), text.size());
    const bool parsed = LuaConfigSave::LoadLua(config, stream);
    return Parse(screen, config, parsed, name, fault);
}

size_t LoadScreenFile(Screen& screen, const char* path, std::string* fault)
{
    // Cleared here too, since the return below never reaches Parse and would leave an old reason
    // standing.
    if (fault) fault->clear();
    // No file is not a failure: the result is 0 with an empty `fault` and no trace, whereas a file
    // that is there but does not parse sets `fault`.
    if (!path || !*path || FilePath::GetFileType(path) != FilePath::Type_File) return 0;
    LuaConfig config("screen file");
    const bool parsed = LuaConfigSave::LoadLua(config, path);
    return Parse(screen, config, parsed, path, fault);
}

} // namespace UI
