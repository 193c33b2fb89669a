/*
 * Builds the argument list for the helper program and starts it. RunSystemCommand puts the process
 * id first, appends the words that SplitCommandLine cuts from the command, looks up the helper's
 * path and spawns it. The spawn's error number decides both the log line and the result.
 */
#include "Src/GameSetup/AppSystemCommand.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/File.h"
#include "Engine/Win/Process.h"

#include <cerrno>
#include <filesystem>

namespace {

// The helper lives in the game folder: the working folder first, as the
// game is started from there, then the executable's folder.
std::string FindHelper()
{
    for (const char* folder : {Plat::File::GetPathWorking(), Plat::File::GetPathExe()}) {
        if (!folder || !*folder) continue;
        const std::string path = std::string(folder) + "dlltie";
        std::error_code ec;
        // The error_code overload returns false for a missing or unreadable path instead of
        // throwing, so the next folder gets its turn.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::string(Plat::File::GetPathWorking()) + "dlltie";
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A quote already starts a word, so a pair of quotes with nothing between them yields
            // an empty word instead of vanishing.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool RunSystemCommand(const char* command, bool withholdPid)
{
    const std::string text = command ? command : "";
    const uint32_t pid = withholdPid ? 0 : Win::GetCurrentProcessId();
    std::vector<std::string> arguments{std::to_string(pid)};
    for (std::string& word : SplitCommandLine(text)) arguments.push_back(std::move(word));

    int error = 0;
    // Slot 0 holds the process id, so fewer than two entries means the command was null, empty or
    // blank; nothing is started then.
    if (arguments.size() < 2) {
        error = EINVAL;
    } else {
        error = Win::SpawnProcess(FindHelper(), arguments, Plat::File::GetPathWorking());
    }
    if (error == 0) {
        dbTracef("APP -- Executed syscmd %s through dlltie.dll", text.c_str());
        return true;
    }
    dbTracef("APP -- Error executing syscmd %s through dlltie.dll (errcode:%d)", text.c_str(), error);
    return false;
}
