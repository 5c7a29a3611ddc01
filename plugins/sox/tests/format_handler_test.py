"""The sox format handler against the command line g7231, through the real sox and soxi.

    format_handler_test.py SOURCE_DIR G7231 [HANDLER]

With HANDLER (a built libsox_fmt_g723.so) the script runs itself again in a
private mount namespace (unshare -m, or unshare -rm when not root) in which sox's
module folder is replaced by one holding sox's own handlers and HANDLER; without
it, sox uses the installed handler. Exit status 77: no namespace could be made.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

MODULE_DIR_VARIABLE = "G7231_SOX_TEST_NAMESPACE"
FRAME_SAMPLES = 240
FRAME_BYTES = {0: 24, 1: 20, 2: 4, 3: 1}  # by the first byte's two low bits


def sox_module_dir():
    """sox's module folder, as libsox names it."""
    library = subprocess.run(["sh", "-c", "ldd \"$(command -v sox)\" | awk '/libsox\\.so/ { print $3 }'"],
                             capture_output=True, text=True, check=True).stdout.strip()
    return pathlib.Path(library).parent / "sox"


def enter_namespace(handler):
    """Runs this script again with the handler in place of sox's module folder; returns its exit status."""
    module_dir = sox_module_dir()
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
    if subprocess.run([*unshare, "true"], capture_output=True).returncode != 0:
        print("no private mount namespace can be made here: skipped")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        modules = pathlib.Path(scratch)
        for module in module_dir.glob("*.so"):
            if module.name != "libsox_fmt_g723.so":
                (modules / module.name).symlink_to(module)
        shutil.copy(handler, modules / "libsox_fmt_g723.so")
        script = f'mount --bind "$0" "$1" && exec "$2" "$3" "$4" "$5"'
        return subprocess.run([*unshare, "sh", "-c", script, str(modules), str(module_dir), sys.executable,
                               __file__, *sys.argv[1:3]], env={**os.environ, MODULE_DIR_VARIABLE: "1"}).returncode


def whole_frames(data):
    """The bytes of data up to the end of its last whole frame."""
    end = 0
    while end < len(data) and end + FRAME_BYTES[data[end] & 3] <= len(data):
        end += FRAME_BYTES[data[end] & 3]
    return data[:end]


class Case:
    def __init__(self, folder, g7231):
        self.folder, self.g7231 = folder, g7231

    def run(self, *command, ok=True):
        result = subprocess.run(command, cwd=self.folder, capture_output=True, text=True)
        if ok and result.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {result.stderr}")
        return result

    def path(self, name):
        return self.folder / name

    def program(self, *arguments):
        self.run(self.g7231, *arguments)

    def samples(self, name):
        return int(self.run("soxi", "-s", name).stdout)

    def decoded_raw(self, coded, raw):
        """sox's decoding of the file coded, as raw 16-bit samples; its standard error."""
        return self.run("sox", coded, "-t", "raw", "-e", "signed", "-b", "16", raw).stderr


RAW = ["-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1"]


def test_encoding_equals_program(case, speech):
    # 4321 samples: 18 whole frames and a partial one, dropped by both.
    case.path("input.pcm").write_bytes(speech[:4321 * 2])
    case.run("sox", *RAW, "input.pcm", "input.wav")
    for option, program_rate in ((None, "-rate63"), ("6.3", "-rate63"), ("5.3", "-rate53")):
        compression = ["-C", option] if option else []
        case.run("sox", "input.wav", *compression, "sox.g723")
        case.program("-e", program_rate, "input.pcm", "program.bit")
        assert case.path("sox.g723").read_bytes() == case.path("program.bit").read_bytes(), option
        case.run("sox", "input.wav", *compression, "-t", "g723", "typed.bin")
        assert case.path("typed.bin").read_bytes() == case.path("program.bit").read_bytes(), option


def test_decoding_equals_program(case, speech):
    # Every frame kind: both rates, and SID and untransmitted frames from -vad.
    case.path("speech.pcm").write_bytes(speech)
    stream = b""
    for arguments in (["-rate63", "-vad"], ["-rate53", "-vad"], ["-rate63"]):
        case.program("-e", *arguments, "speech.pcm", "part.bit")
        stream += case.path("part.bit").read_bytes()
    assert {FRAME_BYTES[byte & 3] for byte in whole_frames(stream)} >= {1, 4}, "no pause frames"
    case.path("mixed.g723").write_bytes(stream)
    case.program("-d", "mixed.g723", "program.pcm")
    expected = case.path("program.pcm").read_bytes()
    case.decoded_raw("mixed.g723", "sox.raw")
    assert case.path("sox.raw").read_bytes() == expected
    assert case.samples("mixed.g723") == len(expected) // 2
    # From a pipe, whose length cannot be measured beforehand.
    piped = subprocess.run(["sox", "-t", "g723", "-", "-t", "raw", "-"], input=stream, capture_output=True,
                           check=True).stdout
    assert piped == expected


def test_other_input_is_converted(case, speech):
    # 44.1 kHz stereo in: sox's own channels, rate and dither effects (repeatable
    # with -R) make 8 kHz mono, coded as the program codes the same conversion.
    case.path("speech.pcm").write_bytes(speech[:16000])
    case.run("sox", "-R", *RAW, "speech.pcm", "-r", "44100", "-c", "2", "stereo.wav")
    case.run("sox", "-R", "stereo.wav", "stereo.g723")
    case.run("sox", "-R", "stereo.wav", *RAW, "converted.pcm")
    case.program("-e", "converted.pcm", "program.bit")
    assert case.path("stereo.g723").read_bytes() == case.path("program.bit").read_bytes()
    assert case.samples("stereo.g723") == case.path("converted.pcm").stat().st_size // 2 // 240 * 240


def test_other_rates_are_refused(case, speech):
    case.path("input.pcm").write_bytes(speech[:4800])
    for option in ("4", "6.4", "-5.3"):
        result = case.run("sox", *RAW, "input.pcm", "-C", option, "refused.g723", ok=False)
        assert result.returncode != 0 and "-C 6.3" in result.stderr and "-C 5.3" in result.stderr, result.stderr
        assert not case.path("refused.g723").exists(), option


def test_damaged_files(case, speech):
    case.path("speech.pcm").write_bytes(speech[:2400 * 2])
    case.program("-e", "speech.pcm", "whole.bit")
    whole = case.path("whole.bit").read_bytes()
    # Arbitrary bytes (the recording's) read as some stream of frames, most often cut in the last one.
    arbitrary = speech[1000:4001]
    for name, data, frames in (("empty.g723", b"", b""), ("truncated.g723", whole + whole[:13], whole),
                               ("arbitrary.g723", arbitrary, whole_frames(arbitrary))):
        case.path(name).write_bytes(data)
        case.path("frames.bit").write_bytes(frames)
        case.program("-d", "frames.bit", "program.pcm")
        expected = case.path("program.pcm").read_bytes()
        warnings = case.decoded_raw(name, "sox.raw")
        assert case.path("sox.raw").read_bytes() == expected, name
        assert case.samples(name) == len(expected) // 2, name
        assert ("truncated last frame" in warnings) == (frames != data), (name, warnings)
        case.run("sox", name, "decoded.wav")
        assert case.samples("decoded.wav") == len(expected) // 2, name


def main():
    source, g7231 = pathlib.Path(sys.argv[1]), os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3 and MODULE_DIR_VARIABLE not in os.environ:
        return enter_namespace(os.path.abspath(sys.argv[3]))
    speech = (source / "samples" / "speech.pcm").read_bytes()
    tests = [value for name, value in globals().items() if name.startswith("test_")]
    failed = 0
    for test in tests:
        with tempfile.TemporaryDirectory() as folder:
            try:
                test(Case(pathlib.Path(folder), g7231), speech)
                print(f"ok {test.__name__}")
            except AssertionError as error:
                failed += 1
                print(f"FAILED {test.__name__}: {error}")
    print(f"{len(tests) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
