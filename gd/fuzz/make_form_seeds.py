#!/usr/bin/env python3
"""Writes the form fuzzer's seeds: a one-page recorded form in the layout the
command library records (header, job header, page set-up, block size, a packed
raster block with its dot-count record, feed, peak dots, page and job end) and
a few cut or damaged copies."""
import os
import struct
import sys

def cmd(letter, payload):
    return b"\x1b" + letter + struct.pack("<H", len(payload)) + payload

def form():
    name = "Seed".encode("utf-16-le").ljust(64, b"\0")
    out = bytes([0x92, 0, 0x8C, 0, 0x99, 0, 0x8C, 0]) + name + struct.pack("<I", 5124)
    out += cmd(b"K", b"\0" * 4) + cmd(b"b", b"\x01\0\0\0")
    setup = bytearray(40)
    setup[0] = 1
    struct.pack_into(">H", setup, 18, 8)       # line bytes
    struct.pack_into(">H", setup, 30, 600)
    struct.pack_into(">H", setup, 32, 600)
    out += cmd(b"p", bytes(setup)) + cmd(b"n", b"\0\x01\0\0")
    out += cmd(b"u", b"K\0\0\0\0\0\0\0" + struct.pack(">I", 16))
    raster = bytes([0xF9, 0xFF, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x80, 0x80, 0x80, 0x80])
    out += b"\x1bf" + struct.pack("<H", len(raster)) + raster
    record = bytearray(10248)
    for i in range(8):
        struct.pack_into("<H", record, 2 * (35 + i), 1)
    out += bytes(record)
    out += cmd(b"e", b"\0\x10\0\0")
    blocks = 2
    item = struct.pack(">HH", 0x4402, 24 * blocks + 4) + struct.pack(">H", blocks) + b"\0\0\0\x01" * (6 * blocks) + b"\0\0"
    out += b"\x1bm" + struct.pack("<H", 1) + item
    out += cmd(b"s", b"\0\0\x01\0") + cmd(b"s", b"\0\0\x02\0")
    return out

def main(folder):
    good = form()
    seeds = {
        "one_page": good,
        "cut_in_raster": good[:good.index(b"\x1bf") + 10],
        "cut_in_record": good[:good.index(b"\x1bf") + 4 + 16 + 100],
        "not_esc": good[:76] + b"\x1c" + good[77:],
        "zero_letter_end": good[:good.index(b"\x1bu")] + b"\x1b\0",
    }
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
