"""The batch command: every sound file of the inputs through `roundtrip`, into an output folder."""
from __future__ import annotations

import argparse
import concurrent.futures
import hashlib
import os
import re
import stat
import sys
import threading
from typing import Dict, List, Optional, Sequence, Tuple

from ._simulate import checked_sample_rate, roundtrip

# Sample formats read as int16, so that their samples pass unscaled.
INT16_SUBTYPES = {"PCM_16"}


def sound_extensions() -> set:
    """File name extensions of the formats libsndfile reads, lower case."""
    import soundfile
    return {name.lower() for name in soundfile.available_formats()} | {"aif", "oga", "opus"}


def is_regular_file(path: str) -> bool:
    """Whether path is a regular file or a link to one; OSError for a link to nothing or a link loop."""
    return stat.S_ISREG(os.stat(path).st_mode)


def collect(inputs: Sequence[str]) -> Tuple[List[Tuple[str, str]], List[Tuple[str, str]]]:
    """(input path, relative output name) of every file, and (input, reason) of inputs refused.

    A file given by name keeps its base name; a folder is walked recursively for regular files
    with a sound file extension, named relative to the folder. FIFOs, devices and sockets are
    refused when named and passed over in a walk, where reading them could wait for ever; a link
    that leads nowhere is refused."""
    extensions = sound_extensions()
    files, refused = [], []
    for given in inputs:
        if os.path.isdir(given):
            for folder, subfolders, names in os.walk(given):
                subfolders.sort()
                for name in sorted(names):
                    if name.rpartition(".")[2].lower() in extensions:
                        path = os.path.join(folder, name)
                        try:
                            if is_regular_file(path):
                                files.append((path, os.path.relpath(path, given).replace(os.sep, "/")))
                        except OSError as error:
                            refused.append((path, f"cannot open: {error.strerror}"))
        elif not os.path.lexists(given):
            refused.append((given, "no such file or folder"))
        else:
            try:
                if is_regular_file(given):
                    files.append((given, os.path.basename(given)))
                else:
                    refused.append((given, "not a regular file or a folder (a FIFO or device is not read)"))
            except OSError as error:
                refused.append((given, f"cannot open: {error.strerror}"))
    return files, refused


def file_seed(seed: int, name: str) -> int:
    """The loss seed of one file, from the command's seed and its relative name."""
    digest = hashlib.sha256(os.fsencode(f"{seed}/{name}")).digest()  # a name's bytes as the file system has them
    return int.from_bytes(digest[:8], "little")


def cut_short(log: str) -> Optional[str]:
    """What libsndfile's log of opening a file says of data it announces but lacks, or None."""
    found = re.search(r"^data : (\d+) \(should be (\d+)\)", log, re.M)
    if found and int(found.group(1)) > int(found.group(2)):
        return f"cut short: its header announces {found.group(1)} bytes of samples, it holds {found.group(2)}"
    return None


def code_file(source: str, target: str, inputs: set, options: argparse.Namespace, seed: int) -> Optional[str]:
    """Reads source, codes it and writes target in the same format, subtype, rate and channels.
    Returns a warning for an input that is damaged but coded as far as it goes, or None."""
    import soundfile
    if os.path.exists(target) and file_key(target) in inputs:
        raise OSError("the output would write over an input")
    # Paths go to libsndfile as bytes, so that names that are not UTF-8 pass unchanged.
    with soundfile.SoundFile(os.fsencode(source)) as sound:
        sample_rate, file_format, subtype = checked_sample_rate(sound.samplerate), sound.format, sound.subtype
        warning = cut_short(sound.extra_info)
        dtype = "int16" if subtype in INT16_SUBTYPES else "float64"
        samples = sound.read(dtype=dtype, always_2d=True)
    heard = roundtrip(samples.T, sample_rate, rate=options.rate, vad=options.vad, loss=options.loss, seed=seed)
    folder = os.path.dirname(target) or "."
    os.makedirs(folder, exist_ok=True)
    # Written whole under another name first, so that a failure leaves no partial file,
    # and renamed: a link at the target is replaced, never written through.
    partial = os.path.join(folder, f".{os.path.basename(target)}.{os.getpid()}.{threading.get_ident()}.partial")
    try:
        soundfile.write(os.fsencode(partial), heard.T, sample_rate, subtype=subtype, format=file_format)
        os.replace(partial, target)
    except BaseException:
        if os.path.exists(partial):
            os.unlink(partial)
        raise
    return warning


def file_key(path: str) -> Tuple[int, int]:
    status = os.stat(path)
    return status.st_dev, status.st_ino


def probability(text: str) -> float:
    value = float(text)
    if not 0.0 <= value <= 1.0:
        raise argparse.ArgumentTypeError(f"must be within [0, 1], not {text}")
    return value


def job_count(text: str) -> int:
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {text}")
    return value


def parser() -> argparse.ArgumentParser:
    main = argparse.ArgumentParser(prog="python -m g7231", description="G.723.1 speech codec for recordings.")
    commands = main.add_subparsers(dest="command", required=True)
    command = commands.add_parser(
        "roundtrip", help="code every sound file through the codec",
        description="Writes every sound file (WAV, FLAC, OGG, ...; any rate and channels; folders are walked "
                    "recursively) as heard through the codec into OUTDIR under the same relative name, "
                    "format, rate, channels and subtype.")
    command.add_argument("--rate", type=float, choices=(6.3, 5.3), default=6.3, help="kbit/s (default 6.3)")
    command.add_argument("--vad", action="store_true", help="silence compression")
    command.add_argument("--loss", type=probability, default=0.0, metavar="P",
                         help="probability that a 30 ms frame is lost (default 0)")
    command.add_argument("--seed", type=int, default=0, metavar="N",
                         help="seed of the losses; each file's is derived from it and the file's relative "
                              "name (default 0)")
    command.add_argument("--jobs", type=job_count, default=len(os.sched_getaffinity(0)), metavar="N",
                         help="files coded at once, on threads (default: the cores)")
    command.add_argument("inputs", nargs="+", metavar="INPUT", help="sound files or folders")
    command.add_argument("-o", dest="outdir", required=True, metavar="OUTDIR", help="output folder")
    return main


def main(arguments: Optional[Sequence[str]] = None) -> int:
    options = parser().parse_args(arguments)
    from tqdm import tqdm
    files, refused = collect(options.inputs)
    failures, warnings = list(refused), []
    inputs = {file_key(path) for path, _ in files}
    targets: Dict[str, str] = {}  # output name to the first input of that name
    for path, name in files:
        if name in targets:
            failures.append((path, f"the same output name as {targets[name]}"))
        else:
            targets[name] = path
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool, \
            tqdm(total=len(targets), unit="file", disable=not sys.stderr.isatty()) as progress:
        pending = {pool.submit(code_file, path, os.path.join(options.outdir, name), inputs, options,
                               file_seed(options.seed, name)): path for name, path in targets.items()}
        for job in concurrent.futures.as_completed(pending):
            if job.exception() is not None:
                failures.append((pending[job], str(job.exception())))
            elif job.result() is not None:
                warnings.append((pending[job], job.result()))
            progress.update()
    for path, warning in sorted(warnings):
        print(f"{path}: warning: {warning}; written as far as it goes", file=sys.stderr)
    for path, reason in sorted(failures):
        print(f"{path}: {reason}", file=sys.stderr)
    if failures:
        print(f"{len(failures)} of {len(files) + len(refused)} inputs failed", file=sys.stderr)
    return 1 if failures else 0
