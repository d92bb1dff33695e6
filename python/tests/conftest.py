"""Shared helpers: the tickrack command of the same build, float WAV files, test signals."""
import os
import pathlib
import struct
import subprocess

import numpy as np
import pytest

import tickrack

BUILD = pathlib.Path(tickrack.__file__).resolve().parent.parent.parent
TICKRACK = pathlib.Path(os.environ.get("TICKRACK_COMMAND", BUILD / "host" / "tickrack"))

EFFECTS = ["protection", "parametric_eq", "expander", "orba", "eq7", "two_pole_filter"]


def write_float_wav(path, audio, rate=44100):
    """(channels, frames) or (frames,) float32 as a 32-bit float WAV (format 3)."""
    a = np.atleast_2d(np.asarray(audio, dtype=np.float32))
    data = np.ascontiguousarray(a.T).astype("<f4").tobytes()
    channels = a.shape[0]
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """A 32-bit float WAV as (channels, frames) float32 and its rate."""
    raw = pathlib.Path(path).read_bytes()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE"
    at, channels, rate, data = 12, None, None, None
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        body = raw[at + 8:at + 8 + size]
        if tag == b"fmt ":
            kind, channels, rate = struct.unpack("<HHI", body[:8])
            assert kind in (3, 0xFFFE)
        elif tag == b"data":
            data = np.frombuffer(body, dtype="<f4")
        at += 8 + size + (size & 1)
    return data.reshape(-1, channels).T.copy(), rate


def run_tickrack(*args, check=True):
    return subprocess.run([str(TICKRACK), "--no-progress", *map(str, args)], capture_output=True, text=True,
                          check=check)


def signal(channels, frames, seed=7):
    """Noise and a low tone at about -12 dBFS: something every machine changes."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames) / 44100.0
    tone = 0.25 * np.sin(2 * np.pi * 110 * t)
    x = 0.1 * rng.standard_normal((channels, frames)) + tone
    return x.astype(np.float32)


def same_bits(a, b):
    a, b = np.ascontiguousarray(a, np.float32), np.ascontiguousarray(b, np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


@pytest.fixture
def wav(tmp_path):
    def make(audio, name="in.wav"):
        path = tmp_path / name
        write_float_wav(path, audio)
        return path
    return make
