#!/usr/bin/env bash
# The project as a subproject of another (tests/subproject/wrapper) with channelhost off: it
# configures without GoogleTest, Google Benchmark, liblo, CLI11, nlohmann-json or libpcap (all
# made unfindable here), leaves the including project's build type alone, registers no test,
# and builds the host's two libraries and the seven plug-ins into its own part of the build folder.
#   subproject_test.sh SOURCE_DIR CMAKE
set -euo pipefail
source_dir="$1"
cmake="$2"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build="$folder/build"
# pkg-config finds nothing in an empty folder: liblo and libpcap are out of reach.
mkdir "$folder/no-pkgconfig"
PKG_CONFIG_LIBDIR="$folder/no-pkgconfig" "$cmake" -S "$source_dir/tests/subproject/wrapper" -B "$build" -G Ninja \
  -DTOOLKIT_SOURCE="$source_dir" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  >"$folder/configure.log" 2>&1 || { cat "$folder/configure.log"; fail "the including project does not configure"; }

grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$build/CMakeCache.txt" ||
  fail "the subproject set the including project's build type: $(grep '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt")"
tests="$("$cmake" -E chdir "$build" ctest -N | tail -n 1)"
[ "$tests" = "Total Tests: 0" ] || fail "a subproject registers tests: $tests"

"$cmake" --build "$build" --parallel 2 >"$folder/build.log" 2>&1 || { tail -n 40 "$folder/build.log"; fail "the build fails"; }
for type in Packetsmith Harkport Portcatch Portfling Argsifter Bundlesieve Dotdabber; do
  [ -f "$build/toolkit/plugins/$type.so" ] || fail "no $type module in the subproject's build folder"
done
for library in libHighPoly.so libBE69CCC4-CFC1-4362-AC81-767D199BBFC3.so; do
  [ -f "$build/toolkit/lib/$library" ] || fail "no $library in the subproject's build folder"
done
[ ! -e "$build/toolkit/bin/channelhost" ] || fail "channelhost was built although it is turned off"
echo "subproject: configured without the tests' libraries, built the host's libraries and seven plug-ins"
