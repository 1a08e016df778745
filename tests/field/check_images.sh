#!/usr/bin/env bash
# The field build's DLLs as a host's loader and linker read them:
#  - each plug-in exports GetType and InitDLL undecorated and its channel class under MSVC
#    names (constructor, virtual table, its evaluation);
#  - each image imports only KERNEL32, MSVCR80, the host's two libraries, WS2_32 (the UDP
#    plug-ins) and ntdll, and names Microsoft.VC80.CRT in the build's version (CRT_VERSION) in
#    its embedded manifest;
#  - the six value plug-ins keep the same virtual operations of the host's classes (their tables
#    refer to the same imports), and the run-time type information of each names its own class
#    and the host's tree above it and nothing between: Channel -> Aco_FloatChannel (not for
#    Dotdabber) -> A3d_Channel -> DllInterface;
#  - each image has a load configuration with a table of safe exception handlers, declared in
#    the header as 64 bytes, and operating system and subsystem version 4.0: what the loaders of
#    VC8's time read.
# Usage: check_images.sh LLVM_BIN CRT_VERSION PLUGIN_DIR HIGHPOLY_DLL VALUE_DLL PLUGIN...
set -uo pipefail
llvm="$1" crt_version="$2" plugin_dir="$3" highpoly_dll="$4" value_dll="$5"
shift 5
host_names="$(basename "$highpoly_dll" | tr 'A-Z' 'a-z')"$'\n'"$(basename "$value_dll" | tr 'A-Z' 'a-z')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
fail() { echo "$image: $*"; ok=0; }

check_common() {
  local image="$1" allowed="$2" handlers="${3:-some}" dump
  dump="$("$llvm/llvm-objdump" -p "$image")"
  local imports
  imports="$(echo "$dump" | sed -n 's/^ *DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
  for dll in $imports; do
    grep -qx "$dll" <<<"$allowed" || fail "imports $dll"
  done
  grep -qx msvcr80.dll <<<"$imports" || fail "does not import MSVCR80.dll"
  local config count headers
  headers="$("$llvm/llvm-readobj" --file-headers "$image")"
  for field in MajorOperatingSystemVersion:4 MinorOperatingSystemVersion:0 MajorSubsystemVersion:4 \
      MinorSubsystemVersion:0 LoadConfigTableSize:0x40; do
    grep -qE "^ *${field%%:*}: ${field#*:}\$" <<<"$headers" ||
      fail "${field%%:*} is $(sed -n "s/^ *${field%%:*}: //p" <<<"$headers"), not ${field#*:}"
  done
  config="$("$llvm/llvm-readobj" --coff-load-config "$image")"
  count="$(echo "$config" | sed -n 's/^ *SEHandlerCount: //p')"
  # A library without exception handling of its own registers none, but has the table.
  if [ "$handlers" = none ]; then
    [ -n "$count" ] || fail "no safe exception handler table"
  else
    [ -n "$count" ] && [ "$count" -gt 0 ] || fail "no safe exception handler table (SEHandlerCount '${count}')"
  fi
  # The manifest resource holds the dependency as text.
  local resources
  resources="$("$llvm/llvm-readobj" --coff-resources "$image")"
  grep -q 'Type: MANIFEST (ID 24)' <<<"$resources" || fail "no manifest resource"
  "$llvm/llvm-objcopy" --dump-section ".rsrc=$work/rsrc" "$image" "$work/copy" 2>/dev/null
  grep -aq "<assemblyIdentity type='win32' name='Microsoft.VC80.CRT' version='$crt_version' " "$work/rsrc" ||
    fail "manifest does not name Microsoft.VC80.CRT $crt_version: $(grep -ao "<assemblyIdentity[^>]*" "$work/rsrc")"
  rm -f "$work/rsrc" "$work/copy"
  exports="$(echo "$dump" | awk '/^ *Ordinal +RVA +Name/{on=1; next} on && NF>=3 {print $3}')"
}

# The host's virtual operations an image imports, which its virtual table refers to.
virtual_imports() {
  "$llvm/llvm-objdump" -p "$1" | awk -v names="$host_names" '
    BEGIN { split(names, n, "\n"); for (i in n) host[n[i]] = 1 }
    /DLL Name:/ { dll = tolower($3); next }
    /^[ \t]*$/ { dll = "" }
    (dll in host) && $1 ~ /^[0-9]+$/ && $2 ~ /@@UAE/ { print $2 }' | sort
}
# The classes the image's run-time type information describes, the exceptions of the standard
# library and of oscpack (which Packetsmith catches) aside.
described_classes() {
  "$llvm/llvm-strings" "$1" | grep -E '^\.\?AV' | grep -vE '@(std|osc)@@$' | sort -u
}

value_virtuals="" value_virtuals_of=""
for name in "$@"; do
  image="$plugin_dir/$name.dll" ok=1
  tree=$'.?AVA3d_Channel@@\n.?AVDllInterface@@\n'".?AV$name@@"
  [ "$name" = Dotdabber ] || tree+=$'\n.?AVAco_FloatChannel@@'
  classes="$(described_classes "$image")"
  [ "$classes" = "$(sort <<<"$tree")" ] ||
    fail "its type information describes other classes than its own and the host's tree:"$'\n'"$(diff <(sort <<<"$tree") <(echo "$classes"))"
  if [ "$name" != Dotdabber ]; then
    virtuals="$(virtual_imports "$image")"
    if [ -z "$value_virtuals" ]; then
      value_virtuals="$virtuals" value_virtuals_of="$name"
    elif [ "$virtuals" != "$value_virtuals" ]; then
      fail "imports other virtual operations of the host than $value_virtuals_of:"$'\n'"$(diff <(echo "$value_virtuals") <(echo "$virtuals"))"
    fi
  fi
  allowed=$'kernel32.dll\nmsvcr80.dll\nntdll.dll\n'"$host_names"
  case "$name" in Harkport|Portcatch|Portfling) allowed+=$'\nws2_32.dll' ;; esac
  check_common "$image" "$allowed"
  evaluation="?GetFloat@$name@@UAEMXZ"
  [ "$name" = Dotdabber ] && evaluation="?CallChannel@$name@@UAEXXZ"
  for symbol in GetType InitDLL "??0$name@@QAE@XZ" "??0$name@@QAE@ABV0@@Z" "??1$name@@UAE@XZ" \
      "??4$name@@QAEAAV0@ABV0@@Z" "??_7$name@@6B@" "$evaluation" \
      "?SaveChannel@$name@@UAE_NAAVA3dFileSaver@@@Z" "?DoDependencyInit@$name@@UAEXPAVA3d_List@@@Z"; do
    grep -qxF -- "$symbol" <<<"$exports" || fail "does not export $symbol"
  done
  # The readers' hexdump is a private member (AAE), as the channels declare it; a protected one
  # would be exported as IAE.
  case "$name" in Harkport|Portcatch)
    grep -qxF -- "?hexdump@$name@@AAEPBDPBEH@Z" <<<"$exports" || fail "does not export its private hexdump" ;;
  esac
  # No GCC-mangled name anywhere in the export table.
  grep -q '^_Z' <<<"$exports" && fail "exports GCC names"
  [ $ok -eq 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))
done

image="$highpoly_dll" ok=1
check_common "$image" $'kernel32.dll\nmsvcr80.dll\nntdll.dll'
for symbol in "??_7A3d_Channel@@6B@" "??0ChannelType@@QAE@XZ" "?GetChild@A3d_Channel@@QBEPAV1@H@Z" \
    "?SetChildCreateType@A3d_Channel@@QAEXUChildCreation@@H@Z"; do
  grep -qxF -- "$symbol" <<<"$exports" || fail "does not export $symbol"
done
[ $ok -eq 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))

image="$value_dll" ok=1
check_common "$image" $'kernel32.dll\nmsvcr80.dll\nntdll.dll\n'"$(basename "$highpoly_dll" | tr 'A-Z' 'a-z')" none
for symbol in "??_7Aco_FloatChannel@@6B@" "??0Aco_FloatChannel@@QAE@XZ" "?GetFloat@Aco_FloatChannel@@UAEMXZ"; do
  grep -qxF -- "$symbol" <<<"$exports" || fail "does not export $symbol"
done
[ $ok -eq 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
