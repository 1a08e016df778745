#!/usr/bin/env bash
# What each plug-in imports from the host, held against tests/contract/host_imports.txt: every
# name it takes from HighPoly or the Value library must be listed for that library, and nothing
# that names one of the host's classes may come from anywhere else.
#
# Usage: check_host_imports.sh ALLOWED READER DEMANGLER HIGHPOLY_FILE VALUE_FILE PLUGIN...
#   READER     nm (ELF: the symbol version tells the library) or a GNU objdump for PE files
#              (the import table tells it)
#   DEMANGLER  c++filt, or llvm-undname for Microsoft's names
set -uo pipefail
allowed_file="$1" reader="$2" demangler="$3" highpoly_file="$4" value_file="$5"
shift 5

allowed="$(grep -v '^#' "$allowed_file" | sed '/^$/d')"
lower() { tr 'A-Z' 'a-z'; }
highpoly_dll="$(basename "$highpoly_file" | lower)"
value_dll="$(basename "$value_file" | lower)"

# "LIBRARY<TAB>NAME" for every imported name: HighPoly, Value, or the file it comes from.
imports() {
    local file="$1"
    if [[ "$(basename "$reader")" == *nm* ]]; then
        "$reader" -D --undefined-only --format=posix "$file" | awk '{print $1}' | while read -r symbol; do
            case "$symbol" in
                *@HIGHPOLY_*) printf 'HighPoly\t%s\n' "${symbol%%@*}" ;;
                *@VALUE_*) printf 'Value\t%s\n' "${symbol%%@*}" ;;
                *@*) printf '%s\t%s\n' "${symbol#*@}" "${symbol%%@*}" ;;
                *) printf 'unversioned\t%s\n' "$symbol" ;;
            esac
        done
    else
        "$reader" -p "$file" | awk -v hp="$highpoly_dll" -v val="$value_dll" '
            /DLL Name:/ { dll = tolower($3); next }
            /^[ \t]*$/ { dll = ""; next }
            dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 {
                library = dll == hp ? "HighPoly" : dll == val ? "Value" : dll
                print library "\t" $3
            }'
    fi
}

# The qualified name a demangled symbol stands for: Class::Member (operators and destructors
# included) or "typeinfo for Class".
qualified() {
    sed -E 's/^(typeinfo|vtable|typeinfo name) for ([A-Za-z_][A-Za-z0-9_:]*).*$/\1 for \2/; t
            s/^([^(]* )?([A-Za-z_][A-Za-z0-9_]*::(operator\(\)|operator=|~?[A-Za-z_][A-Za-z0-9_]*))\(.*$/\2/'
}

host_class='(DllInterface|A3d_Channel|Aco_FloatChannel|ChannelType|ChildCreation|ShowDebugMessage|A3d_TextChannel|A3d_BufferChannel|A3d_VectorChannel|A3d_MatrixChannel|A3d_TextureChannel|A3dFileSaver|A3dFileLoader|A3d_List|A3d_ChannelGroup|host::)'

# Every name of `list` ("LIBRARY<TAB>SYMBOL" lines) as "LIBRARY<TAB>SYMBOL<TAB>QUALIFIED NAME",
# demangled in one run: c++filt answers each line with one, llvm-undname with the name again and
# then its reading.
demangle_all() {
    local list="$1" readings
    if [[ "$(basename "$demangler")" == *undname* ]]; then
        # One paragraph per name: the name, then its reading or an error for a plain C name.
        readings="$(cut -f2 <<<"$list" | "$demangler" 2>&1 |
            awk 'BEGIN { RS = ""; FS = "\n" } { print ($2 ~ /^error/ || $2 == "") ? $1 : $2 }')"
    else
        readings="$(cut -f2 <<<"$list" | "$demangler")"
    fi
    paste <(printf '%s\n' "$list") <(printf '%s\n' "$readings" | qualified)
}

failed=0 checked=0
for plugin in "$@"; do
    name="$(basename "$plugin")"
    list="$(imports "$plugin")"
    if ! grep -qE $'^(HighPoly|Value)\t' <<<"$list"; then
        echo "$name imports nothing from the host's libraries: the reader saw no import table"
        failed=$((failed + 1))
    fi
    while IFS=$'\t' read -r library symbol text; do
        [ -n "$symbol" ] || continue
        [ -n "$text" ] || text="$symbol"
        case "$library" in
            HighPoly|Value)
                if ! grep -qxF "$library $text" <<<"$allowed"; then
                    echo "$name imports $text ($symbol) from $library, which a host does not provide"
                    failed=$((failed + 1))
                fi ;;
            *)
                # A host class's name from another library: a host library of another name.
                if grep -qE "^$host_class|[^A-Za-z_]$host_class" <<<"$text"; then
                    echo "$name imports $text ($symbol) from $library, which is not one of the host's libraries"
                    failed=$((failed + 1))
                fi ;;
        esac
    done < <(demangle_all "$list")
    checked=$((checked + 1))
done
echo "$checked plug-ins checked, $failed imports the host does not provide"
[ "$failed" -eq 0 ] && [ "$checked" -gt 0 ]
