#!/usr/bin/env bash
# Gives a 32-bit DLL the load configuration entry Microsoft's linker of VC8's time writes: the
# image header's data directory says 64 bytes for the load configuration, whatever the record's
# own size field says. Windows XP and earlier take the safe exception handler table only from
# an entry of exactly 64 bytes (and read it behind those 64 bytes, where the record has it);
# later Windows go by the record's own size, which stays as the run-time wrote it.
# Usage: vc8-image-header.sh IMAGE
set -euo pipefail
image="$1"
u32() { od -An -t u4 -j "$1" -N 4 "$image" | tr -d ' '; }
pe="$(u32 60)"
[ "$(od -An -c -j "$pe" -N 2 "$image" | tr -d ' ')" = PE ] || { echo "$image: not a PE image" >&2; exit 1; }
optional=$((pe + 24))
[ "$(od -An -t x2 -j "$optional" -N 2 "$image" | tr -d ' ')" = 010b ] || { echo "$image: not a 32-bit image" >&2; exit 1; }
# Data directory entry 10 (the load configuration) of a PE32 optional header: RVA at 176, size at 180.
entry=$((optional + 180))
[ "$(u32 $((optional + 176)))" != 0 ] || exit 0
printf '\x40\x00\x00\x00' | dd of="$image" bs=1 seek="$entry" conv=notrunc status=none
