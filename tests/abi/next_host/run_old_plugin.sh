#!/usr/bin/env bash
# A plug-in of the last release runs in a host of a later minor version: this build's channelhost
# on the next minor version's host libraries (a scratch addition, built from this source), whose
# ABI the checks let pass as an addition.
#
# Usage: run_old_plugin.sh CHANNELHOST NEXT_LIBRARY_DIR NEXT_INCLUDE GRAPH PLUGIN_DIR BASELINE COMPILER SUPPRESSIONS
set -uo pipefail
channelhost="$1" next="$2" include="$3" graph="$4" plugins="$5" baseline="$6" compiler="$7" suppressions="$8"
here="$(cd "$(dirname "$0")/.." && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
"$here/check_abi.sh" snapshot "$baseline" "$include" "$compiler" || fail "the scratch headers' ABI is refused"
if command -v abidiff >/dev/null; then
    VERSION_H="$include/a3d/version.h" "$here/check_abi.sh" libraries "$baseline" "$suppressions" "$next"/libHighPoly.so.* \
        "$next"/libBE69CCC4-CFC1-4362-AC81-767D199BBFC3.so.* || fail "the scratch host libraries' ABI is refused"
fi
# The host libraries come with channelhost's commands module, which the program loads from the
# library folder beside its own.
commands="$(dirname "$channelhost")/../lib/libchannelhost_commands.so"
loaded="$(LD_LIBRARY_PATH="$next" ldd "$commands")"
grep -qF "$next/libHighPoly.so" <<<"$loaded" || fail "channelhost's commands do not load $next's HighPoly: $loaded"
exported="$(nm -D --defined-only "$next"/libHighPoly.so.*)"
grep -q GetSlotCountNext <<<"$exported" || fail "$next's HighPoly lacks the scratch addition"
output="$(LD_LIBRARY_PATH="$next" "$channelhost" run "$graph" --plugins "$plugins" --quiet 2>&1)" || fail "the run failed: $output"
grep -q "^trace show: out=6$" <<<"$output" || fail "the old plug-in's run printed: $output"
echo "the last release's plug-in runs in the host of the next minor version (its scratch addition included)"
