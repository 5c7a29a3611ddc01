"""The C library libg7231.so.1 through ctypes: loading and the function prototypes.

ctypes releases the GIL for the length of every call into a CDLL. The frame loops
of libg7231frames.so (src/frame_loops.c) code many frames in one call through the
loaded library's functions, so channels on separate threads code at the same time.
"""
from __future__ import annotations

import ctypes
import os
import pathlib

#: The copy bundled with the package; the environment variable G7231_LIBRARY names another.
#: A package built without a copy (a distribution's) loads the system's by its soname.
BUNDLED = pathlib.Path(__file__).with_name("libg7231.so.1")
SYSTEM = "libg7231.so.1"
FRAME_LOOPS = pathlib.Path(__file__).with_name("libg7231frames.so")

MESSAGE_BYTES = 1024  # room for a table loader's message


def _load(path: str) -> ctypes.CDLL:
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(f"g7231: can't load the C library {path}: {error}") from error


lib = _load(os.environ.get("G7231_LIBRARY") or (str(BUNDLED) if BUNDLED.exists() else SYSTEM))
loops = _load(str(FRAME_LOOPS))

_pointer = ctypes.c_void_p
_prototypes = {
    "g7231_version": (ctypes.c_char_p, []),
    "g7231_encoder_create_with_tables": (_pointer, [ctypes.c_int, ctypes.c_int, _pointer]),
    "g7231_encoder_set_rate": (ctypes.c_int, [_pointer, ctypes.c_int]),
    "g7231_encode": (ctypes.c_int, [_pointer, _pointer, _pointer]),
    "g7231_encoder_destroy": (None, [_pointer]),
    "g7231_decoder_create_with_tables": (_pointer, [_pointer]),
    "g7231_decode": (ctypes.c_int, [_pointer, _pointer, ctypes.c_size_t, ctypes.c_int, _pointer]),
    "g7231_decoder_destroy": (None, [_pointer]),
    "g7231_tables_load": (_pointer, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]),
    "g7231_tables_parse": (_pointer, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]),
    "g7231_tables_free": (None, [_pointer]),
    "g7231_frame_bytes": (ctypes.c_int, [ctypes.c_uint8]),
    "g7231_strerror": (ctypes.c_char_p, [ctypes.c_int]),
}
_loop_prototypes = {
    "g7231py_whole_frames": (ctypes.c_size_t, [_pointer] * 2 + [ctypes.c_size_t, _pointer]),
    "g7231py_encode_frames": (ctypes.c_int, [_pointer] * 3 + [ctypes.c_size_t] + [_pointer] * 2),
    "g7231py_decode_frames": (ctypes.c_long, [_pointer] * 3 + [ctypes.c_size_t, _pointer, ctypes.c_size_t, _pointer]),
    "g7231py_roundtrip_frames": (ctypes.c_int, [_pointer] * 6 + [ctypes.c_size_t, _pointer]),
}
for _library, _table in ((lib, _prototypes), (loops, _loop_prototypes)):
    for _name, (_result, _arguments) in _table.items():
        try:
            _function = getattr(_library, _name)
        except AttributeError:
            raise ImportError(f"g7231: {_library._name} has no {_name}; it is older than this package") from None
        _function.restype = _result
        _function.argtypes = _arguments

#: The loaded library's functions, for the frame loops.
ENCODE = ctypes.cast(lib.g7231_encode, ctypes.c_void_p).value
DECODE = ctypes.cast(lib.g7231_decode, ctypes.c_void_p).value
FRAME_BYTES = ctypes.cast(lib.g7231_frame_bytes, ctypes.c_void_p).value


def _constant(name: str) -> int:
    """One of the header's constants, as the frame loops, compiled against it, export it."""
    return ctypes.c_int.in_dll(loops, f"g7231py_{name}").value


SAMPLE_RATE = _constant("sample_rate")  # Hz
FRAME_SAMPLES = _constant("frame_samples")  # samples per frame, 30 ms
MAX_FRAME_BYTES = _constant("max_frame_bytes")  # longest coded frame (6.3 kbit/s)
DELAY_SAMPLES = _constant("delay_samples")  # decoded speech lags the encoder's input by this many samples
UNTRANSMITTED = _constant("untransmitted")  # the 1-byte frame a sender leaves out during a pause
RATES = {6.3: _constant("rate_63"), 5.3: _constant("rate_53")}  # kbit/s to the interface's rate codes
