"""Pictures of what a setting does, measured by running signals through the machine.

    tickrack.plot.response(eq)          magnitude response from an impulse (dB over Hz)
    tickrack.plot.level_curve(exp)      static level curve: steady tone in, level out (dB over dB)
    tickrack.plot.level_over_time(m)    level of noise through the machine with its automation

Each measures a copy of the machine (settings and saved state, from tick 0), so the machine
given is left as it was. The measure_* functions give the numbers without drawing.
The console command `tickrack-plot` draws them into a PNG or SVG file."""

import argparse
import pickle
import sys

import numpy as np

from . import Error, load

RATE = 44100


def _fresh(machine):
    copy = pickle.loads(pickle.dumps(machine))
    copy.reset()
    return copy


def _db(x, floor=-200.0):
    return np.maximum(20 * np.log10(np.maximum(np.abs(x), 1e-12)), floor)


def _rms(x):
    return np.sqrt(np.mean(np.square(x, dtype=np.float64)))


def measure_response(machine, rate=RATE, length=1 << 15, settle_seconds=2.0, amplitude=0.25):
    """(frequencies in Hz, gain in dB): the spectrum of the machine's answer to an impulse.

    The impulse comes after `settle_seconds` of silence, so that machines that fade in or
    glide to their settings have arrived there."""
    m = _fresh(machine)
    settle = int(settle_seconds * rate)
    x = np.zeros(settle + length, np.float64)
    x[settle] = amplitude
    y = np.atleast_2d(m(x, rate))[0, settle:] / amplitude
    spectrum = np.fft.rfft(y)
    freqs = np.fft.rfftfreq(length, 1.0 / rate)
    return freqs[1:], _db(spectrum[1:])


def measure_level_curve(machine, levels_db=None, rate=RATE, seconds=0.5, frequency=1000.0, stereo=True):
    """(input level dBFS, output level dBFS) of a steady tone, measured over the last quarter
    of each render (long enough for a follower or envelope to settle); silence is -120 dB."""
    levels_db = np.arange(-80.0, 0.5, 1.0) if levels_db is None else np.asarray(levels_db, float)
    t = np.arange(int(seconds * rate)) / rate
    tone = np.sqrt(2) * np.sin(2 * np.pi * frequency * t)  # RMS 1, so its level is the amplitude's
    tail = slice(3 * len(t) // 4, None)
    out = []
    for level in levels_db:
        x = (10 ** (level / 20) * tone).astype(np.float32)
        if stereo:
            x = np.stack([x, x])
        y = np.atleast_2d(_fresh(machine)(x, rate))
        out.append(_rms(y[0, tail]))
    return levels_db, _db(np.array(out), floor=-120.0)


def measure_level_over_time(machine, seconds=4.0, rate=RATE, window_seconds=0.01, seed=1):
    """(time in s, level dBFS per window) of white noise at -12 dBFS RMS through the machine,
    with the automation it was given; also the tick length in seconds."""
    m = _fresh(machine)
    rng = np.random.default_rng(seed)
    x = (0.25 * rng.standard_normal(int(seconds * rate))).astype(np.float32)
    y = np.atleast_2d(m(np.stack([x, x]), rate))[0]
    window = max(1, int(window_seconds * rate))
    frames = len(y) // window * window
    rms = np.sqrt(np.mean(np.square(y[:frames].reshape(-1, window), dtype=np.float64), axis=1))
    times = (np.arange(len(rms)) + 0.5) * window / rate
    return times, _db(rms, floor=-120.0), m.samples_per_tick / rate


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.figure(figsize=(7, 4)).add_subplot()


def _title(machine, what):
    if hasattr(machine, "display_name"):
        return f"{machine.display_name}: {what}"
    return " -> ".join(machine[i].display_name for i in range(len(machine))) + f": {what}"  # a Chain


def response(machine, ax=None, **measure):
    """Draws the measured magnitude response; returns the Axes."""
    freqs, db = measure_response(machine, **measure)
    ax = _axes(ax)
    ax.semilogx(freqs, db)
    ax.set_xlim(20, freqs[-1])
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("gain (dB)")
    ax.set_title(_title(machine, "magnitude response (impulse)"))
    ax.grid(True, which="both", alpha=0.3)
    return ax


def level_curve(machine, ax=None, **measure):
    """Draws the static level curve, beside the line of no change; returns the Axes."""
    levels, out = measure_level_curve(machine, **measure)
    ax = _axes(ax)
    ax.plot(levels, out, label="output")
    ax.plot(levels, levels, "--", color="grey", linewidth=0.8, label="unchanged")
    ax.set_xlabel("input level (dBFS, 1 kHz tone)")
    ax.set_ylabel("output level (dBFS)")
    ax.set_title(_title(machine, "static level curve"))
    ax.legend()
    ax.grid(True, alpha=0.3)
    return ax


def level_over_time(machine, ax=None, **measure):
    """Draws the level of noise through the machine over time, ticks marked; returns the Axes."""
    times, db, tick = measure_level_over_time(machine, **measure)
    ax = _axes(ax)
    ax.plot(times, db)
    ax.set_xlabel(f"time (s); a tick is {tick * 1000:.1f} ms")
    ax.set_ylabel("level (dBFS, 10 ms windows)")
    ax.set_title(_title(machine, "level over time"))
    ax.grid(True, alpha=0.3)
    return ax


KINDS = {"response": response, "curve": level_curve, "time": level_over_time}


def main(argv=None):
    """tickrack-plot MACHINE [--set NAME=VALUE[@TICK]]... [--kind response|curve|time] -o FILE"""
    parser = argparse.ArgumentParser(prog="tickrack-plot", description="Pictures of what a machine's settings do, "
                                     "measured by running signals through it.")
    parser.add_argument("machine", help="folder, short or display name, or path")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE[@TICK]",
                        help="a parameter value as tickrack run takes it (repeatable)")
    parser.add_argument("--attr", action="append", default=[], metavar="NAME=VALUE", help="an attribute")
    parser.add_argument("--tracks", type=int, help="number of tracks")
    parser.add_argument("--machines", action="append", default=[], metavar="DIR", help="also search DIR")
    parser.add_argument("--bpm", type=int, default=120)
    parser.add_argument("--tpb", type=int, default=4, help="ticks per beat")
    parser.add_argument("--kind", choices=sorted(KINDS), default="response",
                        help="response: magnitude response; curve: static level curve; time: level over time")
    parser.add_argument("--seconds", type=float, help="length of the level-over-time render")
    parser.add_argument("-o", "--output", required=True, help="the picture: .png or .svg")
    args = parser.parse_args(argv)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    try:
        attributes = dict(a.rsplit("=", 1) for a in args.attr)
        m = load(args.machine, machines=args.machines, bpm=args.bpm, ticks_per_beat=args.tpb,
                 tracks=args.tracks, attributes=attributes)
        for option in args.set:
            if "=" not in option:
                raise Error(f"--set '{option}': give NAME=VALUE or NAME=VALUE@TICK")
            key, value = option.rsplit("=", 1)
            value, _, tick = value.partition("@")
            if tick:
                m.automate(key, {int(tick): value})
            else:
                m[key] = value
        measure = {"seconds": args.seconds} if args.kind == "time" and args.seconds else {}
        ax = KINDS[args.kind](m, **measure)
        ax.figure.tight_layout()
        ax.figure.savefig(args.output)
        plt.close(ax.figure)
    except Error as e:
        print(f"tickrack-plot: {e}", file=sys.stderr)
        return 1
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
