"""Rendering lets go of the Python lock: other threads run meanwhile, and results stay the same."""
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import tickrack
from conftest import same_bits, signal


def test_another_thread_runs_while_a_render_runs():
    m = tickrack.load("eq7")
    m["1 kHz"] = "+6 dB"
    x = np.tile(signal(2, 44100), 120)  # two minutes of stereo
    started, rendered = threading.Event(), threading.Event()
    seen = {}

    def render():
        started.set()
        m(x, 44100)
        rendered.set()

    def count():
        # Far more rounds than fit into one switch interval: a render that held the Python
        # lock would let this thread finish only after it, when `rendered` is set.
        for _ in range(2_000_000):
            pass
        seen["render still running"] = not rendered.is_set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    try:
        worker = threading.Thread(target=render)
        worker.start()
        started.wait()
        counter = threading.Thread(target=count)
        counter.start()
        worker.join()
        counter.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen["render still running"]


def test_a_thread_pool_gives_the_single_thread_results():
    x = signal(2, 40000)
    settings = [{"1 kHz": f"{g} dB"} for g in range(-12, 13, 3)]

    def render(s):
        return tickrack.load("eq7", ftz=False).set(**s)(x, 44100)

    alone = [render(s) for s in settings]
    with ThreadPoolExecutor(4) as pool:
        pooled = list(pool.map(render, settings))
    assert all(same_bits(a, b) for a, b in zip(alone, pooled))
    # one machine shared by threads: each call holds it whole, so calls do not interleave
    shared = tickrack.load("eq7", ftz=False)
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: shared(x, 44100, reset=True), range(8)))
    assert all(same_bits(r, results[0]) for r in results)
