#!/usr/bin/env bash
# scripts/demo on a folder it configures itself builds channelhost, the host library and the
# seven plug-ins, and nothing of the tests, benchmarks or fuzzers; its bootstrap installs none
# of the test tools. A dry run: nothing is built.
set -euo pipefail
source_dir="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

plan="$(BUILD_DIR="$folder/build" BUILD_DRY_RUN=1 "$source_dir/scripts/demo")"
steps="$(grep -E '^\[[0-9]+/[0-9]+\]' <<<"$plan" || true)"
[ -n "$steps" ] || fail "the dry run shows no build step: $plan"
if grep -E 'tests/|bench/|fuzz/|gtest|benchmark' <<<"$steps"; then fail "the demo builds test code (above)"; fi
for target in Packetsmith Harkport Portcatch Portfling Argsifter Bundlesieve Dotdabber; do
  grep -q "Linking CXX shared module plugins/$target.so" <<<"$steps" || fail "the demo does not build $target"
done
grep -q "Linking CXX executable bin/channelhost$" <<<"$steps" || fail "the demo does not build channelhost"
grep -q "libHighPoly.so" <<<"$steps" || fail "the demo does not build the host library"
[ ! -e "$folder/build/bin/channelhost" ] || fail "a dry run built something"

build_list="$("$source_dir/scripts/bootstrap" --list build)"
test_list="$("$source_dir/scripts/bootstrap" --list test)"
for package in clang llvm valgrind libgtest-dev libbenchmark-dev liblo-dev liblo-tools; do
  if grep -qx "$package" <<<"$build_list"; then fail "the build's bootstrap installs $package"; fi
  grep -qx "$package" <<<"$test_list" || fail "the tests' bootstrap lacks $package"
done
echo "demo build: $(wc -l <<<"$steps") steps, channelhost, the host library and seven plug-ins only"
