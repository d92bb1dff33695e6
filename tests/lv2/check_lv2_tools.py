#!/usr/bin/python3
"""The LV2 bundles checked by the LV2 tools themselves (sord_validate, lv2ls, lv2info,
lv2apply, lv2bench), against what tickrack says and does with the same machines.

    check_lv2_tools.py BUILD_DIR

BUILD_DIR holds lv2/<folder>.lv2 bundles, host/tickrack and machines/. Exits 1 on the
first failed check, naming it.
"""
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

URI_BASE = "http://tickrack.example.org/lv2/"
EFFECTS = ["protection", "parametric_eq", "expander", "orba", "eq7", "two_pole_filter"]
SCHEMAS = Path("/usr/lib/lv2")

# lv2apply runs the plug-in one frame per run() call; tickrack cuts its blocks the same way
# with --block-frames 1, and the comparison is exact. Each case: machine, input file, the
# machine's own names with values (parameters as tickrack's --set takes them, "Tracks" for the
# track count, attributes by name), and what else tickrack needs.
RUN_CASES = [
    ("two_pole_filter", "mono", {"Type": 1, "CutOff": 100, "Hi Resonance": 90}),
    ("orba", "stereo", {"Mid Gain": 30, "High Gain": 200, "Inertia": 40}),  # glides from block starts
    ("expander", "stereo", {"Ratio": 32767, "Threshold": 36044}),
    # An attribute: the low shelf's rolloff, heard once the shelf has gain.
    ("eq7", "stereo", {"63 Hz": 20000, "400 Hz": 60000, "6.3 kHz": 9000, "low-freq. rolloff": 300}),
    ("parametric_eq", "stereo", {"Tracks": 3, "Gain[1]": 40000, "Freq.[1]": 30000, "BWidth[2]": 9000,
                                 "Gain[2]": 20000, "LPF-Gain": 38000, "Min/max gain (dB)": 24}),
    ("protection", "mono", {"Mode": 1, "Tracks": 2, "Threshold[0]": 4000, "Level[0]": 2048}),
]


class CheckFailed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise CheckFailed(what)


def run(args, **kw):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kw)
    if result.returncode != 0:
        raise CheckFailed(f"{' '.join(map(str, args))} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


# ---- WAV files of 32-bit float samples ----

def write_wav(path, channels, rate=44100):
    frames = len(channels[0])
    data = struct.pack(f"<{frames * len(channels)}f", *[c[i] for i in range(frames) for c in channels])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


def wav_data(path):
    """(channels, the data chunk's bytes): compared byte for byte, so -0.0 is not 0.0."""
    raw = Path(path).read_bytes()
    pos, channels = 12, None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            tag, channels = struct.unpack("<HH", raw[pos + 8:pos + 12])
            check(tag == 3, f"{path}: not float samples")
        if chunk == b"data":
            return channels, raw[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise CheckFailed(f"{path}: no data chunk")


def make_inputs(folder):
    rng = random.Random(15)
    frames = 22050  # half a second: four ticks at 120 bpm and 4 ticks per beat
    tone = [0.5 * math.sin(2 * math.pi * 220 * i / 44100) + 0.3 * (rng.random() - 0.5) for i in range(frames)]
    bursts = [0.6 * math.sin(2 * math.pi * 3000 * i / 44100) * (1.0 if (i // 1500) % 2 else 0.05) for i in range(frames)]
    write_wav(folder / "mono.wav", [tone])
    write_wav(folder / "stereo.wav", [tone, bursts])
    write_wav(folder / "side.wav", [bursts])


# ---- what tickrack info says ----

def tickrack_info(tickrack, folder):
    """Parameters (name, min, max, default, texts), tracks, attributes and menu entries."""
    text = run([tickrack, "info", folder])
    info = {"globals": [], "track": [], "attributes": [], "menu": [], "tracks": None, "stereo": False}
    section = None
    param = re.compile(r'^  \d+  "(.*)"  (?:byte|word) (-?\d+)\.\.(-?\d+), no-value -?\d+, default (-?\d+)')
    texts = re.compile(r'^      min (-?\d+)(?: "(.*)")?, default (-?\d+)(?: "(.*)")?, max (-?\d+)(?: "(.*)")?$')
    for line in text.splitlines():
        if line.startswith("Global parameters"): section = "globals"
        elif line.startswith("Track parameters"): section = "track"
        elif line.startswith("Attributes"): section = "attributes"
        elif line.startswith("Menu"): section = "menu"
        elif line.startswith("  type ") and "mixes its own inputs" in line:
            info["stereo"] = True
        elif m := re.match(r"^  tracks\s+(\d+)\.\.(\d+)$", line):
            info["tracks"] = (int(m[1]), int(m[2]))
        elif section in ("globals", "track") and (m := param.match(line)):
            info[section].append({"name": m[1], "range": (int(m[2]), int(m[3]), int(m[4])), "texts": {}})
        elif section in ("globals", "track") and (m := texts.match(line)):
            for value, label in ((m[1], m[2]), (m[3], m[4]), (m[5], m[6])):
                if label is not None:
                    info[section][-1]["texts"][int(value)] = label
        elif section == "attributes" and (m := re.match(r'^  \d+  "(.*)"  (-?\d+)\.\.(-?\d+), default (-?\d+)$', line)):
            info["attributes"].append({"name": m[1], "range": (int(m[2]), int(m[3]), int(m[4]))})
        elif section == "menu" and (m := re.match(r'^  \d+  "(.*)"$', line)):
            info["menu"].append(m[1])
    return info


# ---- what lv2info says ----

def lv2info_ports(uri):
    ports, port, points = [], None, False
    for line in run(["lv2info", uri]).splitlines():
        line = line.strip()
        if m := re.match(r"^Port (\d+):$", line):
            port = {"index": int(m[1]), "types": [], "points": {}}
            ports.append(port)
            points = False
        elif port is None:
            continue
        elif line.startswith("Type:") or line.startswith("http://lv2plug.in/ns/lv2core#"):
            port["types"].append(line.split()[-1])
        elif line == "Scale Points:":
            points = True
        elif points and (m := re.match(r'^(-?[\d.]+) = "(.*)"$', line)):
            port["points"][int(float(m[1]))] = m[2]
        elif m := re.match(r"^(Symbol|Name|Minimum|Maximum|Default):\s+(.*)$", line):
            points = False
            port[m[1].lower()] = m[2] if m[1] in ("Symbol", "Name") else float(m[2])
    return ports


def expected_controls(info):
    """Every control port as (name, (min, max, default), texts), from tickrack's words."""
    controls = [(p["name"], p["range"], p["texts"]) for p in info["globals"]]
    if info["tracks"]:
        low, high = info["tracks"]
        controls.append(("Tracks", (low, high, low), {}))
        for t in range(high):
            controls += [(f"{p['name']}[{t}]", p["range"], p["texts"]) for p in info["track"]]
    controls += [(a["name"], a["range"], {}) for a in info["attributes"]]
    controls += [(entry, (0, 1, 0), {}) for entry in info["menu"]]
    return controls


def check_ports(tickrack, folder):
    info = tickrack_info(tickrack, folder)
    ports = lv2info_ports(URI_BASE + folder)
    controls = [p for p in ports if any(t.endswith("#ControlPort") for t in p["types"])]
    expected = expected_controls(info)
    check([p["name"] for p in controls] == [e[0] for e in expected],
          f"{folder}: lv2info's control names {[p['name'] for p in controls]} are not tickrack's {[e[0] for e in expected]}")
    for port, (name, (low, high, default), texts) in zip(controls, expected):
        check((port["minimum"], port["maximum"], port["default"]) == (low, high, default),
              f"{folder}: port {name}: lv2info range {port['minimum']}..{port['maximum']} default {port['default']}, "
              f"tickrack {low}..{high} default {default}")
        # A switch (few values) lists the machine's own texts as scale points.
        if high - low < 16 and texts:
            for value, label in texts.items():
                check(port["points"].get(value) == label,
                      f"{folder}: port {name}: scale point {value} is {port['points'].get(value)!r}, tickrack says {label!r}")
    # Stereo in and out for a machine on the input-mixing layer, else mono; a side chain for a
    # machine that asks for an aux channel.
    audio = [p["name"] for p in ports if any(t.endswith("#AudioPort") for t in p["types"])]
    expected_audio = ["In L", "In R", "Out L", "Out R"] if info["stereo"] else ["In", "Out"]
    if "Set AuxChannel" in info["menu"]:
        expected_audio.insert(len(expected_audio) // 2, "Aux In")
    check(audio == expected_audio, f"{folder}: audio ports {audio}, expected {expected_audio}")
    return {p["name"]: p["symbol"] for p in controls}


# ---- a bundle is self-contained ----

def check_self_contained(bundles, folder):
    """The plug-in binary and the machine find our libraries inside the bundle (RUNPATH
    $ORIGIN...), and nothing is missing: the folder works wherever it is copied."""
    bundle = bundles / f"{folder}.lv2"
    for binary in (bundle / f"{folder}_lv2.so", bundle / "machines" / f"{folder}.so"):
        for line in run(["ldd", binary]).splitlines():
            check("not found" not in line, f"ldd {binary}: {line.strip()}")
            if m := re.match(r"^\s*(lib(?:auxbus|castlib|dsplib|msgbox)\.so) => (\S+)", line):
                check(Path(m[2]).resolve().parent == (bundle / "platform").resolve(),
                      f"ldd {binary}: {m[1]} comes from {m[2]}, not from the bundle")


# ---- lv2apply against tickrack run ----

def compare_run(tickrack, work, folder, kind, values, symbols):
    info = tickrack_info(tickrack, folder)
    attributes = {a["name"] for a in info["attributes"]}
    out_lv2, out_tr = work / f"{folder}.lv2apply.wav", work / f"{folder}.tickrack.wav"
    lv2_args = ["lv2apply", "-i", work / f"{kind}.wav", "-o", out_lv2]
    tr_args = [tickrack, "--no-ftz", "--no-progress", "run", folder, work / f"{kind}.wav", out_tr, "--float",
               "--block-frames", "1"]
    for name, value in values.items():
        lv2_args += ["-c", symbols[name], value]
        if name == "Tracks": tr_args += ["--tracks", value]
        elif name in attributes: tr_args += ["--attr", f"{name}={value}"]
        else: tr_args += ["--set", f"{name}={value}"]
    run(lv2_args + [URI_BASE + folder])
    run(tr_args)
    check(wav_data(out_lv2) == wav_data(out_tr), f"{folder}: lv2apply's output differs from tickrack run's")


def check_block_frames_option(tickrack, work):
    """tickrack run --block-frames: 256 is the default cutting, 1 follows lv2apply (ORBA
    glides from block starts, so the two differ), and only 1..256 is taken."""
    base = [tickrack, "--no-ftz", "--no-progress", "run", "orba", work / "stereo.wav"]
    settings = ["--float", "--set", "Mid Gain=30", "--set", "Inertia=40"]
    outputs = {}
    for name, extra in (("default", []), ("256", ["--block-frames", "256"]), ("1", ["--block-frames", "1"])):
        run(base + [work / f"orba.{name}.wav"] + settings + extra)
        outputs[name] = wav_data(work / f"orba.{name}.wav")
    check(outputs["default"] == outputs["256"], "tickrack run --block-frames 256 is not the default cutting")
    check(outputs["default"] != outputs["1"], "tickrack run --block-frames 1 cuts nothing differently for ORBA")
    for bad in ("0", "257"):
        result = subprocess.run([str(a) for a in base + [work / "x.wav", "--block-frames", bad]], capture_output=True, text=True)
        check(result.returncode == 2 and result.stderr.startswith("tickrack: "),
              f"--block-frames {bad}: exit {result.returncode}, {result.stderr!r}")


def compare_side_chain(tickrack, work, symbols):
    """Quinbey protection keyed by its side chain (mode 3): lv2apply feeds the second channel
    of the file to the side-chain input; tickrack feeds the same signal to an aux channel."""
    values = {"Mode": 3, "Threshold[0]": 4000, "Level[0]": 2048}
    args = ["lv2apply", "-i", work / "stereo.wav", "-o", work / "side.lv2apply.wav"]
    for name, value in values.items():
        args += ["-c", symbols[name], value]
    run(args + [URI_BASE + "protection"])
    song = {
        "sources": [{"name": "main", "file": "mono.wav"}, {"name": "side", "file": "side.wav"}],
        "machines": [{"name": "p", "machine": "protection", "parameters": values}],
        "connections": [{"from": "main", "to": "p"}],
        "aux": [{"channel": 1, "from": "side"}],
        "commands": [{"tick": 0, "machine": "p", "command": "Set AuxChannel", "aux_channel": 1}],
        "outputs": [{"file": "side.tickrack.wav", "from": "p", "float": True, "bits": 32}],
    }
    (work / "side_chain.json").write_text(json.dumps(song))
    run([tickrack, "--no-ftz", "--no-progress", "render", work / "side_chain.json", "--out", work])
    check(wav_data(work / "side.lv2apply.wav") == wav_data(work / "side.tickrack.wav"),
          "protection: the side-chain render differs from tickrack's aux-fed render")
    silent = dict(values, Mode=2)  # keyed by its own input: the side chain must have mattered
    args = ["lv2apply", "-i", work / "stereo.wav", "-o", work / "own.lv2apply.wav"]
    for name, value in silent.items():
        args += ["-c", symbols[name], value]
    run(args + [URI_BASE + "protection"])
    check(wav_data(work / "own.lv2apply.wav") != wav_data(work / "side.lv2apply.wav"),
          "protection: mode 3 sounds like mode 2, so the side chain was not heard")


def main():
    build = Path(sys.argv[1]).resolve()
    tickrack = build / "host" / "tickrack"
    bundles = build / "lv2"
    os.environ["LV2_PATH"] = str(bundles)
    try:
        ttl = sorted(bundles.glob("*.lv2/*.ttl"))
        check(len(ttl) == 2 * len(EFFECTS), f"expected a manifest and a plug-in .ttl per bundle, found {ttl}")
        report = run(["sord_validate"] + sorted(SCHEMAS.glob("*.lv2/*.ttl")) + ttl)
        check(re.search(r"Found 0 errors", report) and not re.search(r"warn", report, re.I),
              f"sord_validate:\n{report}")
        print("sord_validate: no error, no warning in the schemas and", len(ttl), "generated files")

        for folder in EFFECTS:
            check_self_contained(bundles, folder)
        print("ldd: every bundle finds its machine's libraries inside itself")

        listed = set(run(["lv2ls"]).split())
        check(listed == {URI_BASE + f for f in EFFECTS}, f"lv2ls lists {sorted(listed)}")
        print("lv2ls: the six plug-ins")

        symbols = {}
        for folder in EFFECTS:
            symbols[folder] = check_ports(tickrack, folder)
        print("lv2info: audio ports by the machine's channels; every control's name, range, default and value texts "
              "as tickrack info prints them")

        with tempfile.TemporaryDirectory() as tmp:
            work = Path(tmp)
            make_inputs(work)
            for folder, kind, values in RUN_CASES:
                compare_run(tickrack, work, folder, kind, values, symbols[folder])
                print(f"lv2apply = tickrack run, bit for bit: {folder} ({kind}) {values}")
            check_block_frames_option(tickrack, work)
            print("tickrack run --block-frames: 256 is the default, 1 cuts as lv2apply does, 0 and 257 are refused")
            compare_side_chain(tickrack, work, symbols["protection"])
            print("lv2apply = tickrack render, bit for bit: protection keyed by its side chain")

        bench = run(["lv2bench", "-b", "512", "-n", "441000"])
        for folder in EFFECTS:
            check(re.search(rf"^\s*[\d.]+\s+{re.escape(URI_BASE + folder)}\s*$", bench, re.M),
                  f"lv2bench gave no figure for {folder}:\n{bench}")
        print("lv2bench (seconds for 441000 frames, 512-frame blocks):")
        print("\n".join("  " + line for line in bench.splitlines() if URI_BASE in line))
    except CheckFailed as failure:
        print(f"check_lv2_tools: FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
