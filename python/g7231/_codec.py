"""Errors, argument checks, table sets, and the streaming Encoder and Decoder."""
from __future__ import annotations

import ctypes
import numbers
import os
from typing import List, Optional, Union

import numpy as np
import numpy.typing as npt

from ._library import (DECODE, ENCODE, FRAME_BYTES, FRAME_SAMPLES, MAX_FRAME_BYTES, MESSAGE_BYTES, RATES,
                       UNTRANSMITTED, lib, loops)

FULL_SCALE = 32768.0  # a floating-point sample of 1.0 is this int16 value
TABLE_TEXT_LIMIT = 1 << 20  # bytes: the longest table file the library takes, as g7231.h states
PARSED_TEXT = "<memory>"  # how the library's messages name text parsed from memory


class Error(ValueError):
    """A bad argument or a stream the codec cannot take; the message names the argument."""


class TableError(Error):
    """A table file that is missing or faulty; the message is the loader's (file, line, table, row, entry)."""


class Tables:
    """A table set loaded from a table text file, shared by any number of channels.

    Parameters
    ----------
    path : str or os.PathLike
        A table text file (format: codec/tables/README.md of the sources) holding any of the
        nine designed tables; the others are the built-in ones.

    Raises
    ------
    TableError
        With the loader's message, naming the file, line, table, row and entry at fault.

    Notes
    -----
    The file is read once, so a pipe or FIFO works too (reading it blocks until a writer
    opens it), and the set is parsed from those bytes. A set pickles with that text, so it
    travels to processes on other machines.
    """

    def __init__(self, path: Union[str, os.PathLike]) -> None:
        self._handle = None
        self.path = os.fspath(path)
        try:
            with open(self.path, "rb") as file:
                text = file.read(TABLE_TEXT_LIMIT + 1)  # one byte more, which the parser refuses
        except OSError as error:
            raise TableError(f"{self.path}: cannot read: {error.strerror}") from None
        self._parse(text)

    def _parse(self, text: bytes) -> None:
        """Parses the set from the file's text, which it keeps; the loader's messages name the file."""
        self._text = text
        message = ctypes.create_string_buffer(MESSAGE_BYTES)
        self._handle = lib.g7231_tables_parse(text, len(text), message, MESSAGE_BYTES)
        if not self._handle:
            reason = message.value.decode(errors="replace")
            raise TableError(self.path + reason[len(PARSED_TEXT):] if reason.startswith(PARSED_TEXT) else reason)

    @classmethod
    def _parsed(cls, path: str, text: bytes) -> "Tables":
        """The set of a pickle."""
        tables = cls.__new__(cls)
        tables._handle, tables.path = None, path
        tables._parse(text)
        return tables

    def __del__(self) -> None:
        if self._handle:
            lib.g7231_tables_free(self._handle)

    def __reduce__(self):
        return (Tables._parsed, (self.path, self._text))

    def __repr__(self) -> str:
        return f"g7231.Tables({self.path!r})"


TablesLike = Union[Tables, str, os.PathLike, None]


def as_tables(tables: TablesLike) -> Optional[Tables]:
    """None, a loaded set, or the path of one to load."""
    if tables is None or isinstance(tables, Tables):
        return tables
    if isinstance(tables, (str, os.PathLike)):
        return Tables(tables)
    raise Error(f"tables must be a g7231.Tables, a path or None, not {type(tables).__name__}")


def _handle(tables: Optional[Tables]):
    return None if tables is None else tables._handle


def rate_code(rate: object) -> int:
    """The interface's code for a rate in kbit/s, 6.3 or 5.3."""
    if isinstance(rate, numbers.Real) and not isinstance(rate, bool) and rate in RATES:
        return RATES[float(rate)]
    raise Error(f"rate must be 6.3 or 5.3 (kbit/s), not {rate!r}")


def flag(value: object, name: str) -> int:
    """A True or False argument as 1 or 0."""
    if isinstance(value, (bool, np.bool_)):
        return int(value)
    raise Error(f"{name} must be True or False, not {value!r}")


def is_integer(value: object) -> bool:
    """An integer of any type but a boolean."""
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def count(value: object, name: str) -> int:
    """A number of frames: an integer of at least 0."""
    if is_integer(value) and value >= 0:
        return int(value)
    raise Error(f"{name} must be an integer of at least 0, not {value!r}")


def is_int16(array: np.ndarray) -> bool:
    """int16 samples in either byte order."""
    return array.dtype.kind == "i" and array.dtype.itemsize == 2


def signal(x: npt.ArrayLike, name: str, dimensions: tuple) -> np.ndarray:
    """x as an array of int16 or floating-point samples with one of the given numbers of dimensions."""
    array = np.asarray(x)
    if not is_int16(array) and array.dtype.kind != "f":
        raise Error(f"{name} must hold int16 or floating-point samples, not {array.dtype}")
    if array.ndim not in dimensions:
        shapes = " or ".join(f"{d}-D" for d in dimensions)
        raise Error(f"{name} must be {shapes}, not {array.ndim}-D")
    if array.dtype.kind == "f" and not np.isfinite(array).all():
        raise Error(f"{name} holds NaN or infinity")
    return array


def quantise(values: np.ndarray) -> np.ndarray:
    """Values on the int16 scale, rounded to nearest and clipped to the int16 range."""
    return np.clip(np.rint(values), -32768, 32767).astype(np.int16)


def to_int16(array: np.ndarray) -> np.ndarray:
    """Samples as int16: floating point is scaled by 32768, rounded to nearest and clipped."""
    if is_int16(array):
        return np.ascontiguousarray(array, dtype=np.int16)
    return quantise(np.asarray(array, dtype=np.float64) * FULL_SCALE)


def coded_bytes(data: object, name: str) -> np.ndarray:
    """A bytes-like object (bytes, bytearray, memoryview, uint8 array) as contiguous uint8."""
    if isinstance(data, np.ndarray):
        if data.dtype != np.uint8 or data.ndim != 1:
            raise Error(f"{name} must be bytes-like, not an array of {data.ndim}-D {data.dtype}")
        return np.ascontiguousarray(data)
    try:
        view = memoryview(data)  # type: ignore[arg-type]
    except TypeError:
        raise Error(f"{name} must be bytes-like, not {type(data).__name__}") from None
    return np.frombuffer(view.tobytes(), dtype=np.uint8)


class Channel:
    """One encoder or decoder of the C library, destroyed with this object."""

    def __init__(self, handle, destroy, tables: Optional[Tables]) -> None:
        self.handle = handle
        self._destroy = destroy  # takes NULL too
        self._tables = tables  # the set must outlive the channel
        if not handle:
            raise MemoryError("g7231: out of memory for a channel")

    def __del__(self) -> None:
        self._destroy(self.handle)


def encoder_channel(rate: int, vad: int, tables: Optional[Tables]) -> Channel:
    return Channel(lib.g7231_encoder_create_with_tables(rate, vad, _handle(tables)),
                   lib.g7231_encoder_destroy, tables)


def decoder_channel(tables: Optional[Tables]) -> Channel:
    return Channel(lib.g7231_decoder_create_with_tables(_handle(tables)), lib.g7231_decoder_destroy, tables)


def checked(result: int) -> int:
    """A frame loop's result; negative only when the library refuses a call it was given in good order."""
    if result < 0:
        raise RuntimeError(f"g7231: {lib.g7231_strerror(result).decode()}")
    return result


def encode_frames(channel: Channel, pcm: np.ndarray) -> tuple:
    """Codes whole frames of contiguous int16 pcm: (frames x 24 bytes, coded length of each)."""
    frames = len(pcm) // FRAME_SAMPLES
    out = np.zeros((frames, MAX_FRAME_BYTES), dtype=np.uint8)
    lengths = np.zeros(frames, dtype=np.intc)
    checked(loops.g7231py_encode_frames(ENCODE, channel.handle, pcm.ctypes.data, frames, out.ctypes.data,
                                        lengths.ctypes.data))
    return out, lengths


def joined(out: np.ndarray, lengths: np.ndarray) -> bytes:
    """The coded frames of encode_frames one after the other."""
    return out[np.arange(MAX_FRAME_BYTES) < lengths[:, None]].tobytes()


def whole_frames(data: np.ndarray) -> tuple:
    """The number of whole frames at the start of data, and the bytes they take."""
    taken = ctypes.c_size_t()
    frames = loops.g7231py_whole_frames(FRAME_BYTES, data.ctypes.data, len(data), ctypes.byref(taken))
    return frames, taken.value


def decode_frames(channel: Channel, data: Optional[np.ndarray], frames: int,
                  lost: Optional[np.ndarray] = None) -> np.ndarray:
    """Decodes frames frames of data (uint8; None when all are lost), those marked in lost (uint8) as lost."""
    pcm = np.empty(frames * FRAME_SAMPLES, dtype=np.int16)
    checked(loops.g7231py_decode_frames(DECODE, channel.handle, None if data is None else data.ctypes.data,
                                        0 if data is None else len(data),
                                        None if lost is None else lost.ctypes.data, frames, pcm.ctypes.data))
    return pcm


def truncation(data: np.ndarray, offset: int) -> str:
    size = lib.g7231_frame_bytes(int(data[offset]))
    return (f"data: truncated frame at byte {offset}: a {size}-byte frame "
            f"with {len(data) - offset} bytes left")


class _OwnChannel:
    """A coder that owns the state of its C channel: copying it would code two streams on one state."""

    def __reduce_ex__(self, protocol):
        raise TypeError(f"a g7231.{type(self).__name__} cannot be copied or pickled: it holds the state of "
                        f"one C channel; make a new one")


class Encoder(_OwnChannel):
    """A streaming encoder: one channel, samples in, coded frames out.

    Parameters
    ----------
    rate : float
        6.3 (MP-MLQ, 24-byte frames) or 5.3 (ACELP, 20-byte frames), in kbit/s.
    vad : bool
        Silence compression: pauses are coded as 4-byte SID frames or 1-byte untransmitted frames.
    tables : Tables, path or None
        The table set to code with; None is the built-in trained set.

    Notes
    -----
    Frames are 240 samples (30 ms at 8 kHz). Samples short of a whole frame wait for the next
    call or for `flush`. A refused call leaves the encoder as it was. Encoders on separate threads
    code at the same time; one encoder must not be used by two threads at once. An encoder cannot
    be copied or pickled (TypeError): it holds the state of its stream.
    """

    def __init__(self, rate: float = 6.3, vad: bool = False, tables: TablesLike = None) -> None:
        code = rate_code(rate)
        self._channel = encoder_channel(code, flag(vad, "vad"), as_tables(tables))
        self._rate = float(rate)
        self._waiting = np.zeros(0, dtype=np.int16)

    @property
    def rate(self) -> float:
        """The rate in kbit/s, 6.3 or 5.3; a new rate applies from the next frame on."""
        return self._rate

    @rate.setter
    def rate(self, rate: float) -> None:
        lib.g7231_encoder_set_rate(self._channel.handle, rate_code(rate))
        self._rate = float(rate)

    def _code(self, pcm: npt.ArrayLike) -> tuple:
        samples = np.concatenate([self._waiting, to_int16(signal(pcm, "pcm", (1,)))])
        whole = len(samples) - len(samples) % FRAME_SAMPLES
        coded = encode_frames(self._channel, samples[:whole])
        self._waiting = samples[whole:].copy()
        return coded

    def encode(self, pcm: npt.ArrayLike) -> bytes:
        """Codes every whole frame of what waits and `pcm`.

        Parameters
        ----------
        pcm : array_like
            1-D samples at 8 kHz: int16, or floating point with full scale 1.0 (scaled by 32768,
            rounded to nearest, clipped to the int16 range).

        Returns
        -------
        bytes
            The coded frames one after the other (24, 20, 4 or 1 bytes each).
        """
        return joined(*self._code(pcm))

    def frames(self, pcm: npt.ArrayLike) -> List[bytes]:
        """As `encode`, one bytes object per coded frame (one per 240 samples), for packetisers."""
        out, lengths = self._code(pcm)
        return [row[:length].tobytes() for row, length in zip(out, lengths)]

    def flush(self) -> bytes:
        """Pads the samples that wait with zeros to a whole frame and codes it (b"" when none wait)."""
        if len(self._waiting) == 0:
            return b""
        return self.encode(np.zeros(FRAME_SAMPLES - len(self._waiting), dtype=np.int16))


class Decoder(_OwnChannel):
    """A streaming decoder: one channel, coded frames in, 8 kHz int16 samples out.

    Parameters
    ----------
    tables : Tables, path or None
        The table set the stream was coded with; None is the built-in trained set.

    Notes
    -----
    Every frame gives 240 samples (30 ms at 8 kHz). A partial frame at the end of `decode`'s
    data waits for the rest in the next call. A refused call leaves the decoder as it was. Decoders
    on separate threads decode at the same time; one decoder must not be used by two threads at once.
    A decoder cannot be copied or pickled (TypeError): it holds the state of its stream.
    """

    def __init__(self, tables: TablesLike = None) -> None:
        self._channel = decoder_channel(as_tables(tables))
        self._waiting = np.zeros(0, dtype=np.uint8)

    def decode(self, data: object) -> np.ndarray:
        """Decodes every whole frame of what waits and `data` (bytes-like), in turn.

        Returns
        -------
        numpy.ndarray
            int16 samples at 8 kHz, 240 per frame.
        """
        stream = np.concatenate([self._waiting, coded_bytes(data, "data")])
        frames, end = whole_frames(stream)
        pcm = decode_frames(self._channel, stream, frames)
        self._waiting = stream[end:].copy()
        return pcm

    def _frames_without_data(self, frames: object, name: str) -> int:
        """The count of frames for conceal or untransmitted, refused while a partial frame waits."""
        frames = count(frames, "frames")
        if len(self._waiting):
            raise Error(f"{name}: {len(self._waiting)} bytes of a partial frame wait for the rest")
        return frames

    def conceal(self, frames: int = 1) -> np.ndarray:
        """Conceals packets that never arrived, from the frames before.

        Parameters
        ----------
        frames : int
            Number of lost frames (30 ms each).

        Returns
        -------
        numpy.ndarray
            int16 samples at 8 kHz, 240 per frame.
        """
        frames = self._frames_without_data(frames, "conceal")
        return decode_frames(self._channel, None, frames, np.ones(frames, dtype=np.uint8))

    def untransmitted(self, frames: int = 1) -> np.ndarray:
        """Decodes frames the sender left out during a pause (silence compression): the comfort
        noise goes on as the sender's encoder assumes. These are not losses.

        Parameters
        ----------
        frames : int
            Number of untransmitted frames (30 ms each).

        Returns
        -------
        numpy.ndarray
            int16 samples at 8 kHz, 240 per frame.
        """
        frames = self._frames_without_data(frames, "untransmitted")
        return decode_frames(self._channel, np.full(frames, UNTRANSMITTED, dtype=np.uint8), frames)


def frame_bytes(first_byte: int) -> int:
    """Length in bytes of the coded frame that starts with `first_byte` (0 to 255): 24 (6.3 kbit/s),
    20 (5.3 kbit/s), 4 (SID) or 1 (untransmitted)."""
    if is_integer(first_byte) and 0 <= first_byte <= 255:
        return lib.g7231_frame_bytes(int(first_byte))
    raise Error(f"first_byte must be an integer from 0 to 255, not {first_byte!r}")


def encode(pcm: npt.ArrayLike, rate: float = 6.3, vad: bool = False, tables: TablesLike = None) -> bytes:
    """Codes a signal frame after frame.

    Parameters
    ----------
    pcm : array_like
        1-D samples at 8 kHz: int16, or floating point with full scale 1.0 (scaled by 32768,
        rounded to nearest, clipped to the int16 range).
    rate : float
        6.3 or 5.3 kbit/s.
    vad : bool
        Silence compression (SID and untransmitted frames during pauses).
    tables : Tables, path or None
        The table set; None is the built-in trained set.

    Returns
    -------
    bytes
        One coded frame per 240 samples (30 ms). A last partial frame is padded with zeros, so no
        sample is lost (the command line ``g7231 -e`` drops it instead).
    """
    encoder = Encoder(rate, vad, tables)
    return encoder.encode(pcm) + encoder.flush()


def decode(data: object, tables: TablesLike = None) -> np.ndarray:
    """Decodes every frame of a coded stream in turn.

    Parameters
    ----------
    data : bytes-like
        Coded frames one after the other.
    tables : Tables, path or None
        The table set the stream was coded with; None is the built-in trained set.

    Returns
    -------
    numpy.ndarray
        int16 samples at 8 kHz, 240 per frame.

    Raises
    ------
    Error
        For a truncated last frame, naming its byte offset.
    """
    stream = coded_bytes(data, "data")
    frames, end = whole_frames(stream)
    if end < len(stream):
        raise Error(truncation(stream, end))
    return decode_frames(decoder_channel(as_tables(tables)), stream, frames)
