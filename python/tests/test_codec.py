"""encode, decode, roundtrip and the streaming classes against the command line and the C interface."""
import concurrent.futures
import ctypes
import ctypes.util
import os
import pickle
import shutil
import subprocess
import sys
import threading

import numpy as np
import pytest

import g7231
from g7231._library import BUNDLED, DELAY_SAMPLES, FRAME_SAMPLES, lib

MODES = [(6.3, False), (6.3, True), (5.3, False), (5.3, True)]
FLAGS = {6.3: "-rate63", 5.3: "-rate53"}


def program_roundtrip(program, folder, pcm, rate=6.3, vad=False):
    """g7231 -e then g7231 -d of pcm: (coded bytes, decoded samples)."""
    pcm.astype("<i2").tofile(folder / "in.pcm")
    program(folder, "-e", FLAGS[rate], *(["-vad"] if vad else []), "in.pcm", "out.bit")
    program(folder, "-d", "out.bit", "out.pcm")
    return (folder / "out.bit").read_bytes(), np.fromfile(folder / "out.pcm", dtype="<i2")


def padded(pcm, delay=DELAY_SAMPLES):
    """pcm padded with zeros to whole frames covering len(pcm) + delay samples."""
    frames = -(-(len(pcm) + delay) // FRAME_SAMPLES)
    return np.concatenate([pcm, np.zeros(frames * FRAME_SAMPLES - len(pcm), np.int16)])


@pytest.mark.parametrize("rate,vad", MODES)
def test_equals_the_command_line(program, tmp_path, speech, rate, vad):
    x = speech[:240 * 120 + 77]  # a partial last frame
    coded, decoded = program_roundtrip(program, tmp_path, padded(x, 0), rate, vad)
    assert g7231.encode(x, rate, vad) == coded
    np.testing.assert_array_equal(g7231.decode(coded), decoded)
    _, shifted = program_roundtrip(program, tmp_path, padded(x), rate, vad)
    np.testing.assert_array_equal(g7231.roundtrip(x, 8000, rate=rate, vad=vad), shifted[60:60 + len(x)])
    np.testing.assert_array_equal(g7231.roundtrip(x, 8000, rate=rate, vad=vad, preserve_delay=True),
                                  shifted[:len(x)])


@pytest.mark.parametrize("sample_rate", [8000, 16000])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_and_int16_give_the_same(speech, sample_rate, dtype):
    x = speech[:24000]
    heard = g7231.roundtrip(x, sample_rate, loss=0.1, seed=5)
    floating = g7231.roundtrip(x.astype(dtype) / 32768, sample_rate, loss=0.1, seed=5)
    assert floating.dtype == dtype and floating.shape == x.shape
    np.testing.assert_array_equal(floating * 32768, heard)
    swapped = g7231.roundtrip(x.astype(">i2"), sample_rate, loss=0.1, seed=5)
    assert swapped.dtype == ">i2"
    np.testing.assert_array_equal(swapped, heard)
    assert g7231.encode(x.astype(dtype) / 32768) == g7231.encode(x)


def test_floats_beyond_full_scale_are_clipped(speech):
    x = speech[:2400].astype(np.float64) / 32768
    clipped = np.clip(x * 4, -1.0, 32767 / 32768)
    assert g7231.encode(x * 4) == g7231.encode(clipped)


def test_channels_equal_separate_calls(speech):
    x = np.stack([speech[:30000], speech[30000:60000][::-1], np.zeros(30000, np.int16)])
    frames = -(-(30000 + 60) // 240)
    mask = np.random.default_rng(2).random((3, frames)) < 0.2
    together = g7231.roundtrip(x, 8000, rate=5.3, vad=True, loss=mask)
    for channel in range(3):
        np.testing.assert_array_equal(
            together[channel], g7231.roundtrip(x[channel], 8000, rate=5.3, vad=True, loss=mask[channel]))


def decode_through_c(coded, lost):
    """Decodes a stream frame by frame with the C interface, lost frames with lost set."""
    decoder = lib.g7231_decoder_create_with_tables(None)
    pcm = np.zeros(240, np.int16)
    out, position = [], 0
    for is_lost in lost:
        length = lib.g7231_frame_bytes(coded[position])
        frame = (ctypes.c_uint8 * length).from_buffer_copy(coded[position:position + length])
        assert lib.g7231_decode(decoder, None if is_lost else frame, length, int(is_lost),
                                pcm.ctypes.data) == (0 if is_lost else length)
        out.append(pcm.copy())
        position += length
    lib.g7231_decoder_destroy(decoder)
    return np.concatenate(out)


@pytest.mark.parametrize("rate,vad", MODES)
def test_loss_pattern_equals_the_c_interface(speech, rate, vad):
    x = speech[:240 * 100]
    frames = -(-(len(x) + 60) // 240)
    lost = np.zeros(frames, bool)
    lost[[0, 10, 11, 12, 13, 40, frames - 1]] = True  # first, a burst longer than the fade, last
    expected = decode_through_c(g7231.encode(padded(x), rate, vad), lost)
    np.testing.assert_array_equal(g7231.roundtrip(x, 8000, rate=rate, vad=vad, loss=lost,
                                                  preserve_delay=True), expected[:len(x)])
    encoder, decoder = g7231.Encoder(rate, vad), g7231.Decoder()
    streamed = [decoder.conceal() if is_lost else decoder.decode(frame)
                for frame, is_lost in zip(encoder.frames(padded(x)), lost)]
    np.testing.assert_array_equal(np.concatenate(streamed), expected)


def test_seeds(speech):
    x = speech[:24000]
    first = g7231.roundtrip(x, 8000, loss=0.3, seed=7)
    np.testing.assert_array_equal(first, g7231.roundtrip(x, 8000, loss=0.3, seed=7))
    assert not np.array_equal(first, g7231.roundtrip(x, 8000, loss=0.3, seed=8))
    assert not np.array_equal(first, g7231.roundtrip(x, 8000))
    np.testing.assert_array_equal(g7231.roundtrip(x, 8000, loss=1.0), g7231.roundtrip(
        x, 8000, loss=np.ones(-(-(24000 + 60) // 240), bool)))


def test_threads_give_the_serial_results(speech):
    jobs = [dict(rate=rate, vad=vad, loss=0.05 * i, seed=i) for i, (rate, vad) in enumerate(MODES * 2)]
    x = speech[:48000]
    serial = [g7231.roundtrip(x, 8000, **job) for job in jobs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(lambda job: g7231.roundtrip(x, 8000, **job), jobs))
    for one, other in zip(serial, threaded):
        np.testing.assert_array_equal(one, other)


def segmental_snr(reference, heard, sample_rate):
    """Mean SNR of 30 ms frames with signal, each within [-10, 35] dB."""
    size = sample_rate * 30 // 1000
    frames = len(reference) // size
    signal = reference[:frames * size].reshape(frames, size).astype(float)
    noise = signal - heard[:frames * size].reshape(frames, size)
    energy, error = (signal ** 2).sum(1), np.maximum((noise ** 2).sum(1), 1e-9)
    keep = energy > 0
    return np.mean(np.clip(10 * np.log10(energy[keep] / error[keep]), -10, 35))


@pytest.mark.parametrize("sample_rate", [16000, 44100])
@pytest.mark.parametrize("rate", [6.3, 5.3])
def test_other_sample_rates_keep_length_and_quality(speech, sample_rate, rate):
    from scipy.signal import resample_poly
    narrow = segmental_snr(speech, g7231.roundtrip(speech, 8000, rate=rate), 8000)
    wide = np.rint(resample_poly(speech.astype(float), sample_rate // 400, 20)).astype(np.int16)
    stereo = np.stack([wide, wide[::-1]])
    heard = g7231.roundtrip(stereo, sample_rate, rate=rate)
    assert heard.shape == stereo.shape
    assert abs(segmental_snr(wide, heard[0], sample_rate) - narrow) < 1.0  # dB


def test_streaming_in_any_chunks_equals_whole_calls(speech):
    x = speech[:240 * 50 + 100]
    whole = g7231.encode(x, 5.3, True)
    encoder = g7231.Encoder(5.3, True)
    chunks = np.split(x, [1, 239, 240, 3000, 3001, 7000])
    assert b"".join(encoder.encode(chunk) for chunk in chunks) + encoder.flush() == whole
    assert encoder.flush() == b""
    decoder = g7231.Decoder()
    pieces = [whole[i:i + 7] for i in range(0, len(whole), 7)]
    np.testing.assert_array_equal(np.concatenate([decoder.decode(piece) for piece in pieces]), g7231.decode(whole))
    frames = g7231.Encoder().frames(x)
    assert [len(frame) for frame in frames] == [24] * 50 and b"".join(frames) == g7231.encode(x[:12000])


def test_rate_changes_from_the_next_frame(speech):
    encoder = g7231.Encoder()
    first = encoder.frames(speech[:2400])
    encoder.rate = 5.3
    second = encoder.frames(speech[2400:4800])
    assert encoder.rate == 5.3
    assert {len(f) for f in first} == {24} and {len(f) for f in second} == {20}


def test_untransmitted_continues_the_comfort_noise():
    decoder = g7231.Decoder()
    np.testing.assert_array_equal(decoder.untransmitted(5), g7231.decode(b"\x03" * 5))
    assert decoder.conceal(0).shape == (0,) and decoder.untransmitted(0).dtype == np.int16


@pytest.mark.parametrize("first_byte,length", [(0, 24), (0x04, 24), (1, 20), (2, 4), (3, 1), (0xFF, 1)])
def test_frame_bytes(first_byte, length):
    assert g7231.frame_bytes(first_byte) == length


@pytest.mark.parametrize("x", [np.zeros(0, np.int16), np.zeros((2, 0)), np.zeros((0, 500)), np.zeros(0, np.float32)])
@pytest.mark.parametrize("sample_rate", [8000, 22050])
def test_empty_input_gives_an_empty_result(x, sample_rate):
    heard = g7231.roundtrip(x, sample_rate)
    assert heard.shape == x.shape and heard.dtype == x.dtype
    assert g7231.encode(np.zeros(0, np.int16)) == b"" and g7231.decode(b"").shape == (0,)


def test_table_files(program, table_file, speech, tmp_path):
    tables = g7231.Tables(table_file)
    speech = speech[:240 * 200]
    speech.astype("<i2").tofile(tmp_path / "in.pcm")
    program(tmp_path, "-e", "-vad", "-tables", str(table_file), "in.pcm", "out.bit")
    program(tmp_path, "-d", "-tables", str(table_file), "out.bit", "out.pcm")
    coded = g7231.encode(speech, vad=True, tables=tables)
    assert coded == (tmp_path / "out.bit").read_bytes() != g7231.encode(speech, vad=True)
    np.testing.assert_array_equal(g7231.decode(coded, tables=table_file), np.fromfile(tmp_path / "out.pcm", "<i2"))
    np.testing.assert_array_equal(g7231.Decoder(tables).decode(coded), g7231.decode(coded, tables=table_file))
    np.testing.assert_array_equal(g7231.roundtrip(speech, 8000, tables=pickle.loads(pickle.dumps(tables))),
                                  g7231.roundtrip(speech, 8000, tables=tables))
    broken = tmp_path / "broken.tbl"
    broken.write_text(table_file.read_text().replace("-2.10938", "-2.1x938"))
    with pytest.raises(g7231.TableError, match="broken.tbl:9: lsp_cb_band0 row 1 entry 0"):
        g7231.Tables(broken)


def test_tables_read_their_file_once(table_file, speech, tmp_path):
    """A FIFO gives its bytes once: the set and its pickle must both come from them."""
    speech = speech[:240 * 50]
    expected = g7231.encode(speech, vad=True, tables=table_file)
    fifo = tmp_path / "tables.fifo"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(table_file.read_bytes()))
    writer.start()
    tables = g7231.Tables(fifo)
    writer.join()
    assert g7231.encode(speech, vad=True, tables=tables) == expected
    assert g7231.encode(speech, vad=True, tables=pickle.loads(pickle.dumps(tables))) == expected
    with open(table_file, "rb") as stdin:
        run = subprocess.run([sys.executable, "-c", "import g7231, pickle, sys; "
                              "sys.stdout.buffer.write(pickle.dumps(g7231.Tables('/dev/stdin')))"],
                             stdin=stdin, capture_output=True, check=True)
    assert g7231.encode(speech, vad=True, tables=pickle.loads(run.stdout)) == expected


def test_table_files_with_a_byte_order_mark_load(table_file, speech, tmp_path):
    marked = tmp_path / "marked.tbl"
    marked.write_bytes(b"\xef\xbb\xbf" + table_file.read_bytes())
    speech = speech[:240 * 50]
    assert g7231.encode(speech, tables=marked) == g7231.encode(speech, tables=table_file)


@pytest.mark.parametrize("make,message", [
    (lambda path: path.mkdir(), "folder: cannot read: Is a directory"),
    (lambda path: path.write_bytes(b"#" * (1 << 20) + b"\n"), "folder: longer than the limit of 1048576 bytes"),
])
def test_unreadable_table_files_are_named(tmp_path, make, message):
    make(tmp_path / "folder")
    with pytest.raises(g7231.TableError, match=f"^{tmp_path / message}$"):
        g7231.Tables(tmp_path / "folder")


def test_coders_are_not_copied():
    """A copy would code two streams on one channel's state; refusing it leaves nothing half made."""
    attempts = "\n".join(f"""
try:
    {duplicate}(g7231.{coder}())
except TypeError as error:
    print(error)""" for coder in ("Encoder", "Decoder") for duplicate in ("copy.copy", "copy.deepcopy", "pickle.dumps"))
    run = subprocess.run([sys.executable, "-c", "import copy, pickle, g7231" + attempts],
                         capture_output=True, text=True, check=True)
    assert run.stdout.splitlines() == [f"a g7231.{coder} cannot be copied or pickled: it holds the state of one "
                                       "C channel; make a new one" for coder in ("Encoder",) * 3 + ("Decoder",) * 3]
    assert run.stderr == ""


def test_version_is_the_librarys():
    assert g7231.__version__ == lib.g7231_version().decode() and g7231.__version__.count(".") == 2


BAD_ROUNDTRIPS = [
    (dict(x=np.zeros(10, complex)), "x must hold int16 or floating-point"),
    (dict(x=np.array([None, 1])), "x must hold int16 or floating-point"),
    (dict(x=np.zeros(10, bool)), "x must hold int16 or floating-point"),
    (dict(x=np.zeros(10, np.int32)), "x must hold int16 or floating-point"),
    (dict(x=np.zeros((1, 2, 3))), "x must be 1-D or 2-D, not 3-D"),
    (dict(x=np.float64(0.5)), "x must be 1-D or 2-D, not 0-D"),
    (dict(x=np.array([0.0, np.nan])), "x holds NaN or infinity"),
    (dict(x=np.array([0.0, -np.inf])), "x holds NaN or infinity"),
    (dict(sample_rate=0), "sample_rate must be a positive integer"),
    (dict(sample_rate=-8000), "sample_rate must be a positive integer"),
    (dict(sample_rate=8000.0), "sample_rate must be a positive integer"),
    (dict(sample_rate=True), "sample_rate must be a positive integer"),
    (dict(sample_rate=999), r"sample_rate must be from 1000 to 384000 \(Hz\), not 999"),
    (dict(sample_rate=384001), r"sample_rate must be from 1000 to 384000 \(Hz\), not 384001"),
    (dict(sample_rate=2 ** 31), r"sample_rate must be from 1000 to 384000 \(Hz\), not 2147483648"),
    (dict(rate=6.4), "rate must be 6.3 or 5.3"),
    (dict(rate=63), "rate must be 6.3 or 5.3"),
    (dict(rate="6.3"), "rate must be 6.3 or 5.3"),
    (dict(vad=1), "vad must be True or False"),
    (dict(loss=1.5), r"loss must be a probability within \[0, 1\]"),
    (dict(loss=-0.1), r"loss must be a probability within \[0, 1\]"),
    (dict(loss=float("nan")), r"loss must be a probability within \[0, 1\]"),
    (dict(loss=np.zeros(4, bool)), r"loss as a mask must have shape \(5,\) or \(1, 5\)"),
    (dict(loss=np.zeros((2, 5), bool)), r"loss as a mask must have shape \(5,\) or \(1, 5\)"),
    (dict(loss=np.zeros(5)), "loss as a mask must be boolean"),
    (dict(preserve_delay="yes"), "preserve_delay must be True or False"),
    (dict(seed="one"), "seed must be an integer, a SeedSequence or None"),
    (dict(seed=-1), "seed must be an integer, a SeedSequence or None"),
    (dict(tables="/nonexistent/tables.tbl"), "/nonexistent/tables.tbl"),
    (dict(tables=3), "tables must be a g7231.Tables, a path or None"),
]


@pytest.mark.parametrize("change,message", BAD_ROUNDTRIPS)
def test_bad_roundtrip_arguments(change, message):
    arguments = {"x": np.zeros(1000, np.int16), "sample_rate": 8000, **change}
    with pytest.raises(g7231.Error, match=message):
        g7231.roundtrip(arguments.pop("x"), arguments.pop("sample_rate"), **arguments)


@pytest.mark.parametrize("call,message", [
    (lambda: g7231.encode(np.zeros((2, 240))), "pcm must be 1-D"),
    (lambda: g7231.encode(np.zeros(240), rate=6.0), "rate must be 6.3 or 5.3"),
    (lambda: g7231.decode(b"\x00" * 30), "data: truncated frame at byte 24: a 24-byte frame with 6 bytes left"),
    (lambda: g7231.decode(b"\x03\x02\x00"), "data: truncated frame at byte 1: a 4-byte frame with 2 bytes left"),
    (lambda: g7231.decode("text"), "data must be bytes-like, not str"),
    (lambda: g7231.decode(np.zeros(4, np.int16)), "data must be bytes-like"),
    (lambda: g7231.Decoder().conceal(-1), "frames must be an integer of at least 0"),
    (lambda: g7231.Decoder().untransmitted(1.5), "frames must be an integer of at least 0"),
    (lambda: g7231.frame_bytes(256), "first_byte must be an integer from 0 to 255"),
    (lambda: g7231.Tables("/nonexistent/tables.tbl"), "/nonexistent/tables.tbl"),
])
def test_bad_calls(call, message):
    with pytest.raises(g7231.Error, match=message):
        call()


@pytest.mark.parametrize("bad", [np.zeros((2, 2)), np.array([np.inf]), np.zeros(3, complex), "pcm"])
def test_a_refused_call_leaves_the_encoder_as_it_was(speech, bad):
    encoder = g7231.Encoder(vad=True)
    coded = encoder.encode(speech[:1000])
    for refused in (lambda: encoder.encode(bad), lambda: encoder.frames(bad), lambda: setattr(encoder, "rate", 7)):
        with pytest.raises(g7231.Error):
            refused()
    assert encoder.rate == 6.3
    assert coded + encoder.encode(speech[1000:5000]) + encoder.flush() == g7231.encode(speech[:5000], vad=True)


def test_a_refused_call_leaves_the_decoder_as_it_was(speech):
    coded = g7231.encode(speech[:4800])
    decoder = g7231.Decoder()
    first = decoder.decode(coded[:30])  # one frame and 6 bytes waiting
    for refused in (lambda: decoder.decode("text"), lambda: decoder.conceal(), lambda: decoder.untransmitted()):
        with pytest.raises(g7231.Error):
            refused()
    np.testing.assert_array_equal(np.concatenate([first, decoder.decode(coded[30:])]), g7231.decode(coded))


def test_g7231_library_names_another_copy(tmp_path):
    copy = tmp_path / "libg7231.so.1"
    shutil.copyfile(BUNDLED, copy)
    show = "import g7231, g7231._library as l; print(l.lib._name, g7231.__version__)"
    other = [(copy, f"{copy} {g7231.__version__}"), (tmp_path / "none.so", "none.so"),
             (ctypes.util.find_library("m"), "has no g7231_version; it is older than this package")]
    for library, expected in other:
        run = subprocess.run([sys.executable, "-c", show], capture_output=True, text=True,
                             env=dict(os.environ, G7231_LIBRARY=str(library)))
        assert expected in run.stdout + run.stderr
