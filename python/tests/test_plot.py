"""Pictures, drawn headless: each kind shows what the machine measurably does."""
import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pytest  # noqa: E402

import tickrack  # noqa: E402
from tickrack import plot  # noqa: E402


def line(ax):
    x, y = ax.lines[0].get_xydata().T
    return x, y


def test_response_peaks_at_the_bands_frequency():
    for band, centre in [("400 Hz", 400), ("2.5 kHz", 2500)]:
        eq = tickrack.load("eq7")
        eq[band] = "+12 dB"
        freqs, db = line(plot.response(eq))
        peak = freqs[np.argmax(db)]
        assert abs(np.log2(peak / centre)) < 0.05, (band, peak)
        assert db.max() == pytest.approx(12, abs=0.1)
        assert abs(db[np.argmin(abs(freqs - 20000))]) < 0.2  # far from the band: unchanged
    assert eq["2.5 kHz"] == eq.value("2.5 kHz", "+12 dB")  # the machine given is left alone


def test_expander_curve_unchanged_above_threshold_and_silent_far_below():
    exp = tickrack.load("expander", Ratio="2:1", Threshold="-20 dB")
    levels, out = line(plot.level_curve(exp, levels_db=np.arange(-40.0, 1.0, 1.0)))
    # The follower takes |L + R|, 6 dB above each of two equal channels: the threshold lies
    # near -26 dBFS, and below half of it (at 2:1) the frames are silenced.
    above = levels >= -24
    assert np.allclose(out[above], levels[above], atol=0.05)
    assert np.all(out[levels <= -33] == -120)
    between = (levels > -33) & (levels < -24)
    assert np.all(np.diff(out[between]) > 1) and np.all(out[between] < levels[between])


def test_protection_envelope_curve_changes_only_above_threshold():
    prot = tickrack.load("protection", Mode="Ana + ASR (2)", Threshold=4000, Level=16384)
    levels, out = line(plot.level_curve(prot, levels_db=np.arange(-60.0, 1.0, 2.0)))
    quiet = levels < -30
    assert np.allclose(out[quiet], levels[quiet], atol=0.05)
    assert not np.allclose(out[~quiet], levels[~quiet], atol=1.0)


def test_level_over_time_shows_the_glide():
    orba = tickrack.load("orba", Inertia=40)
    orba.automate("Mid Gain", {8: 0})
    times, db = line(plot.level_over_time(orba, seconds=3.0))
    before = db[(times > 0.7) & (times < 1.0)].mean()
    after = db[times > 2.0].mean()
    assert before - after > 2  # the mid band is gone after the glide from tick 8 (1 s)
    halfway = db[(times > 1.2) & (times < 1.4)].mean()
    assert after < halfway < before  # and it went there gradually


def test_console_command_writes_the_picture(tmp_path):
    out = tmp_path / "eq.svg"
    assert plot.main(["two_pole_filter", "--set", "CutOff=100", "--set", "Hi Resonance=100", "-o", str(out)]) == 0
    assert out.read_text().lstrip().startswith("<?xml")
    assert plot.main(["eq7", "--set", "nope=1", "-o", str(tmp_path / "x.png")]) == 1
