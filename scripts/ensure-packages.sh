# Sourced by build.sh and test.sh: installs the Debian packages that are
# missing, through apt-get as root or with sudo.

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
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Installing ${missing[*]} needs root; run as root or install sudo." >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  case " ${missing[*]}" in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 ||
        "${as_root[@]}" dpkg --add-architecture i386 ;;
  esac
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# The cross build of the shipped executables.
BUILD_PACKAGES=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686)
