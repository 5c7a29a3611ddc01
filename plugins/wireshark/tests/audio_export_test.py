"""Wireshark's own audio export of captured G.723.1 calls, through the plugin.

    audio_export_test.py SOURCE_DIR G7231_PROGRAM PLUGIN TSHARK SHARKD WIRESHARK_VERSION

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
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def header_constant(name):
    """A number the public header defines, from the source folder (the first argument)."""
    with open(os.path.join(sys.argv[1], "include", "g7231", "g7231.h")) as header:
        return int(re.search(r"^#define %s (\w+)" % name, header.read(), re.M).group(1), 0)


FRAME_SAMPLES = header_constant("G7231_FRAME_SAMPLES")
SAMPLE_RATE = header_constant("G7231_SAMPLE_RATE")
FRAME_BYTES = {0: 24, 1: 20, 2: 4, 3: 1}  # by the first byte's two low bits
UNTRANSMITTED = 1
SID = 4
STATIC_PAYLOAD_TYPE = 4
SENDER_IP, RECEIVER_IP = "10.0.0.1", "10.0.0.2"
SIP_PORT = 5060


def split_frames(stream):
    frames, at = [], 0
    while at < len(stream):
        size = FRAME_BYTES[stream[at] & 3]
        frames.append(stream[at:at + size])
        at += size
    return frames


class Call:
    """One RTP stream: the coded frames and how a sender packs them."""

    def __init__(self, name, port, ssrc, frames, frames_per_packet, lost_packets, truncated_packets=(),
                 payload_type=STATIC_PAYLOAD_TYPE):
        self.name, self.port, self.ssrc, self.payload_type = name, port, ssrc, payload_type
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
        # These packets end in the first half of a copy of their last frame.
        self.truncated = set(truncated_packets)

    def received(self):
        """The packets that reach the capture: (sequence number, first frame, frames)."""
        return [(seq, first, group) for seq, (first, group) in enumerate(self.packets) if seq not in self.lost]

    def payload(self, seq, group):
        tail = group[-1][:len(group[-1]) // 2] if seq in self.truncated else b""
        return b"".join(group) + tail

    def whole_frames(self):
        """The frames the capture carries whole, in order."""
        return b"".join(b"".join(group) for _, _, group in self.received())

    def token(self):
        return "rtp:%s_%d_%s_%d_%08x" % (SENDER_IP, self.port, RECEIVER_IP, self.port + 2, self.ssrc)


def ip_checksum(header):
    total = sum(struct.unpack("!%dH" % (len(header) // 2), header))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def udp_packet(src_ip, dst_ip, src_port, dst_port, payload):
    udp = struct.pack("!HHHH", src_port, dst_port, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                     bytes(map(int, src_ip.split("."))), bytes(map(int, dst_ip.split("."))))
    ip = ip[:10] + struct.pack("!H", ip_checksum(ip)) + ip[12:]
    ethernet = b"\x02\x00\x00\x00\x00\x02" + b"\x02\x00\x00\x00\x00\x01" + b"\x08\x00"
    return ethernet + ip + udp


def sip_invite(call):
    """The receiver's SIP INVITE offering the call's dynamic payload type as G723/8000."""
    sdp = ("v=0\r\no=- 1 1 IN IP4 {ip}\r\ns=-\r\nc=IN IP4 {ip}\r\nt=0 0\r\n"
           "m=audio {port} RTP/AVP {pt}\r\na=rtpmap:{pt} G723/8000\r\n").format(
               ip=RECEIVER_IP, port=call.port + 2, pt=call.payload_type)
    sip = ("INVITE sip:a@{to} SIP/2.0\r\nVia: SIP/2.0/UDP {ip}:5060;branch=z9hG4bK{pt}\r\n"
           "From: <sip:b@{ip}>;tag=1\r\nTo: <sip:a@{to}>\r\nCall-ID: {pt}@{ip}\r\nCSeq: 1 INVITE\r\n"
           "Contact: <sip:b@{ip}>\r\nContent-Type: application/sdp\r\nContent-Length: {length}\r\n\r\n").format(
               ip=RECEIVER_IP, to=SENDER_IP, pt=call.payload_type, length=len(sdp))
    return udp_packet(RECEIVER_IP, SENDER_IP, SIP_PORT, SIP_PORT, (sip + sdp).encode())


def write_capture(path, calls):
    """A pcap file of the calls' received packets, each sent when its first frame is due,
    after a SIP INVITE for each call on a dynamic payload type."""
    records = []
    for call in calls:
        if call.payload_type != STATIC_PAYLOAD_TYPE:
            records.append((0, 0, sip_invite(call)))
        previous_end = None
        for seq, first, group in call.received():
            marker = 0x80 if previous_end is not None and first != previous_end else 0
            previous_end = first + len(group)
            rtp = struct.pack("!BBHII", 0x80, marker | call.payload_type, seq, first * FRAME_SAMPLES, call.ssrc)
            microseconds = first * FRAME_SAMPLES * 1000000 // SAMPLE_RATE
            records.append((microseconds, call.port, udp_packet(SENDER_IP, RECEIVER_IP, call.port, call.port + 2,
                                                                rtp + call.payload(seq, group))))
    records.sort(key=lambda record: record[:2])
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for microseconds, _, packet in records:
            seconds = 1700000000 + microseconds // 1000000
            out.write(struct.pack("<IIII", seconds, microseconds % 1000000, len(packet), len(packet)) + packet)


def wav_samples(name, data):
    """The 16-bit mono 8 kHz samples of the WAV file of the call name, checking its format."""
    # sharkd streams the file: the RIFF and data sizes are 0xffffffff, "up to the end".
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "%s: the download is no WAV file (no codec found?)" % name
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = body
        at += 8 + size + (size & 1)
    assert fmt is not None and fmt[1] == 1 and fmt[2] == SAMPLE_RATE and fmt[5] == 16, "%s: format %s" % (name, fmt)
    return list(struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2]))


class Wireshark:
    """Runs Wireshark's programs in a scratch home holding the plugin, unprivileged."""

    def __init__(self, scratch, plugin, version):
        self.home = os.path.join(scratch, "home")
        plugin_dir = os.path.join(self.home, ".local", "lib", "wireshark", "plugins", version, "codecs")
        config_dir = os.path.join(self.home, ".config", "wireshark")
        os.makedirs(plugin_dir)
        os.makedirs(config_dir)
        self.plugin = os.path.join(plugin_dir, os.path.basename(plugin))
        shutil.copy(plugin, self.plugin)
        # RTP on any UDP port, found by its heuristic dissector.
        with open(os.path.join(config_dir, "heuristic_protos"), "w") as out:
            out.write("rtp_udp,1\n")
        self.prefix = []
        if os.geteuid() == 0:
            user = pwd.getpwnam(os.environ.get("G7231_TEST_USER", "nobody"))
            self.prefix = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]
            self.owner = (user.pw_uid, user.pw_gid)
            os.chmod(scratch, 0o755)

    def hand_over(self, scratch):
        """Gives the scratch folder's files to the unprivileged user."""
        if not self.prefix:
            return
        for folder, names, files in os.walk(scratch):
            for name in [folder] + [os.path.join(folder, entry) for entry in names + files]:
                os.chown(name, *self.owner)

    def run(self, command, stdin="", tables=None):
        env = {"HOME": self.home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        if tables is not None:
            env["G7231_TABLES"] = tables
        result = subprocess.run(self.prefix + command, input=stdin, env=env, capture_output=True, text=True,
                                timeout=300)
        assert result.returncode == 0, "%s failed: %s" % (command, result.stderr)
        return result

    def export(self, sharkd, capture, calls, tables=None):
        """sharkd's audio of each call: {call name: samples}, and sharkd's standard error."""
        requests = [{"jsonrpc": "2.0", "id": 1, "method": "load", "params": {"file": capture}}]
        for index, call in enumerate(calls, 2):
            requests.append({"jsonrpc": "2.0", "id": index, "method": "download", "params": {"token": call.token()}})
        result = self.run([sharkd, "-"], "".join(json.dumps(request) + "\n" for request in requests), tables)
        replies = {}
        for line in result.stdout.splitlines():
            reply = json.loads(line)
            replies[reply["id"]] = reply
        assert replies.get(1, {}).get("result", {}).get("status") == "OK", "load failed: %s" % replies.get(1)
        audio = {}
        for index, call in enumerate(calls, 2):
            reply = replies.get(index, {}).get("result", {})
            assert reply.get("mime") == "audio/x-wav", "%s: no audio: %s" % (call.name, replies.get(index))
            audio[call.name] = wav_samples(call.name, base64.b64decode(reply["data"]))
        return audio, result.stderr


def program_decoding(program, scratch, name, frames, tables=None):
    """The samples g7231 -d makes of the frames, with the table file tables if given."""
    coded, decoded = os.path.join(scratch, name + ".bit"), os.path.join(scratch, name + ".pcm")
    with open(coded, "wb") as out:
        out.write(frames)
    options = ["-tables", tables] if tables else []
    subprocess.run([program, "-d"] + options + [coded, decoded], check=True, capture_output=True)
    with open(decoded, "rb") as data:
        pcm = data.read()
    return list(struct.unpack("<%dh" % (len(pcm) // 2), pcm))


def encode(program, scratch, source, options):
    coded = os.path.join(scratch, "speech%s.bit" % "".join(options))
    subprocess.run([program, "-e"] + options + [source, coded], check=True, capture_output=True)
    with open(coded, "rb") as data:
        return split_frames(data.read())


def compare(name, got, want):
    if got == want:
        return
    first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
    raise AssertionError("%s: the export has %d samples, the library's decoding %d; first difference in frame %d"
                         % (name, len(got), len(want), first // FRAME_SAMPLES))


def main():
    source_dir, program, plugin, tshark, sharkd, version = sys.argv[1:7]
    scratch = tempfile.mkdtemp(prefix="g7231-wireshark-")
    try:
        speech = os.path.join(source_dir, "samples", "speech.pcm")
        with_vad = encode(program, scratch, speech, ["-rate63", "-vad"])
        kinds = [len(frame) for frame in with_vad]
        assert kinds.count(SID) > 0 and kinds.count(UNTRANSMITTED) > 0, "no pauses in the coded sample"
        at_53, at_63 = encode(program, scratch, speech, ["-rate53"]), encode(program, scratch, speech, ["-rate63"])
        half = len(at_53) // 2
        calls = [
            # 6.3 kbit/s with silence compression: packets of one and two frames,
            # pauses left out, one packet of speech lost.
            Call("vad63", 40000, 0x1234ABCD, with_vad, [1, 2], [20]),
            # 5.3 kbit/s changing to 6.3 kbit/s, three frames a packet, one packet
            # ending in a truncated frame.
            Call("rate53to63", 40010, 0x5678, at_53[:half] + at_63[half:], [3], [], [7]),
            # A dynamic payload type that SDP names G723: Wireshark looks the codec
            # up by that name alone.
            Call("sdp96", 40020, 0x9ABC, at_63[:100], [2], [], payload_type=96),
        ]
        capture = os.path.join(scratch, "calls.pcap")
        write_capture(capture, calls)
        # A table file other than the built-in set, where the unprivileged user reads it.
        tables = shutil.copy(os.path.join(source_dir, "codec", "tables", "previous", "tables-1.0.0.tbl"), scratch)
        wireshark = Wireshark(scratch, plugin, version)
        wireshark.hand_over(scratch)

        listed = wireshark.run([tshark, "-G", "plugins"]).stdout
        assert any(line.split("\t")[-1] == wireshark.plugin and "codec" in line for line in listed.splitlines()), \
            "tshark -G plugins does not list %s:\n%s" % (wireshark.plugin, listed)

        # Wireshark's export is every packet's decoded samples back to back: no
        # silence at pauses or at lost packets.
        exported, _ = wireshark.export(sharkd, capture, calls)
        for call in calls:
            compare(call.name, exported[call.name], program_decoding(program, scratch, call.name, call.whole_frames()))

        # G7231_TABLES: decoding with the table file, as the program does with -tables.
        audio, _ = wireshark.export(sharkd, capture, calls[:1], tables)
        want = program_decoding(program, scratch, "tables", calls[0].whole_frames(), tables)
        assert want != exported[calls[0].name], "the table file decodes as the built-in tables"
        compare("with G7231_TABLES", audio[calls[0].name], want)

        # A faulty table file: its message in Wireshark's log, silence of the right length.
        missing = os.path.join(scratch, "missing.tbl")
        audio, log = wireshark.export(sharkd, capture, calls[:1], missing)
        assert "G7231_TABLES: %s" % missing in log, "no warning in the log: %s" % log
        compare("faulty tables", audio[calls[0].name], [0] * len(exported[calls[0].name]))
        print("tshark lists the plugin; sharkd's exports of %s are the library's decoding of their frames"
              % ", ".join("%s (%d packets, %d samples)" % (call.name, len(call.received()), len(exported[call.name]))
                          for call in calls))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
