"""Batches of files: the same files as tickrack run, in a process pool and on a Dask cluster."""
import importlib.util
import pathlib
import wave

import numpy as np

import tickrack
from tickrack.batch_files import batch
from conftest import run_tickrack, signal

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"


def write_pcm16(path, audio):
    a = np.atleast_2d(audio)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(a.shape[0])
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes((np.clip(a.T, -1, 1) * 32767).astype("<i2").tobytes())


def make_files(folder):
    folder.mkdir()
    files = []
    for i, (channels, frames) in enumerate([(2, 30000), (1, 12345), (2, 15000)]):
        files.append(folder / f"take{i}.wav")
        write_pcm16(files[-1], signal(channels, frames, seed=i))
    return files


def test_batch_gives_the_files_tickrack_run_writes(tmp_path):
    files = make_files(tmp_path / "in")
    orba = tickrack.load("orba", Inertia=40)
    orba.automate("Mid Gain", {2: 0})
    written = batch(files, orba, tmp_path / "out", workers=2)
    assert written == [str(tmp_path / "out" / f.name) for f in files]
    for f in files:
        expected = tmp_path / ("cli-" + f.name)
        run_tickrack("run", "orba", f, expected, "--set", "Inertia=40", "--set", "Mid Gain=0@2")
        assert (tmp_path / "out" / f.name).read_bytes() == expected.read_bytes()


def test_dask_example_on_a_local_cluster_gives_the_same_files(tmp_path):
    module_source = importlib.util.spec_from_file_location("dask_batch", EXAMPLES / "dask_batch.py")
    example = importlib.util.module_from_spec(module_source)
    module_source.loader.exec_module(example)
    files = make_files(tmp_path / "in")
    written = example.main(str(tmp_path / "in"), str(tmp_path / "dask"), workers=2)
    assert len(written) == len(files)
    eq = tickrack.load("eq7")
    eq["63 Hz"] = "+4 dB"
    eq["16 kHz"] = "-3 dB"
    chain = tickrack.Chain([eq, tickrack.load("two_pole_filter", CutOff=180)])
    batch(files, chain, tmp_path / "here", workers=1)
    for f in files:
        assert (tmp_path / "dask" / f.name).read_bytes() == (tmp_path / "here" / f.name).read_bytes()
