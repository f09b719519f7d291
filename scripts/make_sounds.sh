#!/usr/bin/env bash
# Writes the built-in feedback sounds into resources/ with sox: a two-note
# marimba-like chime (rising to start, falling to stop) and a short bubble
# pop (sweeping up to start, down to stop). Mono, 16-bit, 44.1 kHz.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fmt=(-r 44100 -c 1 -b 16)

# One struck note: a plucked tone with a quieter fourth harmonic, quickly damped.
note() {  # frequency file
  sox -n "${fmt[@]}" "$tmp/a.wav" synth 0.45 pluck "$1" fade q 0.003 0.45 0.40
  sox -n "${fmt[@]}" "$tmp/b.wav" synth 0.12 sine "$(awk -v f="$1" 'BEGIN { print f * 4 }')" fade q 0.002 0.12 0.11 vol 0.25
  sox -m "$tmp/a.wav" "$tmp/b.wav" "$2"
}

# Two notes, the second 110 ms after the first.
chime() {  # first second file
  note "$1" "$tmp/n1.wav"
  note "$2" "$tmp/n2.wav"
  sox "$tmp/n2.wav" "$tmp/n2d.wav" pad 0.11 0
  sox -m "$tmp/n1.wav" "$tmp/n2d.wav" "$tmp/mix.wav"
  sox "$tmp/mix.wav" "${fmt[@]}" "$3" norm -3 trim 0 0.55
}

# A bubble: a short sine sweep with a fast decay.
pop() {  # from to file
  sox -n "${fmt[@]}" "$tmp/p.wav" synth 0.09 sine "$1-$2" fade q 0.004 0.09 0.07
  sox "$tmp/p.wav" "${fmt[@]}" "$3" norm -4 pad 0 0.03
}

chime 659.25 987.77 "$out/marimba_start.wav"  # E5, B5
chime 987.77 659.25 "$out/marimba_stop.wav"
pop 320 880 "$out/pop_start.wav"
pop 880 320 "$out/pop_stop.wav"
for f in marimba_start marimba_stop pop_start pop_stop; do
  printf '%s: %s s\n' "$f" "$(soxi -D "$out/$f.wav")"
done
