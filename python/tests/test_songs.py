"""Chains and songs: the same as tickrack render, texts returned rather than printed."""
import json

import numpy as np
import pytest

import tickrack
from conftest import read_float_wav, run_tickrack, same_bits, signal


def chain_song(input_file):
    return {
        "sources": [{"name": "in", "file": str(input_file)}],
        "machines": [
            {"name": "eq", "machine": "eq7", "parameters": {"1 kHz": "+6 dB"}},
            {"name": "flt", "machine": "two_pole_filter", "parameters": {"CutOff": 100}},
            {"name": "duck", "machine": "protection", "parameters": {"Mode": "Ana + ASR (2)", "Threshold": 3000}},
        ],
        "connections": [{"from": "in", "to": "eq"}, {"from": "eq", "to": "flt"}, {"from": "flt", "to": "duck"}],
        "automation": [{"tick": 2, "machine": "flt", "set": {"CutOff": 200}}],
        "commands": [{"machine": "duck", "command": "Show analysis", "output": "report.txt"}],
        "outputs": [{"file": "out.wav", "from": "duck", "bits": 32, "float": True}],
    }


def test_chain_and_song_equal_tickrack_render(tmp_path, wav):
    x = signal(2, 30000)
    song = chain_song(wav(x))
    (tmp_path / "song.json").write_text(json.dumps(song))
    cli = run_tickrack("--no-ftz", "render", tmp_path / "song.json", "--out", tmp_path / "cli")
    expected = read_float_wav(tmp_path / "cli" / "out.wav")[0]

    result = tickrack.render(song, ftz=False)
    assert same_bits(result["outputs"]["out.wav"], expected)
    def shown(text):  # what the machines showed, without the notes naming written files
        return [line for line in text.splitlines() if not line.startswith("wrote ")]
    assert shown(result["texts"]) == shown(cli.stdout)
    report = (tmp_path / "cli" / "report.txt").read_text()
    assert report and report in result["texts"]

    eq = tickrack.load("eq7", ftz=False)
    eq["1 kHz"] = "+6 dB"
    flt = tickrack.load("two_pole_filter", CutOff=100)
    flt.automate("CutOff", {2: 200})
    duck = tickrack.load("protection", Mode="Ana + ASR (2)", Threshold=3000)
    chain = tickrack.Chain([eq, flt, duck], ftz=False)
    assert same_bits(chain(x, 44100), expected)
    assert chain[2].command("Show analysis") == report


def test_song_rules_hold(tmp_path):
    song = {"length": {"ticks": 2}, "sources": [{"name": "s", "signal": "sine"}],
            "outputs": [{"file": "/tmp/x.wav", "from": "s"}]}
    with pytest.raises(tickrack.Error, match="lies outside the output folder"):
        tickrack.render(song, out_dir=tmp_path)
    song["outputs"][0]["file"] = str(tmp_path / "x.wav")
    assert tickrack.render(song, out_dir=tmp_path, allow_any_path=True)["outputs"]
    song["machines"] = [{"machine": str(tmp_path / "lib.so")}]
    with pytest.raises(tickrack.Error, match="--machines"):
        tickrack.render(song, out_dir=tmp_path, allow_any_path=True)
    del song["machines"]
    with pytest.raises(tickrack.Error, match="sources"):
        tickrack.render(song, out_dir=tmp_path, allow_any_path=True, limits={"sources": 0})


def test_broadcast_lines_are_returned(tmp_path):
    song = {"length": {"ticks": 4},
            "machines": [{"name": "b", "machine": "broadcast", "parameters": {"Command": 5, "Channel": 1}}]}
    result = tickrack.render(song)
    assert result["broadcast"].startswith("broadcast tick=0 channel=0 command=5 ")
    assert result["outputs"] == {}
