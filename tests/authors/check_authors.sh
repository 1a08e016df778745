#!/usr/bin/env bash
# The author's kit as an author meets it, built against this build's package (A3dSdk_DIR) and run
# in this build's channelhost (in the sanitizer build: the sanitizer host):
#
#   check_authors.sh template   PACKAGE_DIR CHANNELHOST SOURCE_ROOT
#       the template builds with a3d_add_plugin, passes a3d_check_plugin and runs its graph
#   check_authors.sh host-names PACKAGE_DIR CHANNELHOST SOURCE_ROOT
#       a plug-in declaring a name of the host's own fails to link through the kit, and, linked
#       without it, fails to load, both naming the name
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
    output="$("$channelhost" types --plugins "$work/plugins" 2>&1)" && fail "the host loaded it: $output"
    grep -q "undefined symbol: _ZN4host18AdvanceRenderCountEv (host::AdvanceRenderCount()): the plug-in uses a name" <<<"$output" ||
        fail "the refusal does not say what is wrong: $output"
    echo "a plug-in reaching for host::AdvanceRenderCount fails to link through the kit and to load without it"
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
    ;;
*)
    echo "usage: check_authors.sh template|host-names|foreign PACKAGE_DIR CHANNELHOST SOURCE_ROOT [CLANG]" >&2
    exit 2
    ;;
esac
