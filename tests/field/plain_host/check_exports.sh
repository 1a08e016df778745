#!/usr/bin/env bash
# The C host's two libraries export what a host declared as the field host is declared exports,
# and nothing else:
#  - each library's export table is exactly the names of its .def list, and every one of them is
#    a function (no virtual table, no data);
#  - read back as qualified names (llvm-undname), the exports are exactly what a plug-in may
#    import from that library (sdk/tools/host_imports.txt), every listed name among them;
#  - every name any plug-in imports from HighPoly or the Value library is exported here.
# Usage: check_exports.sh LLVM_BIN HOST_IMPORTS HIGHPOLY_DLL HIGHPOLY_DEF VALUE_DLL VALUE_DEF PLUGIN...
set -uo pipefail
llvm="$1" allowed_file="$2" highpoly_dll="$3" highpoly_def="$4" value_dll="$5" value_def="$6"
shift 6

passed=0 failed=0
fail() { echo "$subject: $*"; ok=0; }

exports_of() {
  "$llvm/llvm-objdump" -p "$1" | awk '/^ *Ordinal +RVA +Name/{on=1; next} on && NF>=3 {print $3} on && NF==0 {on=0}' | sort
}
listed_in() { sed -n '/^EXPORTS/,$p' "$1" | sed '1d; s/;.*//; s/[[:space:]]//g; /^$/d' | sort; }
# One reading per name: what llvm-undname makes of it.
readings_of() { "$llvm/llvm-undname" 2>&1 | awk 'BEGIN { RS = ""; FS = "\n" } { print $2 }'; }
# The qualified name a reading stands for: Class::Member.
qualified() {
  sed -E 's/^([^(]* )?([A-Za-z_][A-Za-z0-9_]*::(operator\(\)|operator=|~?[A-Za-z_][A-Za-z0-9_]*))\(.*$/\2/'
}

check_library() {
  local dll="$1" def="$2" library="$3" exported listed readings
  subject="$(basename "$dll")" ok=1
  exported="$(exports_of "$dll")"
  listed="$(listed_in "$def")"
  [ -n "$exported" ] || fail "the reader saw no export table"
  [ "$exported" = "$listed" ] || fail "exports differ from $(basename "$def"):"$'\n'"$(diff <(echo "$listed") <(echo "$exported"))"
  readings="$(echo "$exported" | readings_of)"
  while IFS= read -r reading; do
    # A function reads with its parameter list; a table or a datum does not.
    [[ "$reading" == *"("*")"* ]] || fail "exports something that is not a function: $reading"
  done <<<"$readings"
  local names wanted
  names="$(echo "$readings" | qualified | sort -u)"
  wanted="$(grep -v '^#' "$allowed_file" | awk -v lib="$library" '$1 == lib && $2 != "typeinfo" {print $2}' | sort -u)"
  [ "$names" = "$wanted" ] ||
    fail "exports other members than a plug-in may import:"$'\n'"$(diff <(echo "$wanted") <(echo "$names"))"
  [ $ok -eq 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))
}

check_library "$highpoly_dll" "$highpoly_def" HighPoly
check_library "$value_dll" "$value_def" Value

highpoly_name="$(basename "$highpoly_dll" | tr 'A-Z' 'a-z')"
value_name="$(basename "$value_dll" | tr 'A-Z' 'a-z')"
highpoly_exports="$(exports_of "$highpoly_dll")"
value_exports="$(exports_of "$value_dll")"
for plugin in "$@"; do
  subject="$(basename "$plugin")" ok=1 seen=0
  while IFS=$'\t' read -r dll name; do
    seen=$((seen + 1))
    case "$dll" in
      "$highpoly_name") grep -qxF -- "$name" <<<"$highpoly_exports" || fail "imports $name, which HighPoly does not export" ;;
      "$value_name") grep -qxF -- "$name" <<<"$value_exports" || fail "imports $name, which the Value library does not export" ;;
    esac
  done < <("$llvm/llvm-objdump" -p "$plugin" | awk -v hp="$highpoly_name" -v val="$value_name" '
      /DLL Name:/ { dll = tolower($3); next }
      /^[ \t]*$/ { dll = ""; next }
      (dll == hp || dll == val) && $1 ~ /^[0-9]+$/ && NF >= 2 { print dll "\t" $2 }')
  [ "$seen" -gt 0 ] || fail "imports nothing from the host's libraries"
  [ $ok -eq 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
