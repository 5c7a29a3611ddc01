"""Wireshark's own audio export of captured G.723.1 calls, through the plugin.

    audio_export_test.py SOURCE_DIR G7231_PROGRAM PLUGIN SHARKD WIRESHARK_VERSION

Codes samples/speech.pcm with the g7231 program, packs the frames into RTP
(payload type 4) in a pcap capture the way senders do, and has sharkd export
each stream's audio. Each export must be the library's decoding (the program's)
of the frames the capture carries, with the silence Wireshark inserts at gaps.
Wireshark ignores personal plugins when run as root, so as root the Wireshark
programs run as the user G7231_TEST_USER (default nobody), in a scratch home
holding the plugin in its personal plugin folder and a configuration that
dissects RTP on any UDP port.
"""
import base64
import json
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile

FRAME_SAMPLES = 240
SAMPLE_RATE = 8000
FRAME_BYTES = {0: 24, 1: 20, 2: 4, 3: 1}  # by the first byte's two low bits
UNTRANSMITTED = 1
SID = 4
PAYLOAD_TYPE = 4
SENDER_IP, RECEIVER_IP = "10.0.0.1", "10.0.0.2"


def split_frames(stream):
    frames, at = [], 0
    while at < len(stream):
        size = FRAME_BYTES[stream[at] & 3]
        frames.append(stream[at:at + size])
        at += size
    return frames


class Call:
    """One RTP stream: the coded frames and how a sender packs them."""

    def __init__(self, name, port, ssrc, frames, frames_per_packet, lost_packets):
        self.name, self.port, self.ssrc = name, port, ssrc
        # Packets as (first frame index, frames); untransmitted frames are not sent,
        # and a SID frame ends its packet.
        self.packets = []
        index, pattern = 0, 0
        while index < len(frames):
            if len(frames[index]) == UNTRANSMITTED:
                index += 1
                continue
            count = frames_per_packet[pattern % len(frames_per_packet)]
            pattern += 1
            group = []
            while index < len(frames) and len(group) < count and len(frames[index]) != UNTRANSMITTED:
                group.append(frames[index])
                index += 1
                if len(group[-1]) == SID:
                    break
            self.packets.append((index - len(group), group))
        self.lost = set(lost_packets)

    def received(self):
        """The packets that reach the capture: (sequence number, first frame, frames)."""
        return [(seq, first, group) for seq, (first, group) in enumerate(self.packets) if seq not in self.lost]

    def token(self):
        return "rtp:%s_%d_%s_%d_%08x" % (SENDER_IP, self.port, RECEIVER_IP, self.port + 2, self.ssrc)


def ip_checksum(header):
    total = sum(struct.unpack("!%dH" % (len(header) // 2), header))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def udp_packet(src_port, dst_port, payload):
    udp = struct.pack("!HHHH", src_port, dst_port, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                     bytes(map(int, SENDER_IP.split("."))), bytes(map(int, RECEIVER_IP.split("."))))
    ip = ip[:10] + struct.pack("!H", ip_checksum(ip)) + ip[12:]
    ethernet = b"\x02\x00\x00\x00\x00\x02" + b"\x02\x00\x00\x00\x00\x01" + b"\x08\x00"
    return ethernet + ip + udp


def write_capture(path, calls):
    """A pcap file of the calls' received packets, each sent when its first frame is due."""
    records = []
    for call in calls:
        previous_end = None
        for seq, first, group in call.received():
            marker = 0x80 if previous_end is not None and first != previous_end else 0
            previous_end = first + len(group)
            rtp = struct.pack("!BBHII", 0x80, marker | PAYLOAD_TYPE, seq, first * FRAME_SAMPLES, call.ssrc)
            microseconds = first * FRAME_SAMPLES * 1000000 // SAMPLE_RATE
            records.append((microseconds, call.port, udp_packet(call.port, call.port + 2, rtp + b"".join(group))))
    records.sort(key=lambda record: record[:2])
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for microseconds, _, packet in records:
            seconds = 1700000000 + microseconds // 1000000
            out.write(struct.pack("<IIII", seconds, microseconds % 1000000, len(packet), len(packet)) + packet)


def wav_samples(data):
    """The 16-bit mono 8 kHz samples of a WAV file, checking its format."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = body
        at += 8 + size + (size & 1)
    assert fmt is not None and fmt[1] == 1 and fmt[2] == SAMPLE_RATE and fmt[5] == 16, "format %s" % (fmt,)
    return list(struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2]))
