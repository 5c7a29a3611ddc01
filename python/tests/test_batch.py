"""python -m g7231 roundtrip on a folder of WAV and FLAC files with one broken file."""
import os
import subprocess
import sys

import numpy as np
import pytest
import soundfile

import g7231
from g7231._batch import file_seed

# relative name, sample rate, channels, format, subtype
FILES = [
    ("a.wav", 8000, 1, "WAV", "PCM_16"),
    ("sub/b.flac", 16000, 2, "FLAC", "PCM_24"),
    ("sub/deeper/c.wav", 44100, 1, "WAV", "FLOAT"),
    ("d.flac", 22050, 3, "FLAC", "PCM_16"),
]


def batch(*arguments):
    return subprocess.run([sys.executable, "-m", "g7231", "roundtrip", *map(str, arguments)],
                          capture_output=True, text=True)


@pytest.fixture()
def folder(tmp_path, speech):
    inputs = tmp_path / "in"
    for i, (name, rate, channels, file_format, subtype) in enumerate(FILES):
        (inputs / name).parent.mkdir(parents=True, exist_ok=True)
        length = len(speech) * rate // 8000 // 4
        signal = np.stack([np.roll(np.resize(speech, length), 500 * (i + c)) for c in range(channels)], axis=1)
        soundfile.write(inputs / name, signal.astype(np.int16), rate, subtype=subtype, format=file_format)
    (inputs / "sub" / "broken.wav").write_bytes(b"RIFF\x24\x00\x00\x00WAVEjunk")
    (inputs / "notes.txt").write_text("not a sound file")
    return inputs


def test_batch_codes_every_file_and_names_the_broken_one(folder, tmp_path):
    out = tmp_path / "out"
    run = batch("--rate", "5.3", "--vad", "--loss", "0.1", "--seed", "4", "--jobs", "3", folder, "-o", out)
    assert run.returncode == 1
    assert "broken.wav: " in run.stderr and "1 of 5 inputs failed" in run.stderr
    assert run.stdout == ""  # no progress bar when the output is not a terminal
    for name, rate, channels, file_format, subtype in FILES:
        info = soundfile.info(out / name)
        assert (info.samplerate, info.channels, info.format, info.subtype) == (rate, channels, file_format, subtype)
        dtype = "int16" if subtype == "PCM_16" else "float64"
        source, _ = soundfile.read(folder / name, dtype=dtype, always_2d=True)
        heard, _ = soundfile.read(out / name, dtype=dtype, always_2d=True)
        expected = g7231.roundtrip(source.T, rate, rate=5.3, vad=True, loss=0.1, seed=file_seed(4, name)).T
        np.testing.assert_allclose(heard, expected, atol=0 if dtype == "int16" else 2 ** -23)
    assert not (out / "notes.txt").exists() and not (out / "sub" / "broken.wav").exists()
    # One job at a time: the same samples (WAV files of floats carry a time stamp).
    again = tmp_path / "again"
    assert batch("--rate", "5.3", "--vad", "--loss", "0.1", "--seed", "4", "--jobs", "1", folder, "-o", again
                 ).returncode == 1
    for name, *_ in FILES:
        np.testing.assert_array_equal(soundfile.read(again / name)[0], soundfile.read(out / name)[0])


def test_batch_never_writes_over_an_input(folder, tmp_path):
    before = {name: (folder / name).read_bytes() for name, *_ in FILES}
    os.symlink(folder, tmp_path / "link")
    for out in (folder, tmp_path / "link"):
        run = batch(folder, "-o", out)
        assert run.returncode == 1 and run.stderr.count("the output would write over an input") == 5
    assert {name: (folder / name).read_bytes() for name, *_ in FILES} == before


@pytest.mark.parametrize("option,message", [
    (["--loss", "1.5"], "argument --loss: must be within [0, 1]"),
    (["--jobs", "0"], "argument --jobs: must be at least 1"),
    (["--rate", "6.4"], "argument --rate: invalid choice"),
])
def test_batch_refuses_bad_options(tmp_path, option, message):
    run = batch(*option, tmp_path, "-o", tmp_path / "out")
    assert run.returncode == 2 and message in run.stderr and not (tmp_path / "out").exists()


def test_batch_lists_hostile_inputs_and_writes_the_others(tmp_path, speech):
    """Links to nothing, a link loop, a FIFO, a name that is not UTF-8, a file cut short and an
    absurd sampling rate: each is one line of the report, and the good files are still written."""
    inputs, out = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    soundfile.write(inputs / "good.wav", speech[:8000], 8000)
    whole = (inputs / "good.wav").read_bytes()
    with open(os.fsencode(inputs) + b"/caf\xe9.wav", "wb") as latin:  # a Latin-1 name
        latin.write(whole)
    (inputs / "cut.wav").write_bytes(whole[:len(whole) // 2])
    fast = bytearray(whole)
    fast[24:28] = (2 ** 28).to_bytes(4, "little")  # the header's sampling rate
    (inputs / "fast.wav").write_bytes(fast)
    os.symlink(inputs / "missing.wav", inputs / "gone.wav")
    os.symlink(inputs / "loop.wav", inputs / "loop.wav")
    os.mkfifo(inputs / "zz.wav")
    os.mkfifo(tmp_path / "named.wav")
    run = subprocess.run([sys.executable, "-m", "g7231", "roundtrip", str(inputs), str(tmp_path / "named.wav"),
                          "-o", str(out)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 1
    lines = run.stderr.splitlines()
    assert lines == sorted(line for line in lines if ": warning: " in line) + sorted(
        line for line in lines[:-1] if ": warning: " not in line) + ["4 of 7 inputs failed"]
    assert f"{inputs / 'cut.wav'}: warning: cut short: its header announces 16000 bytes of samples, it holds " \
           f"{len(whole) // 2 - 44}; written as far as it goes" in lines
    assert f"{inputs / 'fast.wav'}: sample_rate must be from 1000 to 384000 (Hz), not 268435456" in lines
    assert f"{inputs / 'gone.wav'}: cannot open: No such file or directory" in lines
    assert f"{inputs / 'loop.wav'}: cannot open: Too many levels of symbolic links" in lines
    assert f"{tmp_path / 'named.wav'}: not a regular file or a folder (a FIFO or device is not read)" in lines
    assert sorted(os.listdir(os.fsencode(out))) == [b"caf\xe9.wav", b"cut.wav", b"good.wav"]
    name = os.fsdecode(b"caf\xe9.wav")
    np.testing.assert_array_equal(soundfile.read(os.fsencode(out) + b"/caf\xe9.wav", dtype="int16")[0],
                                  g7231.roundtrip(speech[:8000], 8000, seed=file_seed(0, name)))
    assert soundfile.info(out / "cut.wav").frames == (len(whole) // 2 - 44) // 2
