#pragma once
// The real executable run as a process on a temporary copy of the sample
// data (its own run folder per test, its registry file there too): the
// exit code and everything it wrote to the terminal.
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/RecordedGame.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

struct GameRun {
    int exitCode = -1;
    std::string output;

    bool HasLine(const std::string& line) const
    {
        std::istringstream lines(output);
        for (std::string l; std::getline(lines, l);) {
            if (l == line) return true;
        }
        return false;
    }

    // The first of `lines` that the output lacks after the one before it
    // (each searched from where the one before was found, with `ending`
    // after it: "\n" for whole line ends); empty when all are there in
    // that order.
    template <class Lines>
    std::string FirstOutOfOrder(const Lines& lines, const std::string& ending = "") const
    {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = output.find(line + ending, at);
            if (found == std::string::npos) return line;
            at = found;
        }
        return {};
    }
};

// A shell line that runs the game without the sanitizer's leak scan at
// exit: the scan stops every thread through ptrace, and on a loaded
// machine its tracer has crashed beside the game's threads (exit code 1
// for a game that ended cleanly). The games' exit codes and logs are what
// the process tests check; the unit tests keep the scan.
inline constexpr const char* kNoExitLeakScan = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";

// The output lines that start with `prefix`, in order.
inline std::vector<std::string> LinesStartingWith(const GameRun& run, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Whether the run's input file `file` (as given to -input) replayed every
// one of its lines and skipped none, by the run's closing line
// "APP -- Input file '<file>': <n> of <m> lines replayed, <k> skipped".
inline bool ReplayedWholeInputFile(const GameRun& run, const std::string& file)
{
    const std::string prefix = "APP -- Input file '" + file + "': ";
    bool whole = false;
    for (const std::string& line : LinesStartingWith(run, prefix)) {
        int replayed = -1, lines = -2, skipped = -1;
        if (std::sscanf(line.c_str() + prefix.size(), "%d of %d lines replayed, %d skipped", &replayed, &lines,
                        &skipped) == 3)
            whole = replayed == lines && skipped == 0;
    }
    return whole;
}

class GameProcess {
public:
    GameProcess() { std::filesystem::copy(GRAVETIDE_DATA_DIR, m_dir, std::filesystem::copy_options::recursive); }

    const std::filesystem::path& Folder() const { return m_dir; }

    // The signal an interrupting Run sends (a name for kill: "INT", as
    // Ctrl+C; "KILL", a process killed outright).
    void SetInterruptSignal(std::string signal) { m_signal = std::move(signal); }
    // Makes an interrupting Run wait for a shell test (run in the run
    // folder every tenth of a second) instead of its interruptAfter line.
    void InterruptWhen(std::string shellTest) { m_interruptWhen = std::move(shellTest); }
    // Runs the game under a file-size limit of `kilobytes` (ulimit -f): a
    // full disk for every file it writes. What it prints goes through a
    // pipe, outside the limit, so the output is whole.
    void LimitFileSize(int kilobytes) { m_fileSizeLimitKb = kilobytes; }

    // Starts the game in the run folder with `options` (each passed as one
    // argument, quoted). With `interrupt`, waits until it reached its frame
    // loop ("[APP RUN]") and sends SIGINT, as Ctrl+C in a terminal does.
    // Gives up after `seconds`. `interruptAfter` is the line (a fixed text)
    // whose appearance the interruption waits for.
    GameRun Run(const std::vector<std::string>& options, bool interrupt, int seconds = 60,
                const std::string& interruptAfter = "[APP RUN]") const
    {
        namespace stdfs = std::filesystem;
        const stdfs::path out = m_dir / "run_output.txt";
        const stdfs::path rc = m_dir / "run_exit_code.txt";
        const int polls = seconds * 10;
        std::ostringstream script;
        script << "cd '" << m_dir.string() << "' || exit 99\n"
               << "export XDG_CONFIG_HOME='" << (m_dir / "config").string() << "'\n"
               << kNoExitLeakScan << "\n";
        const bool limited = m_fileSizeLimitKb > 0;
        const stdfs::path pipe = m_dir / "run_output.pipe";
        if (limited) {
            script << "rm -f '" << pipe.string() << "'; mkfifo '" << pipe.string() << "' || exit 98\n"
                   << "cat '" << pipe.string() << "' > '" << out.string() << "' &\n"
                   << "copier=$!\n"
                   << "(ulimit -f " << m_fileSizeLimitKb << " && exec ";
        }
        script << "'" << GRAVETIDE_EXE << "'";
        for (const std::string& option : options) script << " '" << option << "'";
        if (limited) {
            script << ") > '" << pipe.string() << "' 2>&1 &\n";
        } else {
            script << " > '" << out.string() << "' 2>&1 &\n";
        }
        script << "pid=$!\n";
        if (interrupt) {
            const std::string due =
                m_interruptWhen.empty() ? "grep -qF '" + interruptAfter + "' '" + out.string() + "'" : m_interruptWhen;
            script << "for i in $(seq " << polls << "); do " << due
                   << " && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                   << "kill -" << m_signal << " $pid 2>/dev/null\n";
        }
        script << "for i in $(seq " << polls << "); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
               << "kill -0 $pid 2>/dev/null && kill -KILL $pid\n"
               << "wait $pid; echo $? > '" << rc.string() << "'\n";
        // The copy of the output ends when the game's end closes the pipe.
        if (limited) script << "wait $copier\n";
        const stdfs::path scriptFile = m_dir / "run.sh";
        std::ofstream(scriptFile) << script.str();
        const std::string command = "bash '" + scriptFile.string() + "'";
        GameRun run;
        if (std::system(command.c_str()) != 0) return run;
        std::ifstream(rc) >> run.exitCode;
        std::ostringstream text;
        text << std::ifstream(out).rdbuf();
        run.output = text.str();
        return run;
    }

private:
    TempFolder m_run{"process"};
    std::filesystem::path m_dir = m_run.Path();
    std::string m_signal = "INT";
    std::string m_interruptWhen; // "": wait for the interruptAfter line
    int m_fileSizeLimitKb = 0;   // 0: no limit
};

// The frame count a recording's head gives (the last field of its POST
// chunk, at offset 36), or -1 when the file is too short for it.
inline int32_t RecordedFrameCount(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32At = [&bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    const size_t at = kRecordedGameHeaderSize;
    if (at + 20 > bytes.size()) return -1;
    const size_t end = at + 20 + static_cast<size_t>(u32At(at + 16)) + u32At(at + 12);
    if (end > bytes.size() || end < at + 24) return -1;
    return static_cast<int32_t>(u32At(end - 4));
}

// Every frame's sync command of a recording, in file order: its records
// after the header and its two chunks (the frame count and the game
// description, skipped by their sizes, so no mod is needed to read it);
// empty when the file is too short for them.
inline std::vector<GameMsgSyncCommand> RecordedFrames(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32At = [&bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    std::vector<GameMsgSyncCommand> frames;
    size_t at = kRecordedGameHeaderSize;
    for (int chunk = 0; chunk < 2; ++chunk) {
        if (at + 20 > bytes.size()) return frames;
        at += 20 + static_cast<size_t>(u32At(at + 16)) + u32At(at + 12);
    }
    if (at > bytes.size()) return frames;
    RamStream stream(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()));
    while (std::unique_ptr<RecordedGameRecord> record = ReadRecord(stream)) {
        if (record->type == RecordType_SyncCommand && record->syncCommand) frames.push_back(*record->syncCommand);
    }
    return frames;
}

#endif
