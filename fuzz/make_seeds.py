#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed inputs: small valid files of every kind, built byte by byte
here (zstd blocks through libzstd itself), so that they do not come from the library's writer.

    make_seeds.py OUTDIR   ->  OUTDIR/sequence (sequence files, for the sequence and rewrite
                               harnesses), OUTDIR/xml (the two show files, split by a NUL
                               byte), OUTDIR/config (Config.txt)
"""
import ctypes
import ctypes.util
import os
import struct
import sys

_zstd = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
_zstd.ZSTD_compressBound.restype = ctypes.c_size_t
_zstd.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
_zstd.ZSTD_compress.restype = ctypes.c_size_t
_zstd.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                ctypes.c_size_t, ctypes.c_int]
_zstd.ZSTD_isError.argtypes = [ctypes.c_size_t]


def zstd(data, level=3):
    bound = _zstd.ZSTD_compressBound(len(data))
    out = ctypes.create_string_buffer(bound)
    n = _zstd.ZSTD_compress(out, bound, data, len(data), level)
    if _zstd.ZSTD_isError(n):
        raise RuntimeError("zstd failed")
    return out.raw[:n]


def frames(count, channels, seed=1):
    """Frames of lit and unlit channels: zeros, ones, full and middle values."""
    out = []
    for f in range(count):
        frame = bytearray()
        for c in range(channels):
            v = (f * 31 + c * 17 + seed * 7) % 256
            frame.append(0 if (c + f) % 5 == 0 else v)
        out.append(bytes(frame))
    return out


def record(code, data):
    return struct.pack("<H", 4 + len(data)) + code + data


def pad4(header):
    return header + b"\0" * (-len(header) % 4)


def v1(frame_list, channels, step=25, records=(), ident=b"PSEQ"):
    body = b"".join(record(c, d) for c, d in records)
    offset = len(pad4(b"\0" * 28 + body))
    head = ident + struct.pack("<HBBHIIBB", offset, 0, 1, 28, channels, len(frame_list), step, 0)
    head += struct.pack("<HHBBBB", 0, 0, 1, 2, 0, 0)
    return pad4(head + body) + b"".join(frame_list)


def v2(frame_list, channels, step=25, compression=0, blocks=None, slots=None, sparse=(),
       records=(), extended=(), minor=2, ident=b"PSEQ", level=3, per_frame_zstd=False):
    """A version-2 file. blocks: first frames of the compressed blocks; slots: index slots
    (defaults to the blocks, an empty slot where a 0 stands in the list); extended: (code,
    data) records whose data follows the frames."""
    if compression == 0:
        data_blocks = []
        index = []
    else:
        starts = blocks or [0]
        data_blocks = []
        for i, first in enumerate(starts):
            end = starts[i + 1] if i + 1 < len(starts) else len(frame_list)
            raw = frame_list[first:end]
            if per_frame_zstd:
                data_blocks.append(b"".join(zstd(f, level) for f in raw))
            else:
                data_blocks.append(zstd(b"".join(raw), level))
        index = list(zip(starts, [len(b) for b in data_blocks]))
    slot_list = slots if slots is not None else [i for i in range(len(index))]
    index_bytes = b""
    for s in slot_list:
        first, length = (0, 0) if s is None else index[s]
        index_bytes += struct.pack("<II", first, length)
    sparse_bytes = b"".join(struct.pack("<I", a)[:3] + struct.pack("<I", n)[:3] for a, n in sparse)
    vh_start = 32 + len(index_bytes) + len(sparse_bytes)
    plain = b"".join(record(c, d) for c, d in records)
    ext_len = 18 * len(extended)
    offset = len(pad4(b"\0" * vh_start + plain + b"\0" * ext_len))
    frame_area = b"".join(data_blocks) if compression else b"".join(frame_list)
    ext_records = b""
    ext_data = b""
    at = offset + len(frame_area)
    for code, data in extended:
        ext_records += struct.pack("<H", 18) + b"ED" + code + struct.pack("<QI", at, len(data))
        ext_data += data
        at += len(data)
    slots_n = len(slot_list)
    head = ident + struct.pack("<HBBHIIBB", offset, minor, 2, vh_start, channels, len(frame_list),
                               step, 0)
    head += struct.pack("<BBBBQ", compression | ((slots_n >> 8) << 4), slots_n & 0xFF,
                        len(sparse), 0, 0x0123456789ABCDEF)
    header = pad4(head + index_bytes + sparse_bytes + plain + ext_records)
    assert len(header) == offset
    return header + frame_area + ext_data


def eseq(frame_list, channels, first, stored):
    return b"ESEQ" + b"\0" * 4 + struct.pack("<III", channels, first, stored) + b"".join(frame_list)


def sequences():
    mf = (b"mf", b"show.mp3\0")
    sp = (b"sp", b"seed script\0")
    f8 = frames(6, 8)
    f10 = frames(5, 10, 2)
    f33 = frames(24, 33, 3)
    f64 = frames(40, 64, 4)
    sparse_frames = frames(4, 12, 5)  # 5 + 7 channels of two ranges
    return {
        "v1_8ch": v1(f8, 8, records=[mf, sp]),
        "v1_10ch_fseq_id": v1(f10, 10, step=50, ident=b"FSEQ"),
        "v1_no_frames": v1([], 16, records=[sp]),
        "v2_plain": v2(f8, 8, records=[mf, sp]),
        "v2_plain_minor0": v2(f10, 10, minor=0, records=[sp]),
        "v2_plain_no_frames": v2([], 12),
        "v2_zstd_one_block": v2(f33, 33, compression=1, records=[sp]),
        "v2_zstd_blocks": v2(f64, 64, compression=1, blocks=[0, 10, 20, 35], records=[mf, sp]),
        "v2_zstd_empty_slot": v2(f33, 33, compression=1, blocks=[0, 8, 16],
                                 slots=[0, None, 1, 2, None]),
        "v2_zstd_per_frame": v2(f33, 33, compression=1, blocks=[0, 12], per_frame_zstd=True),
        "v2_zstd_level19": v2(f64, 64, compression=1, blocks=[0, 20], level=19),
        "v2_sparse_plain": v2(sparse_frames, 12, sparse=[(3, 5), (20, 7)], records=[sp]),
        "v2_sparse_zstd": v2(sparse_frames, 12, compression=1, sparse=[(3, 5), (20, 7)]),
        "v2_extended_plain": v2(f8, 8, records=[sp], extended=[(b"mf", b"long/media/name.mp3\0")]),
        "v2_extended_zstd": v2(f33, 33, compression=1, blocks=[0, 12], records=[mf],
                               extended=[(b"FE", bytes(range(40))), (b"sp", b"outside\0")]),
        "eseq_10ch": eseq(frames(7, 10, 6), 10, 101, 10),
        "eseq_first0": eseq(frames(3, 6, 7), 6, 0, 6),
    }


NETWORKS = b"""<?xml version="1.0" encoding="UTF-8"?>
<Networks computer="ShowPC">
  <!-- a comment -->
  <Controller Id="1" Name="Yard" Vendor="V" Model="M">
    <network NetworkType="E131" ComPort="10.0.0.1" MaxChannels="24"/>
    <network NetworkType="DMX" ComPort="COM3" MaxChannels="512"/>
    <network NetworkType="E131" ComPort="" MaxChannels="8"/>
  </Controller>
  <Controller Id="2" Name="Roof"><network NetworkType="E131" MaxChannels="-4"/></Controller>
  <Controller Id="x" Name="House"><network NetworkType="E131" MaxChannels="64"/></Controller>
</Networks>
"""

EFFECTS = b"""<?xml version="1.0" encoding="UTF-8"?>
<zorb>
  <models>
    <model name="Arch" DisplayAs="Arches" StringType="RGB Nodes" StartChannel="Yard:1" Controller="Yard"/>
    <model name="Tree" StartChannel="Yard:12" Controller="Yard"/>
    <model name="arch" StartChannel="House:0" Controller="House"/>
    <model name="Star &amp; Moon" StartChannel="House:40" Controller="House"/>
    <model name="Ghost" StartChannel="X:-5" Controller="Missing"/>
    <model name="Off" StartChannel="Yard:3" Controller="No Controller"/>
    <group name="g"><model name="Nested" StartChannel="Yard:2" Controller="Yard"/></group>
    <model name="Same" StartChannel="Yard:12" Controller="Yard"/>
  </models>
</zorb>
"""


def xml():
    return {
        "show": NETWORKS + b"\0" + EFFECTS,
        "no_models": NETWORKS + b"\0" + b"<zorb><colors/></zorb>",
        "no_networks": b"" + b"\0" + EFFECTS,
        "minimal": b'<Networks><Controller Name="A"><network NetworkType="E131" MaxChannels="9"/>'
                   b'</Controller></Networks>\0<zorb><models><model name="m" StartChannel="A:1" '
                   b'Controller="A"/></models></zorb>',
    }


def config():
    every_key = (b"Ambrel Dimming Config\n"
                 b"XPATH:\"show\"\n"
                 b"MODEL:\"Arch\",30\n"
                 b"MODEL:\"Roof, Left\",55\n"
                 b"MODEL:\"Tree\",150\n"
                 b"MODEL:\"arch\",0\n"
                 b"MODEL:\"Star & Moon\",-5\n"
                 b"MODEL:\"\",abc\n"
                 b"SEQ:\"show/norvex_networks.xml\"\n"
                 b"SEQ:\"missing.fseq\"\n"
                 b"SEQ:\"folder with spaces/Show 1.fseq\"\n")
    return {
        "every_key": every_key,
        "crlf_blanks": every_key.replace(b"\n", b"\r\n").replace(b"MODEL", b"   MODEL"),
        "no_xpath": b"MODEL:\"Tree\",40\nSEQ:\"show/norvex_rgbeffects.xml\"\n",
        "missing_folder": b"XPATH:\"nowhere\"\nMODEL:\"Arch\",10\n",
        "odd_lines": b"xpath:\"show\"\n\tXPATH:\"show\"\nXPATH:show\nXPATH:\"show\nMODEL:\"Arch\"\n"
                     b"MODEL:\"Arch\" 20\nSEQ:\"open\nOTHER:\"x\"\nno colon\n",
        "two_xpaths": b"XPATH:\"nowhere\"\nXPATH:\"show\"\nMODEL:\"Tree\",77\n",
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    for kind, files in (("sequence", sequences()), ("xml", xml()), ("config", config())):
        os.makedirs(os.path.join(out, kind), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, kind, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
