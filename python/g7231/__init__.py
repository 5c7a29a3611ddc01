"""G.723.1 speech codec (6.3 and 5.3 kbit/s, silence compression) for numpy arrays.

`roundtrip` gives a signal as heard through the codec at any sampling rate; `encode` and
`decode` code 8 kHz signals and streams; `Encoder` and `Decoder` stream frame by frame for
VoIP tools; ``python -m g7231 roundtrip`` codes folders of recordings. Every coded byte and
sample comes from the C library libg7231.
"""
from ._codec import Decoder, Encoder, Error, TableError, Tables, decode, encode, frame_bytes
from ._library import lib as _lib
from ._simulate import roundtrip

__version__: str = _lib.g7231_version().decode()

__all__ = ["Decoder", "Encoder", "Error", "TableError", "Tables", "decode", "encode", "frame_bytes",
           "roundtrip", "__version__"]
