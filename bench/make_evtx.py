#!/usr/bin/env python3
"""Writes a large .evtx from a small real one by repeating its chunks: every
copy of a chunk gets its records renumbered (record ids and the chunk's first
and last record numbers continue from the copy before), its checksums
computed afresh, and the file header counts the chunks and the next record
id. The records' contents (times included) are the sample's own.
usage: make_evtx.py SAMPLE.evtx OUT.evtx EVENTS"""
import struct
import sys
import zlib

CHUNK = 65536
HEADER = 4096


def records_of(chunk):
    free = struct.unpack_from("<I", chunk, 48)[0]
    out = []
    off = 512
    while off + 24 <= free and chunk[off:off + 4] == b"\x2a\x2a\x00\x00":
        size = struct.unpack_from("<I", chunk, off + 4)[0]
        out.append(off)
        off += size
    return out, free


def main():
    sample, out_path, events = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = open(sample, "rb").read()
    header = bytearray(data[:HEADER])
    chunks = [bytes(data[o:o + CHUNK]) for o in range(HEADER, len(data) - CHUNK + 1, CHUNK)
              if data[o:o + 8] == b"ElfChnk\x00"]
    parsed = [(c, *records_of(c)) for c in chunks]
    parsed = [p for p in parsed if p[1]]
    next_id = 1
    written = 0
    n_chunks = 0
    with open(out_path, "wb") as out:
        out.write(b"\0" * HEADER)
        while written < events:
            for chunk, offsets, free in parsed:
                if written >= events:
                    break
                c = bytearray(chunk)
                first = next_id
                for off in offsets:
                    struct.pack_into("<Q", c, off + 8, next_id)
                    next_id += 1
                last = next_id - 1
                struct.pack_into("<QQQQ", c, 8, first, last, first, last)
                struct.pack_into("<I", c, 44, offsets[-1])
                struct.pack_into("<I", c, 52, zlib.crc32(bytes(c[512:free])) & 0xFFFFFFFF)
                struct.pack_into("<I", c, 124, zlib.crc32(bytes(c[0:120]) + bytes(c[128:512])) & 0xFFFFFFFF)
                out.write(c)
                written += len(offsets)
                n_chunks += 1
        struct.pack_into("<QQQ", header, 8, 0, n_chunks - 1, next_id)
        struct.pack_into("<H", header, 42, n_chunks & 0xFFFF)
        struct.pack_into("<I", header, 120, 0)  # neither dirty nor full
        struct.pack_into("<I", header, 124, zlib.crc32(bytes(header[:120])) & 0xFFFFFFFF)
        out.seek(0)
        out.write(header)
    print(f"{out_path}: {written} events in {n_chunks} chunks", file=sys.stderr)


main()
