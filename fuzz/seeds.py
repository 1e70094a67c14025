#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora in fuzz/corpus/<target>/: real frames of the tool's
requests and of a module's replies, in each target's input layout. Run it again
after changing a layout; libFuzzer adds its own finds to a copy, not here."""

import os
import shutil
import struct


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(hex_text):
    data = bytes.fromhex(hex_text)
    crc = crc16(data)
    return data + bytes([crc & 0xFF, crc >> 8])


# Requests as the buttons send them (command texts, no CRC).
REQUESTS = [
    "01 03 00 28 00 01",
    "01 03 02 a8 00 02",
    "00 03 02 58 00 02",
    "00 03 01 F4 00 02",
    "01 06 00 1F 00 05",
    "01 06 02 F8 FF F6",
    "01 10 01 F4 00 02 04 FF F6 00 0A",
    "01 06 00 25 55 AA",
    "01 06 01 09 12 34",
]

# Replies of a module, by the code of the request awaiting them, with the model
# index (-1 none, 0 N ... 4 K) and whether 0.01 °C resolution is checked.
REPLIES = [
    (2, 0, False, "01 03 02 00 FD"),
    (2, 0, True, "01 03 02 F8 00"),
    (3, 3, False, "01 03 02 FF F6"),
    (6, 0, True, "01 03 04 09 C4 09 CA"),
    (6, 4, False, "01 03 04 00 FD F8 00"),
    (4, 0, False, "01 06 01 09 12 34"),
    (7, 0, False, "01 03 02 A5 5A"),
    (8, 0, False, "01 03 02 01 05"),
    (9, 0, False, "01 03 02 00 01"),
    (10, 0, False, "01 03 02 00 05"),
    (11, 4, False, "01 03 02 00 13"),
    (11, 3, False, "01 03 02 00 01"),
    (12, 1, False, "01 03 02 00 0A"),
    (20, 0, False, "01 03 02 0F 8C"),
    (28, 0, False, "00 03 04 0F 8C 0F A0"),
    (31, 0, False, "01 03 02 FF F6"),
    (39, 4, False, "00 03 04 FF F6 00 0A"),
    (40, 0, False, "01 03 02 00 01"),
    (41, 0, False, "01 03 02 00 02"),
    (58, 0, False, "01 03 04 27 10 27 10"),
    (2, 0, False, "01 83 02"),
    (0, 0, False, "01 06 00 1F 00 05"),
]

# Typed fields per button of the command table, in its order: station address,
# first field, second field.
COMPOSE = (
    [(i, "1", "", "") for i in range(18)]
    + [(18, "1", "", ""), (19, "1", "", "")]
    + [(i, "1", "", "") for i in range(20, 24)]
    + [
        (24, "1", "2", ""),
        (25, "1", "10", ""),
        (26, "1", "-0.1", ""),
        (27, "1", "0.5", ""),
        (28, "1", "3950", ""),
        (29, "1", "-32768", ""),
        (30, "1", "-0.1", "0.1"),
        (31, "1", "3950", "3435"),
        (32, "1", "", ""),
        (33, "255", "", ""),
        (24, "1", "1,5", ""),
        (26, " 1 ", "1e9", ""),
        (28, "0x10", "65536", ""),
    ]
)


# Replies judged against the requests of fuzz_replycheck.cpp: the request's
# index (15: its length and bytes follow), flags (1: a second station follows,
# 2: append the CRC), then the bytes received.
REPLY_CHECKS = [
    ("read", "00 00", frame("01 03 02 AB CD")),
    ("read_stray", "00 00", frame("01 03 02 AB CD") + bytes.fromhex("00 FF")),
    ("other_station", "00 00", frame("07 03 02 AB CD")),
    ("write_echo_to_read", "00 00", frame("01 06 00 1F 00 05")),
    ("exception", "00 00", frame("01 83 02")),
    ("exception_inside", "00 00", frame("01 83 02 12 34")),
    ("short_count", "01 00", frame("01 03 02 00 FD")),
    ("read_all_typed", "02 01 05", frame("05 03 04 0F 6E 0D 6B")),
    ("echo_06", "03 02", bytes.fromhex("01 06 00 1F 00 05")),
    ("reset_exception", "04 00", frame("05 86 04")),
    ("echo_10", "05 00", frame("01 10 01 F4 00 02")),
    ("incomplete", "06 00", bytes.fromhex("01 03 FA 00")),
    ("raw_request", "0F 08 " + frame("01 03 00 21 00 01").hex(" ") + " 00", frame("01 03 02 00 01")),
]


def burst_scripts():
    reply = frame("01 03 02 00 FD")
    def chunk(data):
        assert 1 <= len(data) <= 64
        return bytes([0x80 + len(data) - 1]) + data
    poll = b"\xD4"  # 50 ms
    one = struct.pack("<I", 1000) + chunk(reply) + poll * 4 + b"\xD0"
    split_short = (struct.pack("<I", 0xFFFFFF00) + chunk(reply[:3]) + poll
                   + chunk(reply[3:]) + poll * 4 + b"\xD0")
    split_long = (struct.pack("<I", 5) + chunk(reply[:3]) + poll * 3
                  + chunk(reply[3:]) + poll * 4 + b"\xD0")
    chatter = struct.pack("<I", 0) + b"\xCF\xD4" * 30 + poll * 3 + chunk(reply) + b"\xD0" + poll * 3 + b"\xD0"
    reopen = struct.pack("<I", 77) + chunk(reply) + poll + b"\xD1" + poll * 3 + b"\xD2" + chunk(reply) + b"\xD3\x10\x27\xD0"
    return {"one_reply": one, "split_under_gap": split_short, "split_over_gap": split_long,
            "chattering": chatter, "close_reopen": reopen}

# Profiles as the window saves them and as a technician edits them, by the
# model given besides the text (0-4: N, D, H, P, K; 5: none).
PROFILES = [
    ("saved_n", 5, "# QTM830 module profile\n[module]\nmodel = QTM830N\noffset1 = 0.25\n"
                   "b1 = 3900\nstation = 5\nspeed = 19200\nstop = 2.0\n"),
    ("saved_k", 4, "# QTM830 module profile\n[module]\nmodel = QTM830K\noffset1 = -1.5\n"
                   "sensor = J\nparity = EVEN\n"),
    ("edited_crlf", 0, "\ufeff[Module]\r\n; line 7\r\nOFFSET2 = -0.1  # checked\r\n"
                       "speed=9600\r\nparity = o\r\n"),
    ("line_only", 5, "[module]\nspeed = 115200\nstop = 1\nparity = n\n"),
    ("problems", 3, "station = 2\n[module]\nmodel = N\nb1 = 3950.5\nfoo\n[serial]\n"),
    ("update_speed", 1, "[module]\nupdate-speed = 3\nstation = 247\n"),
]


def main():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    shutil.rmtree(top, ignore_errors=True)

    def write(target, name, data):
        os.makedirs(os.path.join(top, target), exist_ok=True)
        with open(os.path.join(top, target, name), "wb") as f:
            f.write(data)

    for i, text in enumerate(REQUESTS):
        write("fuzz_hexstring", f"request_{i}", b" " + text.encode())
    write("fuzz_hexstring", "leading_space", b"  03 00 dc 00 01")
    write("fuzz_hexstring", "comma", b",01,03,00,28,00,01")

    for i, text in enumerate(REQUESTS):
        write("fuzz_framecheck", f"request_{i}", frame(text))
    for i, (_, _, _, text) in enumerate(REPLIES):
        write("fuzz_framecheck", f"reply_{i}", frame(text))

    for i, (code, model, high, text) in enumerate(REPLIES):
        write("fuzz_reply", f"code_{code}_{i}", bytes([code, model + 1, int(high)]) + frame(text))

    for i, (button, station, first, second) in enumerate(COMPOSE):
        for model, high in ((0, False), (4, True)):
            header = bytes([button, (model + 1) | (0x80 if high else 0), 3])
            text = "\n".join([station, first, second]).encode()
            write("fuzz_compose", f"button_{button}_{i}_m{model}", header + text)

    for name, script in burst_scripts().items():
        write("fuzz_burst", name, script)

    for name, head, received in REPLY_CHECKS:
        write("fuzz_replycheck", name, bytes.fromhex(head) + received)

    for name, model, text in PROFILES:
        write("fuzz_profile", name, bytes([model]) + text.encode())


if __name__ == "__main__":
    main()
