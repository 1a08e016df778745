# Shared by scripts/test-windows and scripts/test-field (sourced, not run): installing Debian's
# packages for a Windows build, the deb-src entry for the third-party sources it builds, and a
# headless Wine prefix of the build's own.
#
# install_needs PACKAGE...   installs what is missing (the i386 architecture and the deb-src
#                            entry first); a second run only asks dpkg what is there.
# start_wine BUILD_DIR       a 32-bit prefix in BUILD_DIR/wine with a server that lives until
#                            the calling script ends.

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The suite that the machine's own Debian entries name, and a deb-src twin of those entries,
# so that `apt-get source` finds the same version of oscpack as the binary packages.
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
src_list=/etc/apt/sources.list.d/toolkit-deb-src.sources
add_deb_src() {
  local entry=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$src_list" ] && continue
    # A deb822 stanza whose Suites include the release itself (not -updates or -security).
    entry="$(awk -v suite="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; suites = ""; comps = ""; signed = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          else if ($i ~ /^URIs:/) uris = $i
          else if ($i ~ /^Suites:/) suites = $i
          else if ($i ~ /^Components:/) comps = $i
          else if ($i ~ /^Signed-By:/) signed = $i
        }
        if (types ~ /(^|[ :])deb( |$)/ && (" " suites " ") ~ (" " suite " ")) {
          print "Types: deb-src"; print uris; print "Suites: " suite; print comps
          if (signed != "") print signed
          exit
        }
      }' "$f")"
    [ -n "$entry" ] && break
  done
  if [ -z "$entry" ]; then
    # One-line entries: the first `deb URI CODENAME ...` line.
    local line
    line="$(grep -hE "^deb (\[[^]]*\] )?[^ ]+ $codename( |$)" /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1 || true)"
    if [ -z "$line" ]; then
      echo "test-windows: no Debian entry for $codename in /etc/apt/sources.list*" >&2
      exit 1
    fi
    entry="$(echo "$line" | sed -E 's/^deb( \[[^]]*\])? ([^ ]+) ([^ ]+) (.*)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4/')"
  fi
  echo "$entry" | $SUDO tee "$src_list" >/dev/null
}

install_needs() {
  local update=0 missing=() packages=("$@")
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    update=1
  fi
  if [ ! -f "$src_list" ]; then
    add_deb_src
    update=1
  fi
  for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
  done
  if [ $update -eq 0 ] && [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  echo "$(basename "$0"): installing ${missing[*]:-(package lists only)}"
  $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

start_wine() {
  local build_abs
  mkdir -p "$1"
  build_abs="$(cd "$1" && pwd)"
  # Wine, headless, in the build's own prefix. A persistent server and an initialised prefix make
  # each program start cost little; the server is ended when this script ends.
  export WINEPREFIX="$build_abs/wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
  trap stop_wine EXIT
  mkdir -p "$WINEPREFIX"
  # (A server already running for this prefix makes `wineserver -p` fail; that one serves as well.)
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wineboot -i >/dev/null 2>&1 </dev/null
}
