#!/usr/bin/env bash
# The ABI a plug-in sees, held against the last release's (tests/abi/baseline/):
#
#   check_abi.sh snapshot BASELINE_DIR INCLUDE_DIR COMPILER
#       the SDK's declarations, as sdk_snapshot.py takes them from the headers in INCLUDE_DIR,
#       for every configuration of them (configurations.sh: configurations.txt's and one for
#       each reading the headers leave open), against BASELINE_DIR/snapshots/NAME.txt
#       (abi_compare.py applies the rule of sdk/include/a3d/version.h)
#   check_abi.sh baseline BASELINE_DIR COMPILER
#       the baseline's snapshots are what its own headers (BASELINE_DIR/include) declare
#   check_abi.sh libraries BASELINE_DIR SUPPRESSIONS LIBRARY...
#       the host libraries' exported names and the types they take, by libabigail's abidiff
#       against the baseline's abidw corpora (LIBRARY's corpus is BASELINE_DIR/<file name>.abi):
#       only added names may pass, and only in a later minor version
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="$1" baseline="$2"
shift 2
base_version="$(cat "$baseline/VERSION")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# NAME<TAB>FLAGS for every configuration of the headers in INCLUDE_DIR (configurations.sh).
configurations() { "$here/configurations.sh" "$1"; }

case "$mode" in
snapshot)
    include="$1" compiler="$2"
    status=0
    while IFS=$'\t' read -r name flags; do
        if [ ! -f "$baseline/snapshots/$name.txt" ]; then
            echo "configuration $name ($flags) has no snapshot in the baseline: take it with" \
                "scripts/abi-baseline --configuration $name when the setting comes"
            status=1
            continue
        fi
        # shellcheck disable=SC2086  # the flags are words
        python3 "$here/sdk_snapshot.py" "$include" "$compiler" $flags > "$work/$name.txt" || { status=1; continue; }
        python3 "$here/abi_compare.py" "$baseline/snapshots/$name.txt" "$work/$name.txt" "$name" || status=1
    done < <(configurations "$include")
    exit "$status"
    ;;
baseline)
    compiler="$1"
    status=0
    while IFS=$'\t' read -r name flags; do
        # A configuration newer than the release was taken from the SDK's headers when it came.
        [ -f "$baseline/snapshots/$name.from-sdk" ] && continue
        # shellcheck disable=SC2086
        python3 "$here/sdk_snapshot.py" "$baseline/include" "$compiler" $flags > "$work/$name.txt" || { status=1; continue; }
        if ! diff -u "$baseline/snapshots/$name.txt" "$work/$name.txt" > "$work/diff"; then
            echo "baseline/snapshots/$name.txt is not what the baseline's headers declare (scripts/abi-baseline --snapshots):"
            cat "$work/diff"
            status=1
        fi
    done < <(configurations "$baseline/include")
    [ "$status" -eq 0 ] && echo "the baseline's snapshots are its headers'"
    exit "$status"
    ;;
libraries)
    suppressions="$1"
    shift
    status=0
    version="$(sed -n 's/^#define A3D_SDK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
        "${VERSION_H:-$here/../../sdk/include/a3d/version.h}" | paste -sd.)"
    for library in "$@"; do
        corpus="$baseline/$(basename "$library" | sed 's/\.so.*$//').abi"
        report="$(abidiff --suppressions "$suppressions" --no-show-locs "$corpus" "$library")"
        result=$?
        if [ $((result & 3)) -ne 0 ]; then
            echo "abidiff failed on $library ($result):"
            echo "$report"
            status=1
            continue
        fi
        [ "$result" -eq 0 ] && continue
        # An ABI change: only added functions and variables may pass, in a later minor version.
        # abidiff's summaries say how many were removed, changed and added.
        incompatible="$(grep -E '[1-9][0-9]* (Removed|Changed)' <<<"$report")"
        if [ $((result & 8)) -ne 0 ] || [ -n "$incompatible" ]; then
            echo "$(basename "$library"): incompatible with $base_version (removed or changed names or types): a" \
                "new major version and a new baseline:"
            echo "$report"
            status=1
        elif [ "${version%%.*}" != "${base_version%%.*}" ]; then
            echo "$(basename "$library"): the SDK is version $version but the baseline is of $base_version:" \
                "a new major version takes a new baseline (scripts/abi-baseline)"
            status=1
        elif [ "$(cut -d. -f2 <<<"$version")" -le "$(cut -d. -f2 <<<"$base_version")" ]; then
            echo "$(basename "$library"): adds to $base_version's names without a new minor version (now $version):"
            echo "$report"
            status=1
        fi
    done
    [ "$status" -eq 0 ] && echo "the host libraries' ABI is $base_version's"
    exit "$status"
    ;;
*)
    echo "usage: check_abi.sh snapshot|baseline|libraries BASELINE_DIR ..." >&2
    exit 2
    ;;
esac
