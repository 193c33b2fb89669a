/*
 * Turns the command line into name and value pairs and looks them up by name. SetCommandLine
 * stores the arguments, Setup parses them, and Exist and Get search the result through Find, which
 * also marks the name as known. GetUnknown compares the parsed options with those marks, so its
 * answer shrinks as more names are read or declared.
 */
#include "Engine/Plat/Options.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/AsciiText.h"

#include <string>
#include <utility>
#include <vector>

namespace Plat::Options {
namespace {

struct Option {
    std::string name;
    std::string value;
};

struct OptionState {
    std::vector<std::string> arguments; // without argv[0]
    std::vector<Option> options;        // in command-line order
    std::vector<std::string> known;     // declared or read names, as given
};

bool IsKnown(const OptionState& state, const std::string& name)
{
    for (const std::string& known : state.known) {
        if (Win::EqualsNoCase(known, name)) return true;
    }
    return false;
}

void MarkKnown(OptionState& state, const char* name)
{
    // The list is searched first, so repeated lookups of one name, in any case, do not make it
    // grow.
    if (name != nullptr && name[0] != '\0' && !IsKnown(state, name)) state.known.emplace_back(name);
}

OptionState& State()
{
    static OptionState state;
    return state;
}

bool IsOptionStart(const std::string& argument)
{
    // A lone "-" or "/" has no name and is not an option.
    return argument.size() > 1 && (argument[0] == '-' || argument[0] == '/');
}

// What may follow an option as its value: anything but another "-option";
// a negative number counts as a value.
bool IsValue(const std::string& argument)
{
    if (argument.empty() || argument[0] != '-') return true;
    // Only the character after the '-' is tested, so "-5abc" counts as a value too.
    return argument.size() > 1 && ((argument[1] >= '0' && argument[1] <= '9') || argument[1] == '.');
}

const Option* Find(const char* name)
{
    if (!name) return nullptr;
    // Marked even when the option was not given.
    MarkKnown(State(), name); // asked for: some part of the program reads it
    const std::vector<Option>& options = State().options;
    // Backwards: the later of two equal names holds.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (Win::EqualsNoCase(it->name, name)) return &*it;
    }
    return nullptr;
}

} // namespace

void SetCommandLine(int argc, const char* const* argv)
{
    OptionState& state = State();
    state.arguments.clear();
    for (int i = 1; i < argc && argv; ++i) {
        if (argv[i]) state.arguments.emplace_back(argv[i]);
    }
}

bool Setup()
{
    OptionState& state = State();
    // Emptied so that a repeated Setup does not add the same options twice; the known names stay.
    state.options.clear();
    const std::vector<std::string>& args = state.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!IsOptionStart(args[i])) {
            dbTracef("PLAT -- Ignoring command-line argument '%s'", args[i].c_str());
            continue;
        }
        Option option{args[i].substr(1), {}};
        // Advancing i consumes the value: "-size -5 extra" gives size the value "-5", and "extra"
        // is then ignored with a trace line.
        if (i + 1 < args.size() && IsValue(args[i + 1])) option.value = args[++i];
        state.options.push_back(std::move(option));
    }
    return true;
}

void Shutdown()
{
    State().options.clear();
    State().known.clear();
}

void Declare(const char* name)
{
    MarkKnown(State(), name);
}

std::vector<std::string> GetUnknown()
{
    const OptionState& state = State();
    std::vector<std::string> unknown;
    for (const Option& option : state.options) {
        if (IsKnown(state, option.name)) continue;
        bool listed = false;
        // Compared without case, so "-Foo -foo" is listed once, as "Foo".
        for (const std::string& name : unknown) listed = listed || Win::EqualsNoCase(name, option.name);
        if (!listed) unknown.push_back(option.name);
    }
    return unknown;
}

bool Exist(const char* name)
{
    return Find(name) != nullptr;
}

const char* Get(const char* name)
{
    const Option* option = Find(name);
    return option ? option->value.c_str() : nullptr;
}

} // namespace Plat::Options
