#!/usr/bin/env python3
"""Judges one game of the fault bench from its two run folders.

    faultbench/judge.py <host folder> <join folder>

Each folder holds the game's run folder as the bench left it: output.txt
(everything the game wrote to the terminal), exit_code.txt (the shell's
code: 128 + n for signal n) and timed_out (present when the time limit
killed it), and the recordings under playback/.

Prints one line, "<verdict> <reason>", the verdict one of
  finished  both exited 0, both played the mission to "Game over" with no
            sync error, name the same winners, and each kept one recording;
            both recordings hold the same frames with the same checksums
  hung      the time limit was hit (the game was killed)
  crashed   a signal, a sanitizer report, or a non-zero exit code other
            than the game's own endings
  wrong     a game ended otherwise than asked (a sync error, a lost
            connection: its exit code), or both exited 0 but the results
            or the recordings differ, or a mission never started or ended
in that order of precedence (a hang that also crashed the other is "hung").
"""
import os
import re
import struct
import sys

RECORDED_GAME_HEADER_SIZE = 36
SYNC_COMMAND_RECORD = 0
# Exit codes of a scripted game that ended otherwise than asked, as the
# shell sees them (-21 no recording kept, -23 damaged recording, -24 to -29
# sync error, abort, connection or lobby lost, kicked, cut short).
GAME_ENDING_CODES = {256 - c for c in (21, 23, 24, 25, 26, 27, 28, 29)}
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error: |SUMMARY: UndefinedBehaviorSanitizer")


def read_text(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def exit_code(folder):
    text = read_text(os.path.join(folder, "exit_code.txt")).strip()
    try:
        return int(text)
    except ValueError:
        return -1


def lines_starting(output, prefix):
    return [line for line in output.splitlines() if line.startswith(prefix)]


def kept_recordings(folder):
    playback = os.path.join(folder, "playback")
    if not os.path.isdir(playback):
        return []
    return sorted(os.path.join(playback, n) for n in os.listdir(playback) if n.endswith(".rec") and n != "temp.rec")


def recorded_checksums(path):
    """Every frame's (frame, checksum) of a recording in file order: its sync
    command records after the header and the two chunks (frame count, game
    description), skipped by their sizes. A sync command record's body is the
    game message byte 0x50, then i32 frame, i32 command total, i32 checksum."""
    with open(path, "rb") as f:
        data = f.read()
    at = RECORDED_GAME_HEADER_SIZE
    for _ in range(2):
        if at + 20 > len(data):
            return []
        data_size, name_size = struct.unpack_from("<II", data, at + 12)
        at += 20 + name_size + data_size
    frames = []
    while at + 8 <= len(data):
        kind, length = struct.unpack_from("<ii", data, at)
        at += 8
        if length < 0 or at + length > len(data):
            break
        if kind == SYNC_COMMAND_RECORD:
            if length < 13 or data[at] != 0x50:
                break
            frame, _, checksum = struct.unpack_from("<iii", data, at + 1)
            frames.append((frame, checksum))
        at += length
    return frames


def judge(host, join):
    games = [("host", host), ("join", join)]
    timed_out = [name for name, folder in games if os.path.exists(os.path.join(folder, "timed_out"))]
    if timed_out:
        return "hung", "time limit hit (" + ", ".join(timed_out) + " killed)"
    outputs = {name: read_text(os.path.join(folder, "output.txt")) for name, folder in games}
    codes = {name: exit_code(folder) for name, folder in games}
    for name, _ in games:
        if SANITIZER.search(outputs[name]):
            return "crashed", name + " sanitizer report"
    for name, _ in games:
        code = codes[name]
        if 128 < code <= 128 + 64:
            return "crashed", "%s signal %d" % (name, code - 128)
        if code != 0:
            last = [line for line in outputs[name].splitlines() if line.startswith("SFE -- ")][-1:]
            reason = "%s exit %d%s" % (name, code, (" after '" + last[0] + "'") if last else "")
            # The game's own endings (a sync error, a lost connection, a
            # recording not kept...) ran to an orderly exit: a wrong game,
            # not a crash.
            return ("wrong" if code in GAME_ENDING_CODES else "crashed"), reason
    for name, _ in games:
        output = outputs[name]
        for line in ("GAME -- Starting mission...", "GAME -- Ending mission (Game over)"):
            if line not in output.splitlines():
                return "wrong", "%s never logged '%s'" % (name, line)
        if lines_starting(output, "GAME -- Sync error") or lines_starting(output, "GAME -- Data sync error"):
            return "wrong", name + " logged a sync error"
    winners = {name: lines_starting(outputs[name], "GAME -- Game over: player ") for name, _ in games}
    if not winners["host"]:
        return "wrong", "host named no winner"
    if winners["host"] != winners["join"]:
        return "wrong", "the winners differ"
    kept = {name: kept_recordings(folder) for name, folder in games}
    for name, _ in games:
        if len(kept[name]) != 1:
            return "wrong", "%s kept %d recordings" % (name, len(kept[name]))
    frames = {name: recorded_checksums(kept[name][0]) for name, _ in games}
    if not frames["host"]:
        return "wrong", "the host's recording holds no frame"
    for i, (a, b) in enumerate(zip(frames["host"], frames["join"])):
        if a != b:
            return "wrong", "recordings differ at record %d of %d and %d: host frame %d checksum %d, join frame %d checksum %d" % (
                i, len(frames["host"]), len(frames["join"]), a[0], a[1], b[0], b[1])
    if len(frames["host"]) != len(frames["join"]):
        return "wrong", "recordings hold %d and %d frames" % (len(frames["host"]), len(frames["join"]))
    return "finished", "%d frames" % len(frames["host"])


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    verdict, reason = judge(sys.argv[1], sys.argv[2])
    print(verdict, reason)
    return 0


if __name__ == "__main__":
    sys.exit(main())
