#!/usr/bin/env bash
# The ABI check catches what a plug-in built before a change would silently misread: each change
# below is made to a copy of the SDK's headers, the snapshot program is built against the copy,
# and check_abi.sh must refuse it, naming what changed.
#
# Usage: check_catches_changes.sh SOURCE_ROOT CXX LIBRARY_DIR HIGHPOLY_LIBRARY VALUE_LIBRARY
set -uo pipefail
root="$1" cxx="$2" libdir="$3" highpoly="$4" value="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# NAME, the file and a Python expression turning its text `s` into the changed text, and what the
# refusal must name.
try_change() {
    local name="$1" file="$2" change="$3" expected="$4"
    rm -rf "$work/include" && cp -r "$root/sdk/include" "$work/include"
    python3 -c "import sys; p=sys.argv[1]; s=open(p).read(); t=$change; assert t != s, 'the change did not apply'; open(p,'w').write(t)" \
        "$work/include/a3d/$file" || { echo "$name: could not make the change"; failed=1; return; }
    if ! "$cxx" -std=c++17 -I"$work/include" "$root/tests/abi/abi_snapshot.cpp" -o "$work/snapshot" \
        "$highpoly" "$value" -Wl,-rpath,"$libdir" 2>"$work/errors"; then
        echo "$name: the snapshot does not build against the changed headers:"; cat "$work/errors"; failed=1; return
    fi
    local report
    if report="$("$root/tests/abi/check_abi.sh" snapshot "$root/tests/abi/baseline" "$work/snapshot")"; then
        echo "$name: the check let it pass"; failed=1; return
    fi
    if ! grep -qF -- "$expected" <<<"$report"; then
        echo "$name: refused, but without naming $expected:"; echo "$report"; failed=1; return
    fi
    echo "$name: refused ($(grep -F -- "$expected" <<<"$report" | head -n 1 | sed 's/^ *//'))"
}

try_change "GetTimeStamp and SetTimeStamp swapped" channel.h \
    "__import__('re').sub(r'(    virtual \w+ GetTimeStamp\(\)[^;]*;\n)((?:    //[^\n]*\n)*)(    virtual void SetTimeStamp\([^;]*;\n)', r'\2\3\1', s)" \
    "was: slot A3d_Channel::GetTimeStamp"
try_change "two fields of ChildCreation reordered" records.h \
    "__import__('re').sub(r'(    int32_t spareInteger;\n)((?:    //[^\n]*\n)*)(    int32_t slotMode;\n)', r'\2\3\1', s)" \
    "was: offset ChildCreation::slotMode"
try_change "the Text type GUID changed" guid.h \
    "s.replace('0x88, 0x1E}}', '0x88, 0x1F}}')" \
    "was: guid textTypeGuid"
[ "$failed" -eq 0 ] && echo "the ABI check refuses each of the three changes"
exit "$failed"
