"""python -m g7231 roundtrip ...: see g7231._batch."""
import sys

from ._batch import main

sys.exit(main())
