"""Machines on arrays give what `tickrack run` writes, bit for bit, whole or in pieces."""
import numpy as np
import pytest

import tickrack
from conftest import EFFECTS, read_float_wav, run_tickrack, same_bits, signal

# Per machine: --set options (NAME=VALUE[@TICK]) and --tracks; texts and raw values mixed, and
# automation at a later tick, so that value blocks after the first tick are compared too.
SETTINGS = {
    "protection": (["Mode=Ana + ASR (2)", "Threshold=4000", "Level=2048", "Sustain=3", "Max Delta=20000@3"], 2),
    "parametric_eq": (["LPF-Gain=+6 dB", "HPF-Gain=40000", "Gain[1]=20000", "Freq.[1]=30000@2"], 2),
    "expander": (["Ratio=5:1", "Threshold=-20 dB", "Release=30000@4"], None),
    "orba": (["Mid Gain=0@2", "Inertia=40", "High Gain=60"], None),
    "eq7": (["1 kHz=+6 dB", "63 Hz=-12 dB@3", "16 kHz=20000"], None),
    "two_pole_filter": (["CutOff=60", "Hi Resonance=100", "CutOff=200@2", "Inertia=2"], None),
}

FRAMES = 33075  # six ticks at 120 bpm and 4 ticks per beat, and three frames of a seventh


def load_like_cli(name, options, tracks, bpm=120, tpb=4):
    m = tickrack.load(name, ftz=False, tracks=tracks, bpm=bpm, ticks_per_beat=tpb)
    for option in options:
        key, value = option.rsplit("=", 1)
        value, _, tick = value.partition("@")
        value = int(value) if value.isdigit() else value
        if tick:
            m.automate(key, {int(tick): value})
        else:
            m[key] = value
    return m


def cli_output(tmp_path, wav, name, options, tracks, x, bpm=120, tpb=4):
    args = ["--no-ftz", "run", name, wav(x), tmp_path / "out.wav", "--float", "--bpm", bpm, "--tpb", tpb]
    for option in options:
        args += ["--set", option]
    if tracks:
        args += ["--tracks", tracks]
    run_tickrack(*args)
    return read_float_wav(tmp_path / "out.wav")[0]


@pytest.mark.parametrize("channels", [1, 2])
@pytest.mark.parametrize("name", EFFECTS)
def test_equals_tickrack_run(tmp_path, wav, name, channels):
    options, tracks = SETTINGS[name]
    x = signal(channels, FRAMES)
    expected = cli_output(tmp_path, wav, name, options, tracks, x)
    m = load_like_cli(name, options, tracks)
    got = m(x if channels == 2 else x[0], 44100)
    assert same_bits(np.atleast_2d(got), expected)
    # float64 pieces are read as a float file's samples are: as floats.
    assert same_bits(np.atleast_2d(m(x.astype(np.float64), 44100, reset=True)), expected)


def test_timing_from_bpm_and_ticks_per_beat(tmp_path, wav):
    options, tracks = SETTINGS["orba"]
    x = signal(2, FRAMES)
    expected = cli_output(tmp_path, wav, "orba", options, tracks, x, bpm=140, tpb=8)
    m = load_like_cli("orba", options, tracks, bpm=140, tpb=8)
    assert m.samples_per_tick == 44100 * 60 // (140 * 8)
    assert same_bits(m(x, 44100), expected)


def streamed(m, x, cuts):
    m.reset()
    pieces = [m(part, 44100) for part in np.split(x, cuts, axis=-1)]
    return np.concatenate(pieces, axis=-1)


# ORBA updates its glides at the start of each processing block (every 100 samples counted
# from there), so where a piece ends inside a tick shifts its glide steps.
CUT_ANYWHERE = [n for n in EFFECTS if n != "orba"]


@pytest.mark.parametrize("name", EFFECTS)
def test_pieces_of_whole_ticks_equal_one_call(name):
    options, tracks = SETTINGS[name]
    m = load_like_cli(name, options, tracks)
    x = signal(2, FRAMES)
    whole = m(x, 44100, reset=True)
    tick = m.samples_per_tick
    assert same_bits(streamed(m, x, [tick, 3 * tick, 4 * tick]), whole)


@pytest.mark.parametrize("name", EFFECTS)
def test_pieces_cut_anywhere(name):
    options, tracks = SETTINGS[name]
    m = load_like_cli(name, options, tracks)
    x = signal(2, FRAMES)
    whole = m(x, 44100, reset=True)
    cuts = [1, 300, 5000, 5513, 17000, 17001, 30000]
    assert same_bits(streamed(m, x, cuts), whole) == (name in CUT_ANYWHERE)


def test_state_carries_over_until_reset():
    m = tickrack.load("eq7", ftz=False)
    m["1 kHz"] = "+12 dB"
    x = signal(1, 4000)[0]
    first = m(x, 44100)
    assert m.frames_rendered == 4000
    assert not same_bits(m(x, 44100), first)  # the filters remember the first piece
    assert same_bits(m(x, 44100, reset=True), first)
    with pytest.raises(tickrack.Error, match="pass reset=True"):
        m(x, 48000)


def test_channel_layouts_and_types():
    m = tickrack.load("eq7", ftz=False)
    m["63 Hz"] = "+6 dB"
    x = signal(2, 3000)
    whole = m(x, 44100, reset=True)
    # a view with other strides is read in place, and gives the same
    interleaved = np.ascontiguousarray(x.T).T
    assert same_bits(m(interleaved, 44100, reset=True), whole)
    assert m(x.astype(np.float64), 44100, reset=True).dtype == np.float64
    assert m(x[0], 44100, reset=True).shape == (3000,)
    assert tickrack.load("expander")(x[0], 44100).shape == (2, 3000)  # it always makes stereo
    with pytest.raises(TypeError):
        m(x.astype(np.int16), 44100)
    with pytest.raises(tickrack.Error, match="3 channels"):
        m(np.zeros((3, 10), np.float32), 44100, reset=True)


def test_nan_and_infinity_in_the_input_become_zero_with_a_warning():
    m = tickrack.load("eq7", ftz=False)
    m["1 kHz"] = "+6 dB"
    x = signal(2, 3000)
    bad = x.copy()
    bad[0, 5], bad[1, 2000] = np.nan, np.inf
    with pytest.warns(RuntimeWarning) as warnings:
        got = m(bad, 44100)
    assert [str(w.message) for w in warnings] == [
        "input: NaN or infinity at the host's scale (32768 per 1.0) in 2 samples, replaced by 0; the first at frame 5"]
    x[0, 5] = x[1, 2000] = 0
    assert same_bits(got, m(x, 44100, reset=True))
