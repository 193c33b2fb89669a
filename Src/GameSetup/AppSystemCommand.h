#pragma once
// Starting an outside program for the game: the graphics configuration tool
// when the user settings file is missing, or a downloaded patch.
//
// The program is not started directly: the small helper "dlltie" (beside
// the game) receives the game's process id and the command, waits for the
// game to end and then runs the command. The command is split into words
// and handed over as an argument vector; no shell ever sees it, so its text
// cannot change what runs.
#include <string>
#include <vector>

// Starts the helper for `command`. withholdPid: pass 0 instead of this
// process's id (the helper then runs the command at once). Logs
// "APP -- Executed syscmd %s through dlltie.dll" and returns true when the
// helper started, else logs the error line and returns false.
bool RunSystemCommand(const char* command, bool withholdPid);

// Splits a command into words at blanks; double quotes group a word that
// holds blanks ("a \"b c\"" gives a, b c).
std::vector<std::string> SplitCommandLine(const std::string& command);
