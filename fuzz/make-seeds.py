#!/usr/bin/env python3
"""Writes the seed corpus of the engine harnesses (fuzz/corpus/<name>/):
a few small, valid inputs for each reader, so that fuzzing starts from the
formats' real structure. Run it again after changing a format; the files are
kept in the repository so that the replay tests need no generator."""
import base64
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


def dds(four_cc, width, height, levels, block_bytes, caps2=0):
    flags = 0x1007 | (0x20000 if levels > 1 else 0)
    caps = 0x1000 | (0x400008 if levels > 1 else 0)
    header = struct.pack("<7I44x", 124, flags, height, width, 0, 0, levels)
    header += struct.pack("<II4s20x", 32, 4, four_cc) + struct.pack("<II12x", caps, caps2)
    sizes = [max(1, (width >> i) // 4) * max(1, (height >> i) // 4) * block_bytes for i in range(levels)]
    return b"DDS " + header + bytes(i % 251 for i in range(sum(sizes)))


def bmp(width, height, bits, colours=0):
    entries = (colours or 256) if bits == 8 else (colours or 16) if bits == 4 else 0
    row = (width + 1) // 2 if bits == 4 else width * bits // 8
    stride = (row + 3) // 4 * 4
    palette = b"".join(struct.pack("<BBBB", i, 2 * i % 256, 3 * i % 256, 0) for i in range(entries))
    pixels = bytes((x * 7 + y) % 256 if x < row else 0 for y in range(height) for x in range(stride))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, colours, 0)
    body = info + palette + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40 + len(palette)) + body


def sgi_bw(width, height):
    header = struct.pack(">HBBHHHH", 474, 0, 1, 2, width, height, 1).ljust(512, b"\0")
    return header + bytes((i * 3) % 256 for i in range(width * height))


# Small JPEG files made with libjpeg-turbo (16x8 at quality 75): colour
# baseline, grey, colour progressive. Kept as text: Python has no encoder.
JPEG_SEEDS = {
    "colour.jpg": (
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp"
        "LDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy"
        "MjIyMjIyMjIyMjIyMjL/wAARCAAIABADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAA"
        "AgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6"
        "Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXG"
        "x8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREA"
        "AgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5"
        "OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPE"
        "xcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwBvhHwF/q/3X6Va1nx3baZjS/B4hvLsgrLq"
        "BXdFCeg8sdHbvnlen3snBRTavoCXuuX9dT//2Q=="
    ),
    "grey.jpg": (
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp"
        "LDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAAIABABAREA/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgED"
        "AwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RF"
        "RkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJ"
        "ytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/9oACAEBAAA/AOWsPAXT91+ldRYeAun7r9K//9k="
    ),
    "progressive.jpg": (
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp"
        "LDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy"
        "MjIyMjIyMjIyMjIyMjL/wgARCAAIABADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAED/8QAFAEBAAAAAAAAAAAA"
        "AAAAAAAAAP/aAAwDAQACEAMQAAABmof/xAAXEAADAQAAAAAAAAAAAAAAAAAAAwQC/9oACAEBAAEFApIB12Vn/8QAFhEAAwAA"
        "AAAAAAAAAAAAAAAAABFB/9oACAEDAQE/AYz/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oACAECAQE/AX//xAAdEAAABQUAAAAA"
        "AAAAAAAAAAAAAQIDQQQREyFx/9oACAEBAAY/Ai0MVHZapcguD//EABoQAAICAwAAAAAAAAAAAAAAAAARAWFxocH/2gAIAQEA"
        "AT8hIpSofVOsn//aAAwDAQACAAMAAAAQC//EABgRAAIDAAAAAAAAAAAAAAAAAAABIUHw/9oACAEDAQE/EEpZZ//EABcRAQAD"
        "AAAAAAAAAAAAAAAAAAEAESH/2gAIAQIBAT8QS8n/xAAaEAACAgMAAAAAAAAAAAAAAAABETFBACHx/9oACAEBAAE/EOLi8BIJ"
        "TKAkXPcLFf/Z"
    ),
}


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

write("screenfile", "quit.lua",
      "screen = {\n  widgets = {\n"
      "    { name = \"grpBox\", kind = \"group\", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xC0101010 },\n"
      "    { name = \"lblTitle\", kind = \"text\", parent = \"grpBox\", rect = { 0.32, 0.68, 0.36, 0.42 },"
      " text = \"Quit\", font = \"\", colour = 0xFFFFFFFF },\n"
      "    { name = \"btnYes\", kind = \"button\", parent = \"grpBox\", rect = { 0.35, 0.48, 0.56, 0.62 },"
      " text = \"Yes\", textures = { normal = \"art/ui/textures/button\", hover = \"art/ui/textures/button_hover\" } },\n"
      "  },\n}\n")
write("screenfile", "lists.lua",
      "screen = { widgets = {\n"
      "  { name = \"comboRace\", kind = \"combo\", rect = { 0.1, 0.3, 0.1, 0.15 }, tooltip = \"race\" },\n"
      "  { name = \"chkSound\", kind = \"check\", visible = false, enabled = true },\n"
      "  { name = \"radLow\", kind = \"radio\", group = \"detail\" },\n"
      "  { name = \"editName\", kind = \"edit\", max = 24 },\n"
      "  { name = \"barLoad\", kind = \"progress\" },\n"
      "  { name = \"lstRows\", kind = \"customlist\", rect = { 0, 1, 0.5, 1 }, row_height = 0.05,\n"
      "    rows = { optionRow = { { name = \"lblName\", kind = \"text\", rect = { 0.0, 0.5, 0.0, 1.0 } },\n"
      "                           { name = \"ctmTrack\", kind = \"custom\", rect = { 0.55, 0.95, 0.2, 0.8 } } } } },\n"
      "} }\n")
write("screenfile", "bad-entries.lua",
      "screen = { widgets = { { kind = \"button\" }, { name = \"a/b\", kind = \"art\" },"
      " { name = \"r\", kind = \"art\", rect = { 1, 0, 0/0 } }, \"text\", { name = \"p\", kind = \"text\", parent = \"x\" } } }\n")

write("fxdefinition", "combo.lua",
      "fxtypes = {\n"
      "\t{ effect = \"root\", fx = { style = \"STYLE_COMBO\", properties = {\n"
      "\t\tproperty_00 = { name = \"Fx1\", type = \"VARTYPE_STRING\", value = \"spark\" },\n"
      "\t\tproperty_01 = { name = \"Detail_To\", type = \"VARTYPE_FLOAT\", value = 0.5 },\n"
      "\t} } },\n"
      "\t{ effect = \"root>spark\", fx = { style = \"STYLE_COMBO\", properties = {\n"
      "\t\t{ name = \"FX3\", type = \"VARTYPE_STRING\", value = \"Missing.LUA\" },\n"
      "\t\t{ name = \"No_Rotate\", type = \"VARTYPE_BOOL\", value = 1 },\n"
      "\t} } },\n"
      "}\n")
write("fxdefinition", "values.lua",
      "fx = { style = \"STYLE_RING\", properties = {\n"
      "\t{ name = \"v\", type = \"VARTYPE_VECTOR3\", value = { 1, 2, 3 } },\n"
      "\t{ name = \"c\", type = \"VARTYPE_COLOUR\", value = { 255, 0, 10, 128 } },\n"
      "\t{ name = \"f\", type = \"VARTYPE_ARRAY_TIMEFLOAT\", value = { 0, 1, 1, 2 } },\n"
      "\t{ name = \"p\", type = \"VARTYPE_ARRAY_TIMEVECTOR3\", value = { entry_00 = { 0, 1, 2, 3 } } },\n"
      "\t{ name = \"k\", type = \"VARTYPE_ARRAY_TIMECOLOUR\", value = { entry_00 = { 1, 4, 5, 6, 7 } } },\n"
      "} }\n")
write("fxdefinition", "self.lua",
      "fx = { style = \"STYLE_COMBO\", properties = { { name = \"Fx1\", type = \"VARTYPE_STRING\", value = \"fuzz\" } } }\n")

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

write("imagedds", "dxt1-levels.dds", dds(b"DXT1", 16, 8, 4, 8))
write("imagedds", "dxt5.dds", dds(b"DXT5", 8, 8, 1, 16))
write("imagedds", "dxt3-cube.dds", dds(b"DXT3", 4, 4, 1, 16, caps2=0x200))

write("imagebmp", "rgb24-w5.bmp", bmp(5, 3, 24))
write("imagebmp", "rgba32.bmp", bmp(2, 2, 32))
write("imagebmp", "pal8-w5.bmp", bmp(5, 2, 8, colours=3))
write("imagebmp", "pal4-w5.bmp", bmp(5, 2, 4))

write("imagebw", "grey-3x2.bw", sgi_bw(3, 2))
write("imagebw", "grey-16x4.bw", sgi_bw(16, 4))

for name, text in JPEG_SEEDS.items():
    write("imagejpg", name, base64.b64decode(text))

write("movie", "generated.mov", movie(8, 4, 25.0, 3, False))
write("movie", "payload.mov", movie(2, 2, 10.0, 2, True))
write("movie", "header-only.mov", b"MOV0" + struct.pack("<II", 1, 1))

for name in ("chunky", "archive", "ini", "luadata", "screenfile", "fxdefinition", "loctable", "tga", "imagechunk", "movie", "imagedds",
             "imagejpg", "imagebmp", "imagebw"):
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


# --- Terrain folder TERR, as the terrain editor writes it (the layout is in
# Simulation/TerrainEditor.h) ---
def byte_grid(width, height, fill):
    return struct.pack("<II", width, height) + bytes((fill + i) % 256 for i in range(width * height))


def text(value):
    return struct.pack("<I", len(value)) + value


def terr(grid_w, grid_h, cell, border, patch, layers):
    array_w = 2 * grid_w - 1 if border else grid_w
    array_h = 2 * grid_h - 1 if border else grid_h
    impass_w, impass_h = int((grid_w - 1) * cell / 2), int((grid_h - 1) * cell / 2)
    settings = struct.pack("<iifi", grid_w, grid_h, cell, 1 if border else 0) + struct.pack("<fiiiiiiif??", 0.25, 30,
                                                                                             128, 128, 8, 2, patch, 4,
                                                                                             1.0, True, True)
    patches = ((grid_w - 1) // patch) * ((grid_h - 1) // patch) * (4 if border else 1)
    detail = struct.pack("<i", patches) + struct.pack("<%di" % patches, *([3] * patches))
    names = struct.pack("<I", 1) + text(b"art/scenarios/textures/detail/grass") + struct.pack("<i", 3)
    types = struct.pack("<I", layers) + b"".join(byte_grid(grid_w, grid_h, 7 * i) for i in range(layers))
    factory = fold(b"TFAC", 2000, [
        data(b"VDAT", 2003, settings),
        fold(b"CHAN", 2001, [data(b"HMAP", 2000, byte_grid(array_w, array_h, 40)), data(b"TTYP", 2002, types),
                             data(b"IMAP", 2001, byte_grid(impass_w, impass_h, 0))]),
        data(b"DETT", 2000, detail),
        data(b"DSHD", 2000, names),
    ])
    environment = struct.pack("<9f", 0.2, 0.3, 0.4, 1.0, 0.75, 0.5, 0.55, -0.83, 0.0) + struct.pack(
        "<ffI", 50.0, 80.0, 0xFFE9BE70) + text(b"GenericWaves") + struct.pack("<fIff?If", 0.1, 0xFF0080C0, 8.0, 32.0,
                                                                               True, 0x80808080, 10.0) + bytes([200])
    sky = text(b"MissingSky") + struct.pack("<f?", 96.0, True)
    decals = fold(b"DECL", 2000, [data(b"SMAP", 2000, struct.pack("<i", 0)), data(b"ENTY", 2001, struct.pack("<i", 0))])
    water = struct.pack("<%dI" % (array_w * array_h), *([0xC00080C0] * (array_w * array_h)))
    return fold(b"TERR", 2000, [factory, data(b"EFFC", 2003, environment), data(b"HRZN", 2004, sky), decals,
                                data(b"WCLR", 2000, water), data(b"OCLR", 2000, struct.pack("<I", 0xC00080C0))])


write("terrainchunks", "small-9x5.bin", terr(9, 5, 2.0, False, 4, 1))
write("terrainchunks", "bordered-cell4.bin", terr(5, 5, 4.0, True, 2, 2))
write("terrainchunks", "one-patch-no-types.bin", terr(3, 3, 1.0, False, 2, 0))
write("terrainchunks", "wstc-small-9x5.bin", fold(b"WSTC", 2001, [terr(9, 5, 2.0, False, 4, 1)]))
crashes = os.path.join(os.path.dirname(ROOT), "crashes", "terrainchunks")
os.makedirs(crashes, exist_ok=True)
open(os.path.join(crashes, ".gitkeep"), "a").close()


# Legacy model chunks: a skeleton folder, then anim folders, as the legacy
# writers lay them out (BONE v5, ANIM v2, DATA v3, INFO v5, BANM v2, CANM v2,
# CMRA v1), plus the older bone and timing versions the readers still take.
def legacy_string(value):
    return struct.pack("<I", len(value)) + value


def legacy_skel(bones, bone_version=5):
    children = [data(b"INFO", 1, struct.pack("<i", len(bones)))]
    for name, parent, position in bones:
        if bone_version == 5:
            payload = struct.pack("<i3f4f", parent, *position, 0.0, 0.0, 0.0, 1.0)
        else:
            skipped = 4 if bone_version == 1 else 1
            payload = struct.pack("<i", parent) + struct.pack("<I", 0) * skipped
            payload += struct.pack("<12f", 1, 0, 0, 0, 0, 1, 0, -1, 0, *position)
            if bone_version <= 3:
                payload += struct.pack("<6f", 0, 0, 0, 0, 0, 0)
            if bone_version <= 2:
                payload += struct.pack("<I", 0)
        children.append(data(b"BONE", bone_version, payload, name))
    return fold(b"SKEL", 3, children)


def legacy_anim(name, bones):
    channels = [data(b"INFO", 5, struct.pack("<if", 30, 1.0))]
    for bone in bones:
        keys = struct.pack("<i", 2) + struct.pack("<4f", 0, 0, 0, 0) + struct.pack("<4f", 1, 0, 1, 0)
        rotations = struct.pack("<i", 1) + struct.pack("<5f", 0, 0, 0, 0, 1)
        channels.append(data(b"BANM", 2, keys + rotations + b"\x01", bone))
    channels.append(data(b"CANM", 2, struct.pack("<3i", 1, 0, 0) + struct.pack("<i2f", 1, 0.5, 0.25), b"glow"))
    channels.append(data(b"CMRA", 1, struct.pack("<i4f", 1, 0, 1, 2, 3) + struct.pack("<i", 0), b"eyes"))
    bounds = data(b"ANBV", 1, struct.pack("<6f", -1, 0, -1, 1, 2, 1), name)
    return fold(b"ANIM", 2, [fold(b"DATA", 3, channels, name), bounds], name)


def legacy_xref(source, name):
    return fold(b"ANIM", 2, [data(b"XREF", 3, legacy_string(source) + legacy_string(name))], name)


SOLDIER = [(b"hip", -1, (0.0, 1.0, 0.0)), (b"head", 0, (0.0, 0.5, 0.0))]
# The whole-file seeds of this harness (unit-with-blueprint.sgm: a legacy
# model and its blueprint as the writers give them; older-mesh.sgm: the
# older "MESH" folder before the skeleton) were written by the model
# writers and are kept as they are; this script leaves them alone.
write("legacymodel", "skeleton-anim.bin",
      legacy_skel(SOLDIER) + legacy_anim(b"walk", [b"hip", b"head"]) + legacy_xref(b"art/other", b"wave"))
write("legacymodel", "old-bones.bin", legacy_skel(SOLDIER, 1) + legacy_anim(b"idle", [b"head"]))
write("legacymodel", "v4-bones.bin", legacy_skel(SOLDIER, 4))
write("legacymodel", "no-skeleton.bin", legacy_anim(b"spin", []))
crashes = os.path.join(os.path.dirname(ROOT), "crashes", "legacymodel")
os.makedirs(crashes, exist_ok=True)
open(os.path.join(crashes, ".gitkeep"), "a").close()

# Text capture: the line's limit, the read buffer's size, then pieces split
# at 0 bytes, "\1 k" a key event (k: the key and its kind), others typed
# text (broken UTF-8 too).
write("textcapture", "edit-and-accept", b"\xff\x10say hello\0\x01\x02\0\x01\x00\0world\0\x01\x06")
write("textcapture", "limit-and-pairs", b"\x04\x03a\xf0\x9f\x98\x80b\0\x01\x02\0\x01\x01\0\x01\x00\0\xc3\xa9\xe2\x82\xac")
write("textcapture", "broken-utf8", b"\x20\x08\xf0\x9f\x98\0\xed\xa0\x80\xed\xb0\x80\0\x01\x14\0\x01\x25\0\x80\xbf\xfe")

# The running mission script's state of a saved game: ZVAR (the script
# variables), then ZSCR (rules by global name with interval and countdown,
# then the saved variables as one tagged value: 1 false, 2 true, 3 number,
# 4 string, 5 table).
def zarv_value(v):
    if v is False:
        return b"\x01"
    if v is True:
        return b"\x02"
    if isinstance(v, (int, float)):
        return b"\x03" + struct.pack("<d", float(v))
    if isinstance(v, bytes):
        return b"\x04" + struct.pack("<I", len(v)) + v
    return b"\x05" + struct.pack("<I", len(v)) + b"".join(zarv_value(k) + zarv_value(x) for k, x in v)


def zarv_state(variables, rules, value):
    zvar = struct.pack("<I", len(variables)) + b"".join(
        struct.pack("<I", len(n)) + n + struct.pack("<i", x) for n, x in variables)
    zscr = struct.pack("<I", len(rules)) + b"".join(
        struct.pack("<I", len(n)) + n + struct.pack("<II", i, c) for n, i, c in rules)
    encoded = zarv_value(value) if value is not None else b""
    zscr += struct.pack("<I", len(encoded)) + encoded
    return data(b"ZVAR", 1, zvar) + data(b"ZSCR", 1, zscr)


write("missionsave", "rules-and-table.bin",
      zarv_state([(b"wave", 4)], [(b"Count", 1, 1), (b"B", 8, 3)],
                 [(b"wave", 2), (b"name", b"ford\0east"), (b"flags", [(1, True), (2, False)])]))
write("missionsave", "older-without-script.bin", data(b"ZVAR", 1, struct.pack("<I", 0)))
write("missionsave", "missing-rule-and-number.bin", zarv_state([], [(b"Gone", 2, 2), (b"A", 1, 1)], 42.5))
nested = b"leaf"
for depth in range(30):
    nested = [(depth, nested), (b"k", True)]
write("missionsave", "nested.bin", zarv_state([], [], nested))

