#!/usr/bin/env bash
# The author's kit as an author meets it, built against this build's package (A3dSdk_DIR) and run
# in this build's channelhost (in the sanitizer build: the sanitizer host):
#
#   check_authors.sh template   PACKAGE_DIR CHANNELHOST SOURCE_ROOT
#       the template builds with a3d_add_plugin, passes a3d_check_plugin and runs its graph
#   check_authors.sh host-names PACKAGE_DIR CHANNELHOST SOURCE_ROOT
#       a plug-in declaring a name of the host's own fails to link through the kit, and, linked
#       without it, fails to load, both naming the name
#   check_authors.sh trespassers PACKAGE_DIR CHANNELHOST SOURCE_ROOT
#       plug-ins built without the kit that reach for the host's private entry, borrow a name the
#       host program happens to link, or were built against a newer SDK: the host passes each
#       over with one line, hands the private entry to none, and a3d-check-plugin names each
#   check_authors.sh foreign    PACKAGE_DIR CHANNELHOST SOURCE_ROOT CLANG
#       a plug-in on libc++ (clang) throws, catches and keeps exceptions inside itself at every
#       evaluation of a run
set -uo pipefail
mode="$1" package="$2" channelhost="$3" root="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
configure() {  # SOURCE BUILD [CMAKE_ARGS...]
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DA3dSdk_DIR="$package" "$@" >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; fail "$source does not configure against the package"; }
}

case "$mode" in
template)
    configure "$root/examples/plugin-template" "$work/template"
    cmake --build "$work/template" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the template does not build"; }
    ctest --test-dir "$work/template" --output-on-failure >"$work/check.log" 2>&1 ||
        { cat "$work/check.log"; fail "the template does not pass a3d_check_plugin"; }
    mkdir "$work/plugins" && cp "$work/template/Scaler.so" "$work/plugins/"
    output="$("$channelhost" run "$root/examples/plugin-template/scaler.json" --plugins "$work/plugins" --quiet 2>&1)" ||
        fail "the template's graph does not run: $output"
    expected=$'trace show: input=1 result=6\ntrace show: input=1.5 result=7.5\ntrace show: input=2 result=9'
    [ "$(grep '^trace ' <<<"$output")" = "$expected" ] || fail "the template's graph printed: $output"
    echo "the template builds through the kit, passes its check and runs"
    ;;
host-names)
    configure "$root/tests/authors/host_name_probe" "$work/kit"
    if cmake --build "$work/kit" >"$work/kit.log" 2>&1; then
        fail "a plug-in using host::AdvanceRenderCount linked through the kit"
    fi
    grep -q "undefined reference to \`host::AdvanceRenderCount()'" "$work/kit.log" ||
        { cat "$work/kit.log"; fail "the kit's link failure does not name host::AdvanceRenderCount()"; }
    configure "$root/tests/authors/host_name_probe" "$work/plain" -DPLAIN=ON
    cmake --build "$work/plain" >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; fail "the plain module does not build"; }
    mkdir "$work/plugins" && cp "$work/plain/Reacher.so" "$work/plugins/"
    output="$("$channelhost" types --plugins "$work/plugins" 2>&1)" || fail "types failed: $output"
    grep -q "^channelhost: warning: plug-in .*/Reacher.so: .*undefined symbol: _ZN4host18AdvanceRenderCountEv (host::AdvanceRenderCount()): the plug-in uses a name.*; passed over$" <<<"$output" ||
        fail "the refusal does not say what is wrong: $output"
    grep -q '^Reacher$' <<<"$output" && fail "types lists the refused plug-in: $output"
    echo "a plug-in reaching for host::AdvanceRenderCount fails to link through the kit and to load without it"
    ;;
trespassers)
    configure "$root/tests/authors/trespassers" "$work/probes" -DSDK_INCLUDE="$root/sdk/include" \
        -DNEXT_HEADERS_SCRIPT="$root/tests/abi/next_host/make_headers.cmake"
    cmake --build "$work/probes" >"$work/probes.log" 2>&1 || { cat "$work/probes.log"; fail "the probes do not build"; }
    refused() {  # PROBE EXPECTED_REASON: the host passes it over with one line naming the file
        rm -rf "$work/plugins" && mkdir "$work/plugins" && cp "$work/probes/$1.so" "$work/plugins/"
        output="$("$channelhost" types --plugins "$work/plugins" 2>&1 >/dev/null)" || fail "types failed with $1: $output"
        [ "$output" = "channelhost: warning: plug-in $work/plugins/$1.so: $2; passed over" ] ||
            fail "$1: the host said: $output"
        echo "$1 refused: $2"
    }
    refused PrivateNode "it needs the symbol version HIGHPOLY_PRIVATE, the host's private entry, which only the host's own programs may use"
    # channelhost's program links no libpng (its commands module does, in a scope of its own), so
    # the loader finds the name nowhere.
    refused Borrower "$work/plugins/Borrower.so: undefined symbol: png_access_version_number: the plug-in uses a name that neither the host's libraries give plug-ins (the SDK's alone) nor a library of its own provides"
    version="$(sed -n 's/^#define A3D_SDK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$root/sdk/include/a3d/version.h" | paste -sd.)"
    IFS=. read -r major minor _ <<<"$version"
    refused Newer "it was built against SDK $major.$((minor + 1)).0, newer than this host's $version, and may call what this host lacks; use a host of SDK $major.$((minor + 1)).0 or later"
    # One that looks the private entry up at run time loads, and is handed nothing.
    rm -rf "$work/plugins" && mkdir "$work/plugins" && cp "$work/probes/LooksUp.so" "$work/plugins/"
    output="$("$channelhost" run "$root/tests/authors/trespassers/probe.json" --plugins "$work/plugins" --quiet 2>&1)" ||
        fail "the LooksUp graph failed: $output"
    [ "$output" = "trace show: p=0" ] || fail "LooksUp reached the private entry: $output"
    echo "LooksUp is handed nothing by the private entry"
    # Its class is Probe, not its type's name: the life check finds the class all the same.
    output="$("$channelhost" check "$root/tests/authors/trespassers/probe.json" --plugins "$work/plugins" --lifecycle 2>&1)" ||
        fail "the life of LooksUp (class Probe) failed: $output"
    grep -q '^  copy of "p": ' <<<"$output" && grep -q '^  assign "p" to the new instance: ' <<<"$output" ||
        fail "the life check did not copy LooksUp (class Probe): $output"
    echo "a type whose class is named otherwise lives its whole life"
    # And the checker says of each what is wrong.
    checker="$root/sdk/tools/a3d-check-plugin"
    for probe in LooksUp PrivateNode; do
        report="$("$checker" "$work/probes/$probe.so" Probe 2>&1)" && fail "a3d-check-plugin passed $probe: $report"
        grep -qF "$probe.so: names the host's private symbol version HIGHPOLY_PRIVATE" <<<"$report" ||
            fail "a3d-check-plugin on $probe said: $report"
    done
    report="$("$checker" "$work/probes/Borrower.so" Probe 2>&1)" && fail "a3d-check-plugin passed Borrower: $report"
    grep -qF "Borrower.so: uses png_access_version_number, which neither the SDK's libraries nor a library it names (NEEDED) provides" <<<"$report" ||
        fail "a3d-check-plugin on Borrower said: $report"
    report="$("$checker" "$work/probes/Newer.so" Probe 2>&1)" && fail "a3d-check-plugin passed Newer: $report"
    grep -qF "Newer.so: built against SDK $major.$((minor + 1)).0" <<<"$report" &&
        grep -qF "Newer.so: is of another SDK than this one ($version): a host of SDK $version refuses it" <<<"$report" ||
        fail "a3d-check-plugin on Newer said: $report"
    echo "a3d-check-plugin names each trespass, and the SDK a plug-in was built against"
    ;;
foreign)
    clang="$5"
    configure "$root/tests/authors/foreign_runtime" "$work/foreign" -DCMAKE_CXX_COMPILER="$clang"
    cmake --build "$work/foreign" >"$work/foreign.log" 2>&1 || { cat "$work/foreign.log"; fail "the libc++ plug-in does not build"; }
    if nm -D "$work/foreign/Thrower.so" | grep -qE ' [TWV] .*(__cxa_|_ZNSt|_ZTISt)'; then
        fail "the libc++ plug-in exports names of its C++ library"
    fi
    mkdir "$work/plugins" && cp "$work/foreign/Thrower.so" "$work/plugins/"
    output="$("$channelhost" run "$root/tests/authors/foreign_runtime/thrower.json" --plugins "$work/plugins" --quiet 2>&1)" ||
        fail "the run with the libc++ plug-in failed: $output"
    # "thrown in evaluation 1" is 22 characters, "... 10" 23.
    [ "$(grep -c '^trace show: length=22$' <<<"$output")" -eq 9 ] && [ "$(grep -c '^trace show: length=23$' <<<"$output")" -eq 3 ] ||
        fail "the libc++ plug-in's run printed: $output"
    echo "a plug-in on libc++ throws, catches and keeps its exceptions inside itself, 12 evaluations"
    # One whose InitDLL lets a libc++ exception out is named, and the host goes on.
    rm -rf "$work/plugins" && mkdir "$work/plugins" && cp "$work/foreign/escaper/Escaper.so" "$work/plugins/"
    output="$("$channelhost" run "$root/tests/authors/foreign_runtime/thrower.json" --plugins "$work/plugins" 2>&1)"
    status=$?
    [ "$status" -eq 2 ] && grep -q "^channelhost: .*: the Thrower plug-in $work/plugins/Escaper.so: its InitDLL threw an exception, which no entry point may$" <<<"$output" ||
        fail "an exception out of a libc++ plug-in's InitDLL ended the run with $status: $output"
    echo "an exception out of a libc++ plug-in's InitDLL is named with its file"
    # A clang without its own libc++ is told at configure time, with the compiler that works.
    if command -v clang++-14 >/dev/null && [ ! -d /usr/lib/llvm-14/include/c++/v1 ]; then
        if cmake -S "$root/tests/authors/foreign_runtime" -B "$work/old-clang" -G Ninja -DA3dSdk_DIR="$package" \
            -DCMAKE_CXX_COMPILER=clang++-14 >"$work/old-clang.log" 2>&1; then
            fail "the libc++ plug-in configured with clang++-14, which has no libc++ of its own here"
        fi
        grep -q "CXX=clang++-19 works" "$work/old-clang.log" || { cat "$work/old-clang.log"; fail "the configure error does not say what works"; }
        echo "clang++-14 without its libc++ is refused at configure time"
    fi
    ;;
*)
    echo "usage: check_authors.sh template|host-names|foreign PACKAGE_DIR CHANNELHOST SOURCE_ROOT [CLANG]" >&2
    exit 2
    ;;
esac
