#!/usr/bin/env bash
# The configurations of the SDK's headers whose ABI is held against the baseline, one line each,
# NAME<TAB>FLAGS: those of configurations.txt beside this script, then one for each reading the
# headers in INCLUDE_DIR leave open (an "#ifndef A3D_READING_<NAME>" of theirs: reading-<name>,
# that reading's second value), and "readings-second" with every reading's second value at once
# (what TOOLKIT_READINGS_SECOND builds). ABI_CONFIGURATIONS (blank-separated names) keeps only those.
#
# Usage: configurations.sh INCLUDE_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
include="$1"
{
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/configurations.txt" | while read -r name flags; do
        printf '%s\t%s\n' "$name" "$flags"
    done
    readings="$(cat "$include"/a3d/*.h | sed -n 's/^#ifndef \(A3D_READING_[A-Z0-9_]*\)$/\1/p')"
    all=""
    for reading in $readings; do
        name="reading-$(tr 'A-Z_' 'a-z-' <<<"${reading#A3D_READING_}")"
        printf '%s\t-D%s=1\n' "$name" "$reading"
        all="$all -D$reading=1"
    done
    [ -z "$all" ] || printf 'readings-second\t%s\n' "${all# }"
} | if [ -n "${ABI_CONFIGURATIONS:-}" ]; then
    awk -F'\t' -v keep=" ${ABI_CONFIGURATIONS} " 'index(keep, " " $1 " ")'
else
    cat
fi
