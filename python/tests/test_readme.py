"""The python and "sh python" blocks of README.md and python/README.md run, in order."""
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest
import soundfile
from scipy.signal import resample_poly

from conftest import SOURCE

BLOCK = re.compile(r"^```(python|sh python)\n(.*?)^```$", re.S | re.M)


@pytest.fixture()
def scratch(tmp_path, speech):
    """speech.pcm, speech.wav (16 kHz stereo) and a folder recordings/ holding WAV and FLAC files."""
    shutil.copyfile(SOURCE / "samples" / "speech.pcm", tmp_path / "speech.pcm")
    wide = np.rint(resample_poly(speech.astype(float), 2, 1)).astype(np.int16)
    soundfile.write(tmp_path / "speech.wav", np.stack([wide, wide], axis=1), 16000)
    (tmp_path / "recordings" / "more").mkdir(parents=True)
    soundfile.write(tmp_path / "recordings" / "a.wav", speech, 8000)
    soundfile.write(tmp_path / "recordings" / "more" / "b.flac", wide, 16000)
    return tmp_path


@pytest.mark.parametrize("readme", ["README.md", "python/README.md"])
def test_examples_run(readme, scratch, monkeypatch):
    monkeypatch.chdir(scratch)
    blocks = BLOCK.findall((SOURCE / readme).read_text())
    assert blocks
    namespace = {"__name__": "readme"}
    path = os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"]
    for kind, code in blocks:
        if kind == "python":
            exec(compile(code, readme, "exec"), namespace)
        else:
            subprocess.run(["sh", "-eu", "-c", code], check=True, env=dict(os.environ, PATH=path))
