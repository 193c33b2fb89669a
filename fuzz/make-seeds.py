#!/usr/bin/env python3
"""Writes the seed corpus of the engine harnesses (fuzz/corpus/<name>/):
a few small, valid inputs for each reader, so that fuzzing starts from the
formats' real structure. Run it again after changing a format; the files are
kept in the repository so that the replay tests need no generator."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(name, file, data):
    folder = os.path.join(ROOT, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, file), "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def chunk(kind, ident, version, payload, name=b""):
    return struct.pack("<IIIII", kind, int.from_bytes(ident, "big"), version, len(payload), len(name)) + name + payload


def fold(ident, version, children, name=b""):
    return chunk(0x464F4C44, ident, version, b"".join(children), name)


def data(ident, version, payload, name=b""):
    return chunk(0x44415441, ident, version, payload, name)


def archive(files):
    table = b""
    offset = 8 + sum(2 + len(p) + 16 for p, _ in files)
    for path, content in files:
        table += struct.pack("<H", len(path)) + path + struct.pack("<QQ", offset, len(content))
        offset += len(content)
    return b"SGA0" + struct.pack("<I", len(files)) + table + b"".join(c for _, c in files)


def tga(width, height, bits, rle):
    descriptor = 8 if bits == 32 else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, width, height, bits, descriptor)
    pixel = bytes(range(bits // 8))
    if rle:  # one run packet per row
        body = b"".join(bytes([0x80 | (width - 1)]) + pixel for _ in range(height))
    else:
        body = pixel * (width * height)
    return header + body


def image_chunk(width, height, levels):
    pixels = b"".join(bytes([10, 20, 30, 255]) * max(1, (width >> i) * (height >> i)) for i in range(levels))
    attr = struct.pack("<iIII", 0, width, height, levels)
    return fold(b"IMAG", 1, [data(b"ATTR", 2, attr), data(b"DATA", 2, pixels)], b"seed")


def block_image_chunk(image_type, width, height, levels, block_bytes):
    sizes = [max(1, (width >> i) // 4) * max(1, (height >> i) // 4) * block_bytes for i in range(levels)]
    attr = struct.pack("<iIII", image_type, width, height, levels)
    return fold(b"IMAG", 1, [data(b"ATTR", 2, attr), data(b"DATA", 2, bytes(i % 251 for i in range(sum(sizes))))],
                b"blocks")


def palette_image_chunk(width, height):
    attr = struct.pack("<iII", 2, width, height)  # version 1: no level count
    palette = b"".join(struct.pack("<I", 0xFF000000 | i * 0x010101) for i in range(256))
    return fold(b"IMAG", 1, [data(b"ATTR", 1, attr), data(b"DATA", 2, bytes(range(width * height))),
                             data(b"PAL8", 1, palette)], b"palette")


def ipal(width, height):
    palette = b"".join(struct.pack("<I", 0x80000000 | i) for i in range(256))
    return data(b"IPAL", 1, struct.pack("<II", width, height) + bytes(range(width * height)) + palette)


def movie(width, height, fps, frames, payload):
    header = b"MOV0" + struct.pack("<IIdI", width, height, fps, frames)
    if payload:
        header += b"".join(struct.pack("<I", 0xFF000000 | (f << 8) | p) for f in range(frames)
                           for p in range(width * height))
    return header


write("chunky", "tree.bin", fold(b"GAME", 2, [data(b"INFO", 1, struct.pack("<II", 7, 9), b"info"),
                                             fold(b"LIST", 1, [data(b"ITEM", 3, b"abc"), data(b"ITEM", 3, b"")])]))
write("chunky", "signed.bin", b"GTCHUNKY" + struct.pack("<I", 1) + data(b"MARK", 1, b"\x01\x02\x03\x04"))
write("chunky", "empty-folder.bin", fold(b"ROOT", 0, []))

write("archive", "two-files.sga", archive([(b"art/unit.txt", b"grave"), (b"sound/a.wav", b"RIFF")]))
write("archive", "empty.sga", archive([]))
write("archive", "nested.sga", archive([(b"a/b/c/d.lua", b"x = 1\n")]))

write("ini", "settings.ini", "; the game's settings\n[Settings]\nName = Player One\nWidth=1024\n\n[Sound]\nVolume=80\n")
write("ini", "module.ini", "Name=Core\r\nDescription=\"quoted; text\"\r\n# comment\r\n")
write("ini", "repeated.ini", "[a]\nk=1\nk=2\n[A]\nj=3\n[lang:en]\nbroken line\n")

write("luadata", "profile.lua", "Profile = {\n  name = \"Player\",\n  volume = 0.8,\n  keys = { 1, 2, 3 },\n}\n")
write("luadata", "nested.lua", "Units = { grunt = { hp = 100, [\"armour type\"] = \"light\", flags = { true, false } } }\n")
write("luadata", "broken.lua", "Value = { 1, 2,\n")

write("loctable", "game.loc", "# the game's strings\n1500\tComputer %1%\n1706\tLine one\\nline two\n")
write("loctable", "bom-crlf.loc", "\ufeff1\tOne\r\n2\tTab\\there\\\\ %2% %1%\r\n")
write("loctable", "malformed.loc", "no tab here\nabc\tnot a number\n4294967295\tlast id\n")

write("tga", "rgb24.tga", tga(2, 2, 24, False))
write("tga", "rgba32-rle.tga", tga(3, 2, 32, True))
write("tga", "image-chunk.bin", image_chunk(4, 4, 2))

write("imagechunk", "dxt1-levels.bin", block_image_chunk(8, 16, 16, 5, 8))
write("imagechunk", "dxt5-levels.bin", block_image_chunk(11, 32, 8, 3, 16))
write("imagechunk", "pal8.bin", palette_image_chunk(3, 2))
write("imagechunk", "ipal.bin", ipal(2, 3))

write("movie", "generated.mov", movie(8, 4, 25.0, 3, False))
write("movie", "payload.mov", movie(2, 2, 10.0, 2, True))
write("movie", "header-only.mov", b"MOV0" + struct.pack("<II", 1, 1))

for name in ("chunky", "archive", "ini", "luadata", "loctable", "tga", "imagechunk", "movie"):
    crashes = os.path.join(os.path.dirname(ROOT), "crashes", name)
    os.makedirs(crashes, exist_ok=True)
    open(os.path.join(crashes, ".gitkeep"), "a").close()


# --- Texture chunks: TXTR with HEAD (older) or INFO (newer) and its images ---
def txtr(children):
    return fold(b"TXTR", 1, children, b"seed")


write("texturechunk", "head-two-levels.bin",
      txtr([data(b"HEAD", 1, struct.pack("<ii", 0, 2)), image_chunk(4, 4, 1), image_chunk(2, 2, 1)]))
write("texturechunk", "head-dxt1.bin",
      txtr([data(b"HEAD", 1, struct.pack("<ii", 5, 1)), block_image_chunk(8, 16, 16, 5, 8)]))
write("texturechunk", "info-v3.bin", txtr([data(b"INFO", 3, struct.pack("<i", 1)), image_chunk(4, 4, 1)]))
write("texturechunk", "info-v2.bin",
      txtr([data(b"INFO", 2, struct.pack("<IIIi", 5, 6, 7, 2)), image_chunk(4, 2, 1), image_chunk(2, 1, 1)]))
crashes = os.path.join(os.path.dirname(ROOT), "crashes", "texturechunk")
os.makedirs(crashes, exist_ok=True)
open(os.path.join(crashes, ".gitkeep"), "a").close()
