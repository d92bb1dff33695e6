"""Names, texts and values as the command line takes them, with the same one-line errors."""
import pickle

import numpy as np
import pytest

import tickrack
from conftest import read_float_wav, run_tickrack, same_bits, signal


@pytest.mark.parametrize("name,option,tracks,attributes", [
    ("eq7", "1 kHz=+6 dB", None, {}),
    ("two_pole_filter", "Type=highpass", None, {}),
    ("expander", "Ratio=5:1", None, {}),
    ("parametric_eq", "Gain[1]=0x7FFF", 2, {}),
    ("parametric_eq", "LPF-Gain=+6 dB", 1, {"Min/max gain (dB)": 12}),  # texts follow the attributes
])
def test_texts_resolve_as_on_the_command_line(tmp_path, wav, name, option, tracks, attributes):
    key, text = option.rsplit("=", 1)
    m = tickrack.load(name, tracks=tracks, attributes=attributes, ftz=False)
    m[key] = text
    x = signal(1, 2000)
    args = ["--no-ftz", "run", name, wav(x), tmp_path / "a.wav", "--float", "--set", option]
    for a, v in attributes.items():
        args += ["--attr", f"{a}={v}"]
    if tracks:
        args += ["--tracks", tracks]
    run_tickrack(*args)
    assert same_bits(read_float_wav(tmp_path / "a.wav")[0], np.atleast_2d(m(x[0], 44100)))
    assert m.value(key, text) == m[key]


@pytest.mark.parametrize("name,key,value,tracks", [
    ("eq7", "nope", "1", None),                       # no such parameter
    ("eq7", "1 kHz", "70000", None),                  # raw value out of range
    ("eq7", "1 kHz", "loud", None),                   # a text the machine has not
    ("eq7", "1 kHz[2]", "1", None),                   # a global parameter takes no track
    ("parametric_eq", "Gain[99]", "1", 2),            # no such track
    ("two_pole_filter", "Type", "bandpass", None),
])
def test_bad_settings_raise_the_command_lines_message(tmp_path, wav, name, key, value, tracks):
    args = ["run", name, wav(signal(1, 100)), tmp_path / "o.wav", "--set", f"{key}={value}"]
    if tracks:
        args += ["--tracks", tracks]
    cli = run_tickrack(*args, check=False)
    assert cli.returncode == 1
    m = tickrack.load(name, tracks=tracks)
    with pytest.raises(tickrack.Error) as error:
        m[key] = int(value) if value.isdigit() else value
    assert cli.stderr == f"tickrack: {error.value}\n"


def test_bad_tracks_attributes_and_commands_raise_the_command_lines_message(tmp_path, wav):
    cases = [
        (["--tracks", "40"], lambda: tickrack.load("parametric_eq", tracks=40)),
        (["--attr", "nope=1"], lambda: tickrack.load("eq7", attributes={"nope": 1})),
        (["--attr", "low-freq. rolloff=5"], lambda: tickrack.load("eq7", attributes={"low-freq. rolloff": 5})),
        (["--command", "Dance"], lambda: tickrack.load("parametric_eq", tracks=2).command("Dance")),
    ]
    for options, python in cases:
        machine = "eq7" if "--attr" in options else "parametric_eq"
        cli = run_tickrack("run", machine, wav(signal(1, 100)), tmp_path / "o.wav", *options, check=False)
        with pytest.raises(tickrack.Error) as error:
            python()
        assert cli.stderr == f"tickrack: {error.value}\n", options
    with pytest.raises(tickrack.Error) as error:
        tickrack.load("no_such_machine")
    assert run_tickrack("info", "no_such_machine", check=False).stderr == f"tickrack: {error.value}\n"


def test_descriptions_are_those_of_tickrack_info():
    m = tickrack.load("two_pole_filter")
    info = m.info()
    assert info == run_tickrack("info", "two_pole_filter").stdout
    cutoff = next(p for p in m.parameters if p["name"] == "CutOff")
    assert (cutoff["min"], cutoff["max"], cutoff["no_value"], cutoff["default"]) == (0, 240, 255, 240)
    assert f'max 240 "{cutoff["text_max"]}"' in info
    assert [a["name"] for a in tickrack.load("eq7").attributes][0] == "low-freq. rolloff"
    assert m.menu == ["About..."]


def test_commands_return_their_texts():
    p = tickrack.load("protection", ftz=False)
    p(signal(2, 20000), 44100)
    report = p.command("Show analysis")
    assert report and report == p.command(0)
    assert "Quinbey Protector" in p.command("About")  # a message box's text, returned rather than shown
    texts = p.texts()
    assert "--- protection (Quinbey protection) ---" in texts and report in texts


def test_keyword_settings_and_attributes():
    m = tickrack.load("orba", Mid_Gain=0, Inertia="4.0 ticks")
    assert m["Mid Gain"] == 0 and m["Inertia"] == m.value("Inertia", "4.0 ticks")
    e = tickrack.load("eq7", attributes={"low-freq. rolloff": 500})
    assert e.attribute("low-freq. rolloff") == 500


def test_pickle_keeps_settings_and_saved_state():
    p = tickrack.load("protection", ftz=False, tracks=2, bpm=100, ticks_per_beat=8)
    p["Mode"] = 3
    p["Level[1]"] = 1000
    p.automate("Threshold", {2: 3000})
    p.command("Set AuxChannel", aux_channel=5)
    state = p.save()
    copy = pickle.loads(pickle.dumps(p))
    assert copy.save() == state and state != tickrack.load("protection").save()
    assert (copy["Mode"], copy["Level[1]"], copy.tracks, copy.bpm, copy.ticks_per_beat) == (3, 1000, 2, 100, 8)
    x = signal(2, 30000)
    p2 = tickrack.load("protection", ftz=False, tracks=2, bpm=100, ticks_per_beat=8, state=state)
    p2["Mode"] = 3
    p2["Level[1]"] = 1000
    p2.automate("Threshold", {2: 3000})
    assert np.array_equal(copy(x, 44100), p2(x, 44100))
