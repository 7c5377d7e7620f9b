#!/usr/bin/env python3
"""A BEA LZR-VISIOSCAN RD for the tests, with an independent CRC (crcmod).

frames: reads a JSON list of frame descriptions on stdin, prints one hex line per frame.
serve:  listens on 127.0.0.2 (TCP), prints its port, answers the ASCII commands and streams
        MDI scans over TCP or as UDP datagrams from 127.0.0.2, optionally with a stray
        sender on 127.0.0.3. Prints "CMD <text>" for every command it receives.
"""
import argparse
import json
import select
import socket
import struct
import sys
import time

import crcmod

crc16 = crcmod.mkCrcFun(0x190D9, initCrc=0, rev=False, xorOut=0)


def frame(kind=0, counter=1, parts=1, index=1, scan=1, first=0, step=1000, distances=(), intensities=(),
          bad_crc=False, length_delta=0):
    n = len(distances)
    length = 33 + (2 if kind == 0 else 4) * n + length_delta
    body = bytearray(b"\xBE\xA0\x12\x34")
    body += struct.pack(">BH", kind, length)
    body += bytes(6)
    body += struct.pack(">HBBHH", counter & 0xFFFF, parts, index, scan, n)
    body += struct.pack(">ii", first, step)
    body += bytes(2)
    body += b"".join(struct.pack(">H", d) for d in distances)
    if kind == 1:
        body += b"".join(struct.pack(">H", i) for i in intensities)
    crc = crc16(bytes(body))
    if bad_crc:
        crc ^= 0x0101
    body += struct.pack(">H", crc)
    return bytes(body)


def scan_frames(counter, scan, distance, parts=3, points=10):
    return [frame(0, counter + i, parts, i + 1, scan, i * points * 1000, 1000, [distance] * points) for i in range(parts)]


def serve(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.2", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.2", 0))
    stray = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stray.bind(("127.0.0.3", 0))
    deadline = time.time() + args.lifetime
    while time.time() < deadline:
        ready, _, _ = select.select([listener], [], [], 0.1)
        if not ready:
            continue
        conn, peer = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client = (peer[0], listener.getsockname()[1])
        buffer = b""
        streaming = False
        counter, scan, sent = 1, 1, 0
        next_scan = 0.0
        open_ = True
        while open_ and time.time() < deadline:
            ready, _, _ = select.select([conn], [], [], 0.01)
            if ready:
                data = conn.recv(4096)
                if not data:
                    break
                buffer += data
                while b"\x02" in buffer and b"\x03" in buffer[buffer.index(b"\x02"):]:
                    start = buffer.index(b"\x02")
                    end = buffer.index(b"\x03", start)
                    text = buffer[start + 1:end].decode()
                    buffer = buffer[end + 1:]
                    print("CMD " + text, flush=True)
                    if text == "cWN StopMDI":
                        streaming = False
                        conn.sendall(b"\x02cWA StopMDI\x03")
                    elif text == "cRN GetProto":
                        conn.sendall(b"\x02cRA GetProto " + args.proto.encode() + b"\x03")
                    elif text == "cWN SendMDI":
                        conn.sendall(b"\x02cWA SendMDI\x03")
                        streaming = True
                        if args.pair:
                            # Two whole scans in one write; only the second must come out.
                            pair = scan_frames(counter, scan, 1111) + scan_frames(counter + 3, scan + 1, 2222)
                            conn.sendall(b"".join(pair))
                            streaming = False
            if streaming and time.time() >= next_scan and (args.scans < 0 or sent < args.scans):
                next_scan = time.time() + 0.05
                frames = scan_frames(counter, scan, args.distance)
                counter, scan, sent = counter + 3, scan + 1, sent + 1
                if args.mode == "udp":
                    for f in frames:
                        if args.stray:
                            stray.sendto(frame(0, 999, 1, 1, 77, 0, 1000, [7777] * 10), client)
                        udp.sendto(f, client)
                else:
                    conn.sendall(b"".join(frames))
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("frames")
    s = sub.add_parser("serve")
    s.add_argument("--mode", choices=["tcp", "udp"], default="tcp")
    s.add_argument("--proto", default="1")
    s.add_argument("--scans", type=int, default=-1)
    s.add_argument("--distance", type=int, default=4000)
    s.add_argument("--stray", action="store_true")
    s.add_argument("--pair", action="store_true")
    s.add_argument("--lifetime", type=float, default=30.0)
    args = parser.parse_args()
    if args.command == "frames":
        for fields in json.load(sys.stdin):
            print(frame(**fields).hex())
    else:
        serve(args)


if __name__ == "__main__":
    main()
