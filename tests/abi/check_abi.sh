#!/usr/bin/env bash
# The ABI a plug-in sees, held against the last release's (tests/abi/baseline/):
#
#   check_abi.sh snapshot BASELINE_DIR SNAPSHOT_PROGRAM
#       the SDK's records, layouts, virtual table slots, enumerations and GUIDs, as the snapshot
#       program prints them from the headers
#   check_abi.sh libraries BASELINE_DIR SUPPRESSIONS LIBRARY...
#       the host libraries' exported names and the types they take, by libabigail's abidiff
#       against the baseline's abidw corpora (LIBRARY's corpus is BASELINE_DIR/<file name>.abi)
#
# Within one major version a change may only add, and only in a later minor version than the
# baseline's; anything removed or changed needs a new major version (sdk/include/a3d/version.h).
set -uo pipefail
mode="$1" baseline="$2"
shift 2
base_version="$(cat "$baseline/VERSION")"

check_version() {  # CURRENT_VERSION ADDED(0|1)
    local current="$1" added="$2"
    if [ "${current%%.*}" != "${base_version%%.*}" ]; then
        echo "the SDK is version $current but the baseline is of $base_version: a new major version" \
            "takes a new baseline (scripts/abi-baseline)"
        return 1
    fi
    local current_minor base_minor
    current_minor="$(cut -d. -f2 <<<"$current")" base_minor="$(cut -d. -f2 <<<"$base_version")"
    if [ "$added" -eq 1 ] && [ "$current_minor" -le "$base_minor" ]; then
        echo "the ABI adds to $base_version's without a new minor version (now $current)"
        return 1
    fi
    return 0
}

case "$mode" in
snapshot)
    program="$1"
    current="$("$program")" || { echo "$program failed"; exit 1; }
    version="$(sed -n 's/^version //p' <<<"$current")"
    removed="$(comm -23 <(grep -v '^version ' "$baseline/sdk.txt" | sort) <(grep -v '^version ' <<<"$current" | sort))"
    added="$(comm -13 <(grep -v '^version ' "$baseline/sdk.txt" | sort) <(grep -v '^version ' <<<"$current" | sort))"
    status=0
    if [ -n "$removed" ]; then
        echo "changed or removed since $base_version (an incompatible change: a new major version):"
        comm -23 <(grep -v '^version ' "$baseline/sdk.txt" | sort) <(grep -v '^version ' <<<"$current" | sort) |
            while read -r line; do
                key="${line% *}"
                now="$(grep -F -- "$key " <<<"$current" | head -n 1)"
                echo "  was: $line${now:+    now: $now}"
            done
        status=1
    fi
    if [ -n "$added" ]; then
        check_version "$version" 1 || { sed 's/^/  added: /' <<<"$added"; status=1; }
    else
        check_version "$version" 0 || status=1
    fi
    [ "$status" -eq 0 ] && echo "the SDK's ABI is $base_version's$([ -n "$added" ] && echo ', with additions')"
    exit "$status"
    ;;
libraries)
    suppressions="$1"
    shift
    status=0
    version="$(sed -n 's/^#define A3D_SDK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
        "$(dirname "$0")/../../sdk/include/a3d/version.h" | paste -sd.)"
    for library in "$@"; do
        corpus="$baseline/$(basename "$library" | sed 's/\.so.*$//').abi"
        report="$(abidiff --suppressions "$suppressions" --no-show-locs "$corpus" "$library")"
        result=$?
        if [ $((result & 8)) -ne 0 ]; then
            echo "$(basename "$library"): an incompatible change against $base_version (a new major version):"
            echo "$report"
            status=1
        elif [ $((result & 4)) -ne 0 ]; then
            check_version "$version" 1 || { echo "$report"; status=1; }
        elif [ "$result" -ne 0 ]; then
            echo "abidiff failed on $library ($result):"
            echo "$report"
            status=1
        fi
    done
    [ "$status" -eq 0 ] && echo "the host libraries' ABI is $base_version's"
    exit "$status"
    ;;
*)
    echo "usage: check_abi.sh snapshot|libraries BASELINE_DIR ..." >&2
    exit 2
    ;;
esac
