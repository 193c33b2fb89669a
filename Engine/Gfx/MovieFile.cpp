// The movie player's half that reads: a movie file into elements and
// functions, wrong entries left out with a trace line each.
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Gfx/Movie.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/Text.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Gfx {

namespace {

// Ties the kind's word in the file to its value. The words are matched exactly, so "Panel" is not
// a kind.
struct KindName {
    const char* name;
    ElementKind kind;
};
constexpr KindName kKinds[] = {
    {"panel", ElementKind::Panel}, {"button", ElementKind::Button}, {"text", ElementKind::Text},
    {"image", ElementKind::Image}, {"list", ElementKind::List},
};

// One row describes an operation for both checks made on reading: `texts` tells ReadAction which
// places after the target must be filled, and `element` tells CheckTargets whether the target has
// to name an element.
struct OperationName {
    const char* name;
    Operation op;
    int texts;    // values after the target
    bool element; // the target is an element
};
// An operation without a row here cannot be named by a file. One added here also needs its case in
// Movie::Run, where an operation without one does nothing.
constexpr OperationName kOperations[] = {
    {"text", Operation::Text, 1, true},         {"image", Operation::Image, 1, true},
    {"show", Operation::Show, 0, true},         {"hide", Operation::Hide, 0, true},
    {"visible", Operation::Visible, 1, true},   {"enable", Operation::Enable, 0, true},
    {"disable", Operation::Disable, 0, true},   {"enabled", Operation::Enabled, 1, true},
    {"disabled", Operation::Disabled, 1, true}, {"flash", Operation::Flash, 0, true},
    {"steady", Operation::Steady, 0, true},     {"select", Operation::Select, 0, true},
    {"unselect", Operation::Unselect, 0, true}, {"selected", Operation::Selected, 1, true},
    {"move", Operation::Move, 2, true},         {"add", Operation::Add, 1, true},
    {"clear", Operation::Clear, 0, true},       {"set", Operation::Set, 1, false},
    {"event", Operation::Event, 0, false},      {"click", Operation::Click, 0, false},
    {"return", Operation::Return, 0, false},
};

// Enters a table of the config and leaves it again on each way out of the block. The readers below
// return and continue from the middle of nested tables, and a table left entered would make the
// later reads look in the wrong place. Nested scopes close innermost first, as the config's tables
// must.
class TableScope {
public:
    // The readers test that the entry is a table before they open a scope on it.
    TableScope(LuaConfig& config, const char* name) : m_config(config) { config.PushTable(name); }
    ~TableScope() { m_config.PopTable(); }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

private:
    LuaConfig& m_config;
};

// Compares plain ranges, so the result does not depend on the locale and the bytes of non-ASCII
// letters are refused.
bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The rule for names of elements, variables and functions and for `send`. As '%', '$' and brackets
// are not allowed, a valid name is never taken for a template, and "$(name)" always ends at its
// first closing bracket.
bool CheckName(const std::string& name, std::string& error)
{
    if (name.empty()) {
        error = "the name is empty";
        return false;
    }
    // The length counts bytes: 128 pass, 129 do not.
    if (name.size() > kMaxNameLength) {
        error = "the name is longer than " + std::to_string(kMaxNameLength) + " bytes";
        return false;
    }
    for (char c : name) {
        if (!IsNameCharacter(c)) {
            error = "the name '" + name + "' holds a character other than A-Z, a-z, 0-9, '_' and '.'";
            return false;
        }
    }
    return true;
}

// Goes by the signs alone, so a text such as "50%" counts as a template although Expand would
// leave it unchanged. Its target is then looked up when the action runs instead of on reading.
bool IsTemplate(const std::string& text)
{
    return text.find('%') != std::string::npos || text.find("$(") != std::string::npos;
}

} // namespace

// Fills one Movie from one config. Its methods read fields of whichever table is entered at the
// moment, so each relies on its caller having opened the right TableScope. Elements come first,
// then variables, then functions, because the targets of actions are checked against the finished
// list of elements.
class MovieReader {
public:
    MovieReader(LuaConfig& config, Movie& movie) : m_config(config), m_movie(movie) {}

    // For a fault that costs one entry, or one section, but not the movie.
    void Report(const std::string& entry, const std::string& what) const
    {
        dbTracef("UI -- Flash movie '%s', %s: %s", m_movie.m_file.c_str(), entry.c_str(), what.c_str());
    }

    // False with `fault` when the movie gives nothing to play.
    bool ReadAll(std::string& fault)
    {
        if (m_config.GetType("movie") != LuaConfig::TypeTable) {
            fault = "it has no table 'movie'";
            return false;
        }
        TableScope movie(m_config, "movie");
        // `entries` counts what the file lists and `made` what was kept. Together they choose the
        // fault at the end. Variables count in neither, so a movie of variables alone is refused.
        size_t entries = 0, made = 0;
        if (m_config.GetType("elements") == LuaConfig::TypeTable) {
            TableScope elements(m_config, "elements");
            for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
                ++entries;
                const std::string key = it.GetName();
                // The bound is on elements kept, so entries left out earlier take no place.
                if (m_movie.m_elements.size() >= kMaxElements) {
                    Report("element entry " + key, "more than " + std::to_string(kMaxElements) +
                                                       " elements; this one and the rest are left out");
                    break;
                }
                if (it.GetType() != LuaConfig::TypeTable) {
                    Report("element entry " + key, "not a table; left out");
                    continue;
                }
                // Lives for one pass of the loop, so the entry's table is left before the iterator
                // moves on, also after a continue.
                TableScope item(m_config, key.c_str());
                MovieElement element;
                std::string error;
                if (!ReadElement(element, error)) {
                    // ReadElement fills the name first, so an entry that fails on a later field
                    // can still be reported by it.
                    Report("element entry " + key + (element.name.empty() ? "" : " ('" + element.name + "')"),
                           error + "; left out");
                    continue;
                }
                // ReadElement has just found this parent through the same index, so the lookup
                // cannot fail. The parent's place is smaller than the one this element gets, which
                // is what ends the walk in Movie::IsShown.
                if (!element.parent.empty())
                    element.parentIndex = static_cast<int32_t>(m_movie.m_index.at(element.parent));
                // Must come before the push: the size is still the place the element is about to
                // take, and its name has not been moved away yet.
                m_movie.m_index.emplace(element.name, m_movie.m_elements.size());
                m_movie.m_elements.push_back(std::move(element));
                ++made;
            }
        } else if (m_config.GetType("elements") != LuaConfig::TypeNil) {
            Report("the file", "'movie.elements' is not a table");
        }
        if (m_config.GetType("variables") == LuaConfig::TypeTable) {
            TableScope variables(m_config, "variables");
            for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
                const std::string key = it.GetName();
                std::string value, error;
                if (m_movie.m_variables.size() >= kMaxVariables) {
                    Report("variable " + key, "more than " + std::to_string(kMaxVariables) + " variables; left out");
                    break;
                }
                // Values follow ReadText, so a variable given as the number -1 is kept as the text
                // "-1".
                if (!CheckName(key, error) || !ReadText(key.c_str(), value, error)) {
                    Report("variable " + key, error + "; left out");
                    continue;
                }
                m_movie.m_variables[key] = value;
            }
        }
        // Click actions are read with their elements, but name elements that
        // may come after them: checked once all are known.
        for (MovieElement& element : m_movie.m_elements) CheckTargets(element.onClick, "button '" + element.name + "'");
        // Read after all elements are in place, so a function may name any of them.
        if (m_config.GetType("functions") == LuaConfig::TypeTable) {
            TableScope functions(m_config, "functions");
            for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
                ++entries;
                const std::string key = it.GetName();
                const std::string entry = "function '" + key + "'";
                std::string error;
                if (m_movie.m_functions.size() >= kMaxFunctions) {
                    Report(entry, "more than " + std::to_string(kMaxFunctions) +
                                      " functions; this one and the rest are left out");
                    break;
                }
                if (!CheckName(key, error) || it.GetType() != LuaConfig::TypeTable) {
                    // An empty error means the name passed and the entry's type was the fault.
                    Report(entry, (error.empty() ? std::string("not a list of actions") : error) + "; left out");
                    continue;
                }
                std::vector<MovieAction> actions;
                // ReadActions has traced the reason already, so nothing more is reported here.
                if (!ReadActions(key.c_str(), actions, entry)) continue;
                CheckTargets(actions, entry);
                // A function whose list is empty, or was emptied by CheckTargets, is still kept:
                // Call finds it, runs nothing and returns true.
                m_movie.m_functions.emplace(key, std::move(actions));
                ++made;
            }
        } else if (m_config.GetType("functions") != LuaConfig::TypeNil) {
            Report("the file", "'movie.functions' is not a table");
        }
        // One element or one function is enough for the movie to play.
        if (made == 0) {
            fault = entries == 0 ? "it has no elements and no functions"
                                 : "none of its elements and functions could be read";
            return false;
        }
        return true;
    }

private:
    bool Field(const char* key, int type, bool& present, std::string& error) const
    {
        return LCReadField(m_config, key, type, present, error);
    }

    // A text of at most kMaxTextLength bytes; numbers are taken as texts,
    // as a movie's arguments are.
    bool ReadText(const char* key, std::string& out, std::string& error) const
    {
        const int type = m_config.GetType(key);
        // An absent field is no fault and leaves `out` as it was, which is how the defaults of
        // MovieElement survive. A caller that needs the text has to test for it separately.
        if (type == LuaConfig::TypeNil) return true;
        if (type == LuaConfig::TypeNumber) {
            const double value = m_config.GetNumber(key);
            char buffer[32];
            // Up to nine significant digits without trailing zeros: 5 gives "5" and 0.25 gives
            // "0.25". The longest result, with sign and exponent, fits well within the buffer.
            std::snprintf(buffer, sizeof buffer, "%.9g", value);
            out = buffer;
            return true;
        }
        if (type != LuaConfig::TypeString) {
            error = std::string("'") + key + "' is no text";
            return false;
        }
        LCGetString(m_config, key, out);
        if (out.size() > kMaxTextLength) {
            error = std::string("'") + key + "' is longer than " + std::to_string(kMaxTextLength) + " bytes";
            return false;
        }
        return true;
    }

    bool ReadColour(const char* key, uint32_t& out, std::string& error) const
    {
        return LCReadColour(m_config, key, out, error);
    }

    bool ReadBool(const char* key, bool& out, std::string& error) const
    {
        return LCReadBool(m_config, key, out, error);
    }

    bool ReadAlignment(const char* key, const char* start, const char* end, int32_t& out, std::string& error) const
    {
        return LCReadAlignment(m_config, key, start, end, out, error);
    }

    // The four edges come in the file's order, left, right, top, bottom, which is also the order
    // of MovieRect's fields. Without a rect in the file `out` keeps its default, the whole movie.
    bool ReadRect(MovieRect& out, std::string& error) const
    {
        float edges[4] = {};
        bool present = false;
        if (!LCReadRect(m_config, edges, static_cast<float>(kRectLimit), present, error)) return false;
        if (present) out = MovieRect{edges[0], edges[1], edges[2], edges[3]};
        return true;
    }

    // Reads the element whose table is entered. It stops at the first fault and may leave
    // `element` half filled, so after a false the caller uses nothing of it but the name.
    bool ReadElement(MovieElement& element, std::string& error)
    {
        // The name must be a string: a number, which ReadText would accept elsewhere, is refused
        // here.
        if (m_config.GetType("name") != LuaConfig::TypeString) {
            error = "no 'name'";
            return false;
        }
        LCGetString(m_config, "name", element.name);
        if (!CheckName(element.name, error)) return false;
        // Looks among the elements kept so far, so an entry that was left out does not block its
        // name for a later one.
        if (m_movie.Find(element.name)) {
            error = "the movie has an element of that name already";
            return false;
        }
        std::string kind;
        if (!ReadText("kind", kind, error)) return false;
        bool known = false;
        for (const KindName& entry : kKinds) {
            if (kind == entry.name) {
                element.kind = entry.kind;
                known = true;
            }
        }
        // A missing kind ends here as well, since ReadText accepts an absent field and leaves the
        // text empty.
        if (!known) {
            error = kind.empty() ? "no 'kind'" : "unknown kind '" + kind + "'";
            return false;
        }
        std::string text;
        // The chain stops at the first field that fails, so `error` speaks of that one. Fields the
        // file does not give keep the defaults of MovieElement.
        if (!ReadRect(element.rect, error) || !ReadText("text", text, error) ||
            !ReadText("font", element.font, error) || !ReadColour("colour", element.colour, error) ||
            !ReadColour("fill", element.fill, error) || !ReadColour("hover", element.hover, error) ||
            !ReadColour("disabled_fill", element.disabledFill, error) ||
            !ReadColour("flash_fill", element.flashFill, error) ||
            !ReadColour("select_fill", element.selectFill, error) || !ReadText("image", element.image, error) ||
            !ReadAlignment("align", "left", "right", element.align, error) ||
            !ReadAlignment("valign", "top", "bottom", element.valign, error) ||
            !ReadBool("wrap", element.wrap, error) || !ReadBool("visible", element.visible, error) ||
            !ReadBool("enabled", element.enabled, error) || !ReadText("send", element.send, error) ||
            !ReadText("parent", element.parent, error) || !ReadText("key", element.key, error))
            return false;
        element.text = Win::Utf8ToUtf16(text);
        if (!element.parent.empty()) {
            const MovieElement* parent = m_movie.Find(element.parent);
            // Asking for a panel that is already made rules out circles of parents. It also means
            // that when a panel is left out, the elements inside it are left out too.
            if (!parent || parent->kind != ElementKind::Panel) {
                error = "its parent '" + element.parent + "' is no panel made before it";
                return false;
            }
        }
        // A click reports this text as a button's name, so it follows the same rule as a name.
        if (!element.send.empty() && !CheckName(element.send, error)) return false;
        if (!element.key.empty() && element.kind != ElementKind::Button) {
            error = "only a button has a 'key'";
            return false;
        }
        bool present = false;
        if (!Field("rows", LuaConfig::TypeNumber, present, error)) return false;
        if (present) {
            uint32_t rows = 0;
            // Zero is refused because Movie::Run trims a list down to this count after each "add",
            // which would drop the new row at once. Without the field the default of 8 stays.
            if (!LCGetULong(m_config, "rows", rows) || rows == 0 || rows > kMaxListRows) {
                error = "'rows' is not a count of 1 to " + std::to_string(kMaxListRows);
                return false;
            }
            element.maxRows = rows;
        }
        if (!Field("on_click", LuaConfig::TypeTable, present, error)) return false;
        if (present) {
            if (element.kind != ElementKind::Button) {
                error = "only a button has 'on_click'";
                return false;
            }
            // An empty on_click is accepted and gives a button without actions. The targets are
            // not checked yet, as they may name elements further down the file.
            if (!ReadActions("on_click", element.onClick, "button '" + element.name + "'")) {
                error = "'on_click' has no action that could be read";
                return false;
            }
        }
        return true;
    }

    // The list `key` of the entered table; wrong actions left out. False
    // when the list is too long or has actions but none could be read.
    bool ReadActions(const char* key, std::vector<MovieAction>& out, const std::string& entry)
    {
        // Opened on a field of the table entered by the caller: `on_click` within an element, or
        // the function's name within the functions.
        TableScope list(m_config, key);
        size_t count = 0;
        for (auto it = m_config.IterateBegin(); it != m_config.IterateEnd(); ++it) {
            const std::string index = it.GetName();
            const std::string where = entry + " action " + index;
            // A list past the bound is refused whole, not cut, so a function never runs with its
            // last steps missing. The 65th entry is the one that fails, and wrong entries count
            // too.
            if (++count > kMaxActions) {
                Report(entry, "more than " + std::to_string(kMaxActions) + " actions; left out");
                return false;
            }
            if (it.GetType() != LuaConfig::TypeTable) {
                Report(where, "not a table; left out");
                continue;
            }
            TableScope item(m_config, index.c_str());
            // A new action for each entry, so nothing read from a wrong one carries over to the
            // next.
            MovieAction action;
            std::string error;
            if (!ReadAction(action, error)) {
                Report(where, error + "; left out");
                continue;
            }
            out.push_back(std::move(action));
        }
        // Tells a list that was written empty, which is fine, from one where each entry failed.
        if (count > 0 && out.empty()) {
            Report(entry, "none of its actions could be read; left out");
            return false;
        }
        return true;
    }

    // The places in the action's table are read by number: { "move", "Item0", "0.1", "0.2" } gives
    // the operation, the target, `value` "0.1" and `value2` "0.2". Texts are kept as templates and
    // expanded when the action runs.
    bool ReadAction(MovieAction& action, std::string& error)
    {
        std::string name;
        if (m_config.GetType("1") != LuaConfig::TypeString) {
            error = "no operation";
            return false;
        }
        LCGetString(m_config, "1", name);
        const OperationName* operation = nullptr;
        for (const OperationName& entry : kOperations) {
            // No two rows share a name, so going on after a match does no harm.
            if (name == entry.name) operation = &entry;
        }
        if (!operation) {
            error = "the kit has no operation '" + name + "'";
            return false;
        }
        action.op = operation->op;
        if (!ReadText("2", action.target, error)) return false;
        // Only "return" may go without a text, in which case the call's result is "".
        if (action.target.empty() && action.op != Operation::Return) {
            error = "'" + name + "' names no target";
            return false;
        }
        if (action.op == Operation::Return) {
            // "return" takes its text where the others take their target.
        } else if (operation->texts >= 1 && !ReadText("3", action.value, error)) {
            return false;
        }
        if (operation->texts >= 2 && !ReadText("4", action.value2, error)) return false;
        // ReadText lets an absent field pass, so absence is tested here. An empty text is a proper
        // value: { "text", "E", "" } blanks the element.
        if (operation->texts >= 1 && m_config.GetType("3") == LuaConfig::TypeNil) {
            error = "'" + name + "' needs " + std::to_string(operation->texts) + " text(s) after its target";
            return false;
        }
        if (operation->texts >= 2 && m_config.GetType("4") == LuaConfig::TypeNil) {
            error = "'" + name + "' needs two places after its target";
            return false;
        }
        for (const char* key : {"when", "unless"}) {
            bool present = false;
            if (!Field(key, LuaConfig::TypeTable, present, error)) return false;
            if (!present) continue;
            // Set by the first key, "when", if the action has both, so the second one is refused.
            if (action.condition != MovieAction::Condition::None) {
                error = "an action has one of 'when' and 'unless', not both";
                return false;
            }
            TableScope condition(m_config, key);
            if (m_config.GetType("1") == LuaConfig::TypeNil || m_config.GetType("2") == LuaConfig::TypeNil ||
                !ReadText("1", action.conditionA, error) || !ReadText("2", action.conditionB, error)) {
                // The error is still empty when a text is missing, as ReadText was then not asked
                // or had no fault to tell.
                if (error.empty()) error = std::string("'") + key + "' needs two texts";
                return false;
            }
            // The two keys differ in their first letter, so that letter is enough to tell them
            // apart.
            action.condition = key[0] == 'w' ? MovieAction::Condition::When : MovieAction::Condition::Unless;
        }
        bool present = false;
        if (!Field("delay", LuaConfig::TypeNumber, present, error)) return false;
        if (present) {
            // Written as a negated range so that a value that is not a number fails as well. A
            // delay on another operation leaves that action out instead of being ignored.
            if (action.op != Operation::Event || !LCGetFloat(m_config, "delay", action.delay) ||
                !(action.delay >= 0.0f && action.delay <= kMaxDelay)) {
                error = "'delay' belongs to an event and lies within 0..60 seconds";
                return false;
            }
        }
        return true;
    }

    // Literal element targets must name elements of the movie: an action
    // that names one it has not is left out.
    void CheckTargets(std::vector<MovieAction>& actions, const std::string& entry)
    {
        // Runs once the elements are known. Targets that are templates stay in the list, and
        // Movie::Run reports them if they turn out to name nothing. Those of "set", "event",
        // "click" and "return" are not elements and pass unchecked.
        for (auto it = actions.begin(); it != actions.end();) {
            bool element = false;
            for (const OperationName& op : kOperations) {
                if (op.op == it->op) element = op.element;
            }
            if (element && !IsTemplate(it->target) && !m_movie.Find(it->target)) {
                Report(entry,
                       "names the element '" + it->target + "', which the movie has not; that action is left out");
                // The report above has to come first, as it reads the target. erase returns the
                // action that follows, so the loop continues without stepping on.
                it = actions.erase(it);
                continue;
            }
            ++it;
        }
    }

    LuaConfig& m_config;
    Movie& m_movie;

public:
    static std::unique_ptr<Movie> Read(LuaConfig& config, bool parsed, const char* fileName, std::string& fault);
};

// The common end of FromText and FromFile. It returns a complete movie or null with `fault` set; a
// movie read in part is destroyed with its pointer.
std::unique_ptr<Movie> MovieReader::Read(LuaConfig& config, bool parsed, const char* fileName, std::string& fault)
{
    fault.clear();
    // The constructor is private and open to this class as a friend; std::make_unique could not
    // call it.
    std::unique_ptr<Movie> movie(new Movie());
    movie->m_file = fileName ? fileName : "";
    if (!parsed) {
        fault = "it does not parse (" + config.GetLastError() + ")";
    } else {
        MovieReader reader(config, *movie);
        if (reader.ReadAll(fault)) {
            // Copied after ReadAll, when click actions with unknown targets are already gone, so
            // Rewind does not bring them back.
            movie->m_firstElements = movie->m_elements;
            movie->m_firstVariables = movie->m_variables;
            return movie;
        }
    }
    // Reached by a parse fault and by a movie with nothing to play alike, so each refusal here
    // gives one line.
    dbTracef("UI -- Flash movie '%s' is refused: %s", movie->m_file.c_str(), fault.c_str());
    return nullptr;
}

std::unique_ptr<Movie> Movie::FromText(std::string_view text, const char* fileName, std::string& fault)
{
    // The config is needed only while reading: the movie holds its own strings, so it outlives
    // both the config and `text`.
    LuaConfig config("movie file");
    RamStream stream(text.data(), text.size());
    const bool parsed = LuaConfigSave::LoadLua(config, stream);
    return MovieReader::Read(config, parsed, fileName, fault);
}

std::unique_ptr<Movie> Movie::FromFile(const char* path, std::string& fault)
{
    const char* name = path ? path : "";
    // Asked before parsing, so a missing file is told as such and not as one that does not parse.
    // A null path counts as an empty name and ends here too.
    if (!*name || FilePath::GetFileType(name) != FilePath::Type_File) {
        fault = "there is no such file";
        // Read is not reached on this way out, so the refusal is traced here.
        dbTracef("UI -- Flash movie '%s' is refused: %s", name, fault.c_str());
        return nullptr;
    }
    LuaConfig config("movie file");
    const bool parsed = LuaConfigSave::LoadLua(config, name);
    return MovieReader::Read(config, parsed, name, fault);
}

} // namespace Gfx
