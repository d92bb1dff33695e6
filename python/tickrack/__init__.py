"""tickrack: the seven machines on NumPy arrays, on the same engine as the tickrack command.

    import tickrack
    eq = tickrack.load("eq7")
    eq["1 kHz"] = "+6 dB"            # texts on the machine's own scale, or raw ints
    out = eq(audio, 44100)           # float32/float64, (channels, frames) or (frames,), -1..1

State and the tick position carry over from call to call (pass reset=True to start again), so
a long file can be streamed in pieces. Errors raise tickrack.Error with the command line's
one-line message.
"""

import numpy as _np

from ._tickrack import Error, Rack as _Rack, render_song as _render_song

__all__ = ["Error", "Machine", "Chain", "load", "render", "batch", "plot"]


def _settings_key(rack, index, key):
    """A keyword argument names a parameter as written, or with '_' for each space."""
    try:
        rack.find_parameter(index, key)
        return key
    except Error:
        spaced = key.replace("_", " ")
        if spaced != key:
            try:
                rack.find_parameter(index, spaced)
                return spaced
            except Error:
                pass
        raise


class _Part:
    """The settings of one machine of a rack: parameters by item access, attributes, tracks."""

    def __init__(self, rack, index):
        self._rack = rack
        self._index = index

    # ---- names ----
    @property
    def folder(self):
        return self._rack.names(self._index)[0]

    @property
    def short_name(self):
        return self._rack.names(self._index)[1]

    @property
    def display_name(self):
        return self._rack.names(self._index)[2]

    @property
    def is_control(self):
        return self._rack.names(self._index)[3]

    @property
    def path(self):
        return self._rack.library(self._index)

    # ---- what `tickrack info` shows ----
    @property
    def parameters(self):
        """Every parameter: name, group, type, range, no-value, default and the machine's texts."""
        return self._rack.parameters(self._index)

    @property
    def attributes(self):
        """Every attribute with its range, default and current value."""
        return self._rack.attributes(self._index)

    @property
    def menu(self):
        return self._rack.menu(self._index)

    def info(self):
        """The text `tickrack info` prints for the machine."""
        return self._rack.info(self._index)

    # ---- parameter values ----
    def __getitem__(self, key):
        """The raw value the parameter has from tick 0 (or from the next tick, once set)."""
        return self._rack.get_parameter(self._index, key)

    def __setitem__(self, key, value):
        """A raw int or a text as the command line takes it; reaches the machine at the next tick."""
        self._rack.set_parameter(self._index, key, value)

    def set(self, **values):
        for key, value in values.items():
            self[_settings_key(self._rack, self._index, key)] = value
        return self

    def value(self, key, text):
        """The raw value a text stands for, as `--set` would resolve it."""
        return self._rack.resolve(self._index, key, text)

    def describe(self, key, value=None):
        """The machine's text for a raw value (the current one by default)."""
        return self._rack.describe(self._index, key, self[key] if value is None else value)

    def automate(self, key, changes):
        """Values at ticks counted from the start of the stream: m.automate("Mid Gain", {8: 0, 16: 120})."""
        self._rack.automate(self._index, key, dict(changes))
        return self

    def clear_automation(self):
        self._rack.clear_automation(self._index)

    # ---- attributes and tracks ----
    def set_attribute(self, key, value):
        """Before the first piece: written before Init; later: at the next tick, then AttributesChanged."""
        self._rack.set_attribute(self._index, key, value)

    def attribute(self, key):
        return self._rack.get_attribute(self._index, key)

    @property
    def tracks(self):
        return self._rack.get_tracks(self._index)

    @tracks.setter
    def tracks(self, count):
        self._rack.set_tracks(self._index, count)

    # ---- commands and saved state ----
    def command(self, entry, aux_channel=None):
        """Runs a menu entry (text or index) now; returns the texts it showed."""
        return self._rack.command(self._index, str(entry), aux_channel)

    def save(self):
        """The machine's saved state (what Save writes), as bytes."""
        return self._rack.save(self._index)

    def __repr__(self):
        return f"<tickrack machine {self.folder!r} ({self.display_name})>"


class _Stream:
    """What a machine and a chain share: rendering pieces of a stream."""

    def __call__(self, audio, sample_rate, reset=False):
        return self.process(audio, sample_rate, reset=reset)

    def process(self, audio, sample_rate, reset=False):
        """Renders one piece: float32 or float64, shaped (channels, frames) or (frames,), at -1..1.

        Returns an array of the same type: (channels, frames), or (frames,) for a mono piece
        that stays mono."""
        return self._rack.process(_np.asarray(audio), int(sample_rate), bool(reset))

    def reset(self):
        """The machines made again from their settings; the next piece starts at tick 0."""
        self._rack.reset()

    @property
    def tick(self):
        return self._rack.tick

    @property
    def frames_rendered(self):
        return self._rack.frames_rendered

    @property
    def samples_per_tick(self):
        return self._rack.samples_per_tick

    @property
    def bpm(self):
        return self._rack.bpm

    @bpm.setter
    def bpm(self, value):
        self._rack.set_timing(int(value), self._rack.ticks_per_beat)

    @property
    def ticks_per_beat(self):
        return self._rack.ticks_per_beat

    @ticks_per_beat.setter
    def ticks_per_beat(self, value):
        self._rack.set_timing(self._rack.bpm, int(value))

    def texts(self):
        """What the machines showed since the last call (about boxes, reports, broadcast lines)."""
        return self._rack.take_texts()

    # ---- pickling: settings and saved state ----
    def __getstate__(self):
        rack = self._rack
        return {
            "machines": list(rack.search_dirs),
            "bpm": rack.bpm,
            "ticks_per_beat": rack.ticks_per_beat,
            "ftz": rack.ftz,
            "parts": [(rack.settings(i), rack.save(i)) for i in range(len(rack))],
        }

    def __setstate__(self, state):
        self._rack = _Rack(state["machines"], state["bpm"], state["ticks_per_beat"], state["ftz"])
        for settings, saved in state["parts"]:
            self._rack.add_settings(settings, saved)


class Machine(_Part, _Stream):
    """One machine, made by tickrack.load()."""

    def __init__(self, rack):
        _Part.__init__(self, rack, 0)

    def __setstate__(self, state):
        _Stream.__setstate__(self, state)
        self._index = 0


def load(name_or_path, machines=(), bpm=120, ticks_per_beat=4, ftz=True, tracks=None,
         attributes=None, state=None, **settings):
    """A machine found as tickrack finds it: folder, short or display name, or path.

    machines: folders searched before the installed machines. ftz=False leaves flush-to-zero
    off (tickrack --no-ftz). attributes: {name: value}, written before Init. state: saved
    state bytes handed to Init. Other keywords set parameters (spaces may be written '_')."""
    rack = _Rack([str(d) for d in machines], int(bpm), int(ticks_per_beat), bool(ftz))
    if state is not None:
        rack.add_settings({"library": str(name_or_path), "attributes": {}, "tracks": None,
                           "values": [], "automation": []}, bytes(state))
    else:
        rack.add(str(name_or_path))
    m = Machine(rack)
    for key, value in (attributes or {}).items():
        m.set_attribute(key, value)
    if tracks is not None:
        m.tracks = tracks
    m.set(**settings)
    return m


class Chain(_Stream):
    """Machines in series, each taking the one before it (control machines stand aside).

    Made from machines (their settings and saved state are copied) or names."""

    def __init__(self, machines, search=(), bpm=None, ticks_per_beat=None, ftz=None):
        parts = [m if isinstance(m, _Part) else load(m, machines=search) for m in machines]
        first = parts[0]._rack if parts else None
        self._rack = _Rack(
            [str(d) for d in search] or (list(first.search_dirs) if first else []),
            int(bpm if bpm is not None else (first.bpm if first else 120)),
            int(ticks_per_beat if ticks_per_beat is not None else (first.ticks_per_beat if first else 4)),
            bool(ftz if ftz is not None else (first.ftz if first else True)))
        for p in parts:
            self._rack.add_settings(p._rack.settings(p._index), p._rack.save(p._index))

    def __len__(self):
        return len(self._rack)

    def __getitem__(self, i):
        if not -len(self) <= i < len(self):
            raise IndexError(i)
        return _Part(self._rack, i % len(self))

    def __repr__(self):
        return "<tickrack chain " + " -> ".join(self[i].folder for i in range(len(self))) + ">"


def render(song, out_dir=None, allow_any_path=False, limits=None, machines=(), ftz=True,
           aux_channel=None, strict=False, base_dir=None):
    """Renders a JSON song (a file name or a dict) as `tickrack render` does.

    The same rules hold: a song writes only inside its output folder (out_dir; by default the
    song file's folder, or for a dict a temporary folder removed afterwards) and loads machines
    only from the search path, within limits ({"hours": 1, ...}, as --limit);
    allow_any_path=True lifts the path rule for a song you trust. A dict's relative file names
    are taken from base_dir (default: the current folder).

    Returns a dict: "outputs" {file: float32 array (channels, frames) as written}, "texts"
    (what the command prints: machine texts, reports, notes), "broadcast" (broadcast lines),
    "warnings" (lines), "states" {machine: saved state bytes}, "rate"."""
    import json
    import os
    import shutil
    import tempfile

    limit_options = [f"{k}={v}" for k, v in (limits or {}).items()]
    temporary = None
    if isinstance(song, dict):
        text = json.dumps(song)
        path = os.path.join(os.path.abspath(base_dir or os.getcwd()), "song.json")
        if out_dir is None:
            out_dir = temporary = tempfile.mkdtemp(prefix="tickrack-song-")
    else:
        path, text = os.fspath(song), None
    try:
        result = _render_song(text, path, "" if out_dir is None else os.fspath(out_dir), bool(allow_any_path),
                              limit_options, [str(d) for d in machines], bool(ftz), aux_channel, bool(strict))
    finally:
        if temporary is not None:
            shutil.rmtree(temporary, ignore_errors=True)
    if temporary is not None:
        result["outputs"] = {os.path.relpath(k, temporary): v for k, v in result["outputs"].items()}
    return result


def batch(*args, **kwargs):
    """tickrack.batch(files, chain, out_dir, workers=N): see tickrack.batch_files."""
    from .batch_files import batch as run
    return run(*args, **kwargs)


from . import plot  # noqa: E402  (matplotlib is imported only when a picture is drawn)
