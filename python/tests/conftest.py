"""Shared fixtures: the sample recording and the command line g7231 (G7231_BINARY)."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import g7231

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def pytest_sessionstart(session):
    # The tests are for the installed package, never for the source folder beside them.
    assert not pathlib.Path(g7231.__file__).resolve().is_relative_to(SOURCE / "python"), g7231.__file__


@pytest.fixture(scope="session")
def speech():
    """samples/speech.pcm, 10.6 s at 8 kHz, as int16."""
    return np.fromfile(SOURCE / "samples" / "speech.pcm", dtype="<i2").astype(np.int16)


@pytest.fixture(scope="session")
def program():
    """Runs the command line g7231 on files: program(tmp_path, args) with file names relative to tmp_path."""
    binary = os.environ.get("G7231_BINARY")
    if not binary:
        pytest.fail("G7231_BINARY must name the command line g7231 built by CMake")

    def run(folder, *arguments):
        subprocess.run([binary, *arguments], cwd=folder, check=True, capture_output=True)
    return run


@pytest.fixture(scope="session")
def table_file():
    """The table set of version 1.0.0, as shipped."""
    return SOURCE / "codec" / "tables" / "previous" / "tables-1.0.0.tbl"
