#!/usr/bin/env bash
# Renders the six tray pictures from scripts/tray_icon.svg: a light
# drawing for dark panels (tray_<state>.png) and a dark one for light panels
# (tray_<state>_dark.png). Run after changing the SVG; the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source_svg="$root/scripts/tray_icon.svg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

render() {  # state ink output
  local state="$1" ink="$2" out="$3"
  {
    echo ".ink { stroke: $ink; } .ink-fill { fill: $ink; }"
    for other in recording transcribing; do
      [[ "$other" == "$state" ]] || echo ".$other { display: none; }"
    done
  } >"$work/style.css"
  rsvg-convert --stylesheet "$work/style.css" -w 32 -h 32 -o "$out" "$source_svg"
}

for state in idle recording transcribing; do
  render "$state" "#f5f5f5" "$root/resources/tray_${state}.png"
  render "$state" "#202020" "$root/resources/tray_${state}_dark.png"
done
