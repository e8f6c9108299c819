#!/usr/bin/env python3
"""Entry point: python3 simulator/orvsim.py --scenario demo ..."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orvsim.app import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
