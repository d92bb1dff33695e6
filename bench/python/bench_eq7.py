#!/usr/bin/python3
"""A 10-minute stereo file through EQ-7: tickrack from Python, the tickrack command (whole
process), and scipy.signal.sosfilt with the same seven sections; and the thread speed-up of
renders that let go of the Python lock.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_eq7.py [--minutes 10] [--build build]

The seven sections for sosfilt are measured from the machine itself: each band alone at its
gain, the others flat, answers an impulse with one biquad's response, whose first five samples
give its coefficients."""
import argparse
import os
import pathlib
import subprocess
import tempfile
import time
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.signal

import tickrack

BANDS = ["63 Hz", "160 Hz", "400 Hz", "1 kHz", "2.5 kHz", "6.3 kHz", "16 kHz"]
GAINS = ["+4 dB", "-3 dB", "+2 dB", "-6 dB", "+3 dB", "-2 dB", "+5 dB"]
RATE = 44100


def eq7(**kw):
    m = tickrack.load("eq7", **kw)
    for band, gain in zip(BANDS, GAINS):
        m[band] = gain
    return m


def measured_sections():
    """One row [b0 b1 b2 1 a1 a2] per band, from the band's impulse response alone."""
    rows = []
    for band, gain in zip(BANDS, GAINS):
        m = tickrack.load("eq7", ftz=False)
        m[band] = gain
        x = np.zeros(64, np.float64)
        x[0] = 1.0
        h = m(x, RATE).astype(np.float64)
        # h3 = -a1 h2 - a2 h1 and h4 = -a1 h3 - a2 h2
        a1, a2 = np.linalg.solve([[h[2], h[1]], [h[3], h[2]]], [-h[3], -h[4]])
        b0 = h[0]
        b1 = h[1] + a1 * b0
        b2 = h[2] + a1 * h[1] + a2 * b0
        rows.append([b0, b1, b2, 1.0, a1, a2])
    return np.array(rows)


def write_pcm16(path, audio):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(audio.shape[0])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes((np.clip(audio.T, -1, 1) * 32767).astype("<i2").tobytes())


def best(f, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--build", default=pathlib.Path(tickrack.__file__).resolve().parents[2])
    args = parser.parse_args()
    frames = int(args.minutes * 60 * RATE)
    rng = np.random.default_rng(1)
    x = (0.1 * rng.standard_normal((2, frames))).astype(np.float32)
    seconds = frames / RATE
    print(f"{args.minutes:g} minutes of stereo at {RATE} Hz ({frames} frames), EQ-7 with gains {GAINS}")

    m = eq7()
    t_array = best(lambda: m(x, RATE, reset=True))
    print(f"tickrack from Python, float32 array in memory:     {t_array:7.3f} s  ({seconds / t_array:6.0f}x real time)")

    sos = measured_sections()
    check = scipy.signal.sosfilt(sos, x[:, :RATE].astype(np.float64), axis=-1)
    ref = eq7(ftz=False)(x[:, :RATE], RATE)
    print(f"  (sosfilt with the measured sections vs the machine over 1 s: max difference {np.abs(check - ref).max():.2e})")
    x64 = x.astype(np.float64)
    t_sos64 = best(lambda: scipy.signal.sosfilt(sos, x64, axis=-1))
    t_sos32 = best(lambda: scipy.signal.sosfilt(sos.astype(np.float32), x, axis=-1))
    print(f"scipy.signal.sosfilt, 7 sections, float64:           {t_sos64:7.3f} s  ({seconds / t_sos64:6.0f}x real time)")
    print(f"scipy.signal.sosfilt, 7 sections, float32:           {t_sos32:7.3f} s  ({seconds / t_sos32:6.0f}x real time)")

    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "in.wav"
        write_pcm16(source, x)
        sets = [a for band, gain in zip(BANDS, GAINS) for a in ("--set", f"{band}={gain}")]
        command = [os.path.join(args.build, "host", "tickrack"), "--no-progress", "run", "eq7", str(source),
                   os.path.join(tmp, "cli.wav"), *sets]
        t_cli = best(lambda: subprocess.run(command, check=True, stdout=subprocess.DEVNULL))
        print(f"tickrack run, 16-bit WAV to WAV, whole process:      {t_cli:7.3f} s  ({seconds / t_cli:6.0f}x real time)")
        t_file = best(lambda: tickrack.batch([source], m, os.path.join(tmp, "py"), workers=1))
        print(f"tickrack.batch from Python, the same file to file:   {t_file:7.3f} s  ({seconds / t_file:6.0f}x real time)")
        same = (pathlib.Path(tmp) / "py" / "in.wav").read_bytes() == (pathlib.Path(tmp) / "cli.wav").read_bytes()
        print(f"  (the two output files are {'identical' if same else 'DIFFERENT'})")

    halves = np.array_split(x, 4, axis=-1)
    machines = [eq7() for _ in halves]
    one = best(lambda: [mm(h, RATE, reset=True) for mm, h in zip(machines, halves)])
    with ThreadPoolExecutor(2) as pool:
        two = best(lambda: list(pool.map(lambda p: p[0](p[1], RATE, reset=True), zip(machines, halves))))
    print(f"four quarters on one thread {one:.3f} s, on two threads {two:.3f} s: speed-up {one / two:.2f}x "
          f"({os.cpu_count()} cores, shared)")


if __name__ == "__main__":
    main()
