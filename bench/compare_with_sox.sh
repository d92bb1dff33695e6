#!/usr/bin/env bash
# Whole-process comparison of tickrack with sox on the same file: one minute of stereo noise
# at 44100 Hz through a comparable effect, best of five runs each (wall-clock seconds).
#   bench/compare_with_sox.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tickrack=$build/host/tickrack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 60 whitenoise vol 0.3

best_of_five() {  # prints the fastest wall-clock time of five runs of the command
    local best=
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    done
    printf '%.3f' "$best"
}

row() {  # row LABEL TICKRACK-ARGS... -- SOX-EFFECT...
    local label=$1; shift
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
    theirs=("$@")
    local t s
    t=$(best_of_five "$tickrack" --no-progress run "${ours[@]}" "$work/in.wav" "$work/ours.wav")
    s=$(best_of_five sox "$work/in.wav" "$work/theirs.wav" "${theirs[@]}")
    printf '%-34s tickrack %6ss   sox %6ss\n' "$label" "$t" "$s"
}

echo "60 s of stereo noise, 44100 Hz, 16-bit; best of five, wall clock"
row "peaking band +12 dB at 1 kHz"   parametric_eq --set Gain=43690 --set "Freq.=32767" -- equalizer 1000 1q 12
row "seven-band graphic EQ"          eq7 --set "1 kHz=50000" --set "63 Hz=40000" -- equalizer 63 1q 6 equalizer 1000 1q 12
row "two-pole low-pass"              two_pole_filter --set CutOff=60 -- lowpass 2000
row "downward expander"              expander --set Ratio=32767 -- compand 0.02,0.35 -80,-80,-20,-20 0 0 0
row "level analysis"                 protection --set Mode=0 --command "Show analysis" -- stat
