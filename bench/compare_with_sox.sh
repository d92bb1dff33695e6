#!/usr/bin/env bash
# Whole-process timing of tickrack against sox on the same files (wall clock, best of RUNS).
#   bench/compare_with_sox.sh [BUILD_DIR [BEFORE_BUILD_DIR]]     (default: build)
# With a second build directory (another tickrack build, e.g. of an earlier commit), every
# tickrack figure is measured for both in the same run.
#
#  1. Effects on SECONDS (default 600) of stereo 32-bit float noise at 44100 Hz, each against
#     sox's nearest effect chain and against `sox in.wav out.wav` (the I/O floor), as ratios.
#  2. Silent tails: every audio machine on 60 s of loud noise and on a 1 s burst followed by
#     59 s of digital silence, with and without --no-ftz; the ratio tail / loud.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
before=${2:-}
seconds=${SECONDS_OF_AUDIO:-600}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 32 -e floating-point "$work/in.wav" synth "$seconds" whitenoise vol 0.3
sox -n -r 44100 -c 2 -b 32 -e floating-point "$work/loud.wav" synth 60 whitenoise vol 0.5
sox -n -r 44100 -c 2 -b 32 -e floating-point "$work/burst.wav" synth 1 whitenoise vol 0.5 pad 0 59

best() {  # the fastest wall-clock time of $runs runs of the command, in seconds
    local b=
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        b=$(echo "$start $end ${b:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    done
    echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

floor=$(best sox "$work/in.wav" "$work/copy.wav")
echo "$seconds s of stereo float noise, 44100 Hz; best of $runs, wall clock"
printf 'I/O floor (sox in.wav out.wav): %.3f s\n' "$floor"

row() {  # row LABEL TICKRACK-ARGS... -- SOX-EFFECT...
    local label=$1; shift
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
    theirs=("$@")
    local s t line
    s=$(best sox "$work/in.wav" "$work/theirs.wav" "${theirs[@]}")
    t=$(best "$build/host/tickrack" --no-progress run "${ours[@]}" "$work/in.wav" "$work/ours.wav")
    line=$(printf '%-24s tickrack %7.3fs = %5sx sox (%7.3fs), %5sx the floor' \
        "$label" "$t" "$(ratio "$t" "$s")" "$s" "$(ratio "$t" "$floor")")
    if [ -n "$before" ]; then
        local o
        o=$(best "$before/host/tickrack" --no-progress run "${ours[@]}" "$work/in.wav" "$work/ours.wav")
        line+=$(printf '; before %7.3fs = %5sx sox' "$o" "$(ratio "$o" "$s")")
    fi
    echo "$line"
}

row "eq7, seven bands"  eq7 --set "63 Hz=40000" --set "160 Hz=25000" --set "400 Hz=36000" \
    --set "1 kHz=30000" --set "2.5 kHz=45000" --set "6.3 kHz=20000" --set "16 kHz=38000" \
    -- bass 4 63 equalizer 125 1q -4 equalizer 400 1q 2 equalizer 1000 1q -1 equalizer 2500 1q 7 \
       equalizer 6300 1q -7 treble 3 16000
row "parametric_eq, 1 band" parametric_eq --set Gain=43690 --set "Freq.=32767" -- equalizer 1000 1q 12
row "two_pole_filter"   two_pole_filter --set CutOff=60 -- lowpass 2000
row "expander"          expander --set Ratio=32767 -- compand 0.02,0.35 -80,-80,-20,-20 0 0 0
row "protection"        protection --set Mode=0 --command "Show analysis" -- stat

echo
echo "Silent tails: 1 s burst + 59 s silence against 60 s of loud noise (time ratio)"
tails() {  # tails TICKRACK MACHINE ARGS...
    local tr=$1 machine=$2; shift 2
    local out=""
    for ftz in "" "--no-ftz"; do
        local loud tail
        loud=$(best "$tr" --no-progress $ftz run "$machine" "$@" "$work/loud.wav" "$work/ours.wav")
        tail=$(best "$tr" --no-progress $ftz run "$machine" "$@" "$work/burst.wav" "$work/ours.wav")
        out+=$(printf '  %-9s %5sx' "${ftz:-default}" "$(ratio "$tail" "$loud")")
    done
    echo "$out"
}
for case_line in "two_pole_filter --set CutOff=40 --set Hi Resonance=120" "orba" "expander --set Ratio=32767" \
            "protection" "parametric_eq --set Gain=43690" \
            "eq7 --set 63 Hz=40000 --set 1 kHz=50000 --set 16 kHz=20000"; do
    read -r machine rest <<<"$case_line"
    args=()
    # split "--set NAME=VALUE" pairs whose names contain spaces
    while [[ $rest =~ ^--set\ ([^=]+=[^ ]+)\ ?(.*)$ ]]; do
        args+=(--set "${BASH_REMATCH[1]}")
        rest=${BASH_REMATCH[2]}
    done
    printf '%-16s now   %s\n' "$machine" "$(tails "$build/host/tickrack" "$machine" "${args[@]}")"
    if [ -n "$before" ]; then
        printf '%-16s before%s\n' "$machine" "$(tails "$before/host/tickrack" "$machine" "${args[@]}")"
    fi
done
