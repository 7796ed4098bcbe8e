# Sourced by build.sh and test.sh: installs the Debian packages that are
# missing, through apt-get as root or with sudo.

# Sets as_root to what runs a command as root: nothing, or sudo.
root_command() {
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "${1} needs root; run as root or install sudo." >&2
      exit 1
    fi
    as_root=(sudo)
  fi
}

# ensure_locale NAME: generates a locale such as ja_JP.UTF-8 when missing.
ensure_locale() {
  local language=${1%%.*} normalised
  # In C: tr under a Turkish locale leaves I as it is.
  normalised=$(LC_ALL=C tr '[:upper:]' '[:lower:]' <<<"${1/UTF-8/utf8}")
  locale -a 2>/dev/null | LC_ALL=C tr '[:upper:]' '[:lower:]' | grep -qx "$normalised" && return 0
  local as_root
  root_command "generating the locale $1"
  echo "Generating the locale $1"
  "${as_root[@]}" localedef -i "$language" -f UTF-8 "$1"
}

# ensure_localhost: makes the name localhost resolve, as the browser tests'
# driver needs; a minimal system without /etc/hosts has no such name.
ensure_localhost() {
  getent hosts localhost >/dev/null 2>&1 && return 0
  local as_root
  root_command "naming localhost in /etc/hosts"
  echo "Naming localhost in /etc/hosts"
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' |
    "${as_root[@]}" tee -a /etc/hosts >/dev/null
}

# ensure_packages PACKAGE...   (PACKAGE may name an architecture: wine32:i386)
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if ! command -v apt-get >/dev/null 2>&1; then
    echo "This machine has no apt-get. Install these (Debian names) and run again:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  local as_root
  root_command "installing ${missing[*]}"
  case " ${missing[*]}" in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 ||
        "${as_root[@]}" dpkg --add-architecture i386 ;;
  esac
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# The cross build of the shipped executables, the stb headers of the picture
# code, Emscripten for the launcher maker page's WebAssembly core, Python
# with polib and gettext's msgfmt for the compiler of the message catalogues,
# the host compiler of the stamp-launcher that makes the Steam packs, git,
# whose commit BUILDINFO names, and Unicode's data (unicode-data): its case
# folding, by which zip entries' names are compared as Windows compares them,
# and its format characters, which printed texts show as escapes.
BUILD_PACKAGES=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 zip libstb-dev emscripten
  python3 python3-polib gettext g++ git unicode-data)
