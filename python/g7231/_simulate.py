"""roundtrip: a signal as heard through the codec, with resampling, alignment and frame loss."""
from __future__ import annotations

import math
import numbers
from typing import Optional, Union

import numpy as np
import numpy.typing as npt

from ._codec import (FULL_SCALE, Error, TablesLike, as_tables, checked, decoder_channel, encoder_channel, flag,
                     is_int16, is_integer, quantise, rate_code, signal, to_int16)
from ._library import DECODE, DELAY_SAMPLES, ENCODE, FRAME_SAMPLES, SAMPLE_RATE, loops


#: Sampling rates taken, in Hz. The cost of resampling grows with the rate (and with the
#: rate's factors: 383999 Hz takes the longest), so rates beyond these are refused.
LOWEST_RATE, HIGHEST_RATE = 1000, 384000


def checked_sample_rate(sample_rate: object) -> int:
    """A sampling rate in Hz: an integer from LOWEST_RATE to HIGHEST_RATE."""
    if not is_integer(sample_rate) or sample_rate <= 0:
        raise Error(f"sample_rate must be a positive integer (Hz), not {sample_rate!r}")
    if not LOWEST_RATE <= sample_rate <= HIGHEST_RATE:
        raise Error(f"sample_rate must be from {LOWEST_RATE} to {HIGHEST_RATE} (Hz), not {sample_rate}")
    return int(sample_rate)


def _lost_frames(loss: object, seed: object, channels: int, frames: int) -> np.ndarray:
    """A (channels, frames) boolean array, True for the frames decoded as lost."""
    if isinstance(loss, (np.ndarray, list, tuple)):
        mask = np.asarray(loss)
        if mask.dtype != np.bool_:
            raise Error(f"loss as a mask must be boolean, not {mask.dtype}")
        if mask.shape not in ((frames,), (channels, frames)):
            raise Error(f"loss as a mask must have shape ({frames},) or ({channels}, {frames}) "
                        f"(frames of 240 samples covering the input and the codec's delay), not {mask.shape}")
        return np.broadcast_to(mask, (channels, frames))
    if not isinstance(loss, numbers.Real) or isinstance(loss, (bool, np.bool_)) or not 0.0 <= loss <= 1.0:
        raise Error(f"loss must be a probability within [0, 1] or a boolean mask of frames, not {loss!r}")
    try:
        generator = np.random.default_rng(seed)  # type: ignore[arg-type]
    except (TypeError, ValueError) as error:
        raise Error(f"seed must be an integer, a SeedSequence or None: {error}") from None
    if loss == 0.0:
        return np.zeros((channels, frames), dtype=bool)
    return generator.random((channels, frames)) < loss


def _code_channel(pcm: np.ndarray, rate: int, vad: int, lost: np.ndarray, tables) -> np.ndarray:
    """Encodes and decodes whole frames of contiguous int16 pcm, frame by frame, in one call."""
    encoder, decoder = encoder_channel(rate, vad, tables), decoder_channel(tables)
    out = np.empty_like(pcm)
    flags = np.ascontiguousarray(lost, dtype=np.uint8)
    checked(loops.g7231py_roundtrip_frames(ENCODE, DECODE, encoder.handle, decoder.handle, pcm.ctypes.data,
                                           flags.ctypes.data, len(flags), out.ctypes.data))
    return out


def roundtrip(x: npt.ArrayLike, sample_rate: int, *, rate: float = 6.3, vad: bool = False,
              loss: Union[float, npt.ArrayLike] = 0.0, seed: Optional[object] = None,
              preserve_delay: bool = False, tables: TablesLike = None) -> np.ndarray:
    """The signal as heard through the codec: encoded and decoded again.

    Parameters
    ----------
    x : array_like
        Shape ``(n,)`` or ``(channels, n)``; each channel is coded by its own encoder and decoder.
        int16, or floating point with full scale 1.0 (scaled by 32768, rounded to nearest and
        clipped to the int16 range).
    sample_rate : int
        Sampling rate of `x` in Hz, from 1000 to 384000 (others raise `Error`, before any work).
        At 8000 nothing is resampled; any other rate is resampled to 8 kHz and back with
        ``scipy.signal.resample_poly`` (a polyphase FIR filter, Kaiser window with beta 5.0), and
        the result rounded to int16 values.
    rate : float
        6.3 or 5.3 kbit/s.
    vad : bool
        Silence compression. Its untransmitted frames continue the comfort noise; they are not losses.
    loss : float or array_like of bool
        Probability that a frame (30 ms) is lost, drawn per channel and frame as
        ``numpy.random.default_rng(seed).random((channels, frames)) < loss``; or a boolean mask
        (True = lost) of shape ``(frames,)`` for every channel or ``(channels, frames)``, where
        ``frames = ceil((m + 60) / 240)`` for the ``m`` samples of a channel at 8 kHz (0 for no
        samples). Lost frames are concealed by the decoder from the frames before.
    seed : int, numpy.random.SeedSequence or None
        Seed of the loss draws; the same seed gives the same output.
    preserve_delay : bool
        False: the output is aligned with the input (the codec's delay of 60 samples at 8 kHz is
        removed). True: the output is the first n decoded samples, lagging by that delay.
    tables : Tables, path or None
        The table set; None is the built-in trained set.

    Returns
    -------
    numpy.ndarray
        The decoded signal with the shape and dtype of `x` (floating point: int16 values / 32768).

    Notes
    -----
    At 8 kHz each channel is padded with zeros to whole frames of 240 samples covering n + 60
    samples, coded, and decoded; the first 60 decoded samples are dropped and the rest cut to n.
    With int16 samples this equals ``g7231 -e`` then ``g7231 -d`` of the padded input, so shifted.
    """
    sample_rate = checked_sample_rate(sample_rate)
    array = signal(x, "x", (1, 2))
    code = rate_code(rate)
    vad_on = flag(vad, "vad")
    keep_delay = flag(preserve_delay, "preserve_delay")
    table_set = as_tables(tables)
    channels_in = np.atleast_2d(array)
    channels, n = channels_in.shape
    if n == 0 or channels == 0:
        _lost_frames(loss, seed, channels, 0)
        return array.copy()
    if sample_rate == SAMPLE_RATE:
        narrow = to_int16(channels_in)
    else:
        from scipy.signal import resample_poly
        divisor = math.gcd(sample_rate, SAMPLE_RATE)
        up, down = SAMPLE_RATE // divisor, sample_rate // divisor
        scale = 1.0 if is_int16(array) else FULL_SCALE
        narrow = quantise(resample_poly(np.asarray(channels_in, dtype=np.float64) * scale, up, down, axis=-1))
    m = narrow.shape[1]
    frames = -(-(m + DELAY_SAMPLES) // FRAME_SAMPLES)
    lost = _lost_frames(loss, seed, channels, frames)
    padded = np.zeros((channels, frames * FRAME_SAMPLES), dtype=np.int16)
    padded[:, :m] = narrow
    decoded = np.stack([_code_channel(padded[c], code, vad_on, lost[c], table_set) for c in range(channels)])
    start = 0 if keep_delay else DELAY_SAMPLES
    heard = decoded[:, start:start + m]
    if sample_rate != SAMPLE_RATE:
        heard = quantise(resample_poly(heard.astype(np.float64), down, up, axis=-1)[:, :n])
    result = heard.reshape(array.shape)
    return (result if is_int16(array) else result / FULL_SCALE).astype(array.dtype)
