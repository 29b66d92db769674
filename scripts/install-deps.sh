#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are skipped, so re-running is cheap.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev libzip-dev
  # The system's proxy setting: libproxy, and its reader of GNOME's settings.
  libproxy-dev libproxy1-plugin-gsettings
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth dbus-x11 x11-utils librsvg2-bin imagemagick icnsutils
  minisign openssl python3 zip unzip time
  # Authenticode signing of the Windows files (the release and its test).
  osslsigncode
  # The CLI test that renders forged configuration text through a terminal emulator.
  python3-pyte
  # setpriv: the permission tests run again as an unprivileged user when CI is root.
  # unshare (util-linux) and ip (iproute2): the real OpenCode runs with loopback only.
  util-linux iproute2
  chromium nodejs hyperfine fonts-wqy-microhei
  # The window's tests under a Chinese locale (its fonts and input method), and
  # what they read of its primary selection.
  locales xclip
  # The Windows stage: MinGW-w64 cross-compilers, MinGW zlib, Wine to run the
  # tests, and what builds the Windows libraries from Debian's source packages
  # (dpkg-dev unpacks them, autotools regenerate libsodium's configure).
  mingw-w64 libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool googletest
  # The Windows installer, and the MSI package of the update round trip.
  nsis msitools wixl
  # The fuzz stage: clang with libFuzzer and its sanitizer runtimes.
  clang libclang-rt-14-dev
  # The Linux package and its checks: dpkg-shlibdeps and file (for CPack's Depends),
  # the desktop-entry, AppStream, manual-page and package validators.
  file desktop-file-utils appstream man-db mandoc lintian
  # The format check of the C++ sources, and clang-tidy over src/ (scripts/tidy.sh).
  clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm may come bundled with a nodejs build that is not Debian's; only ask apt for it when absent.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}; run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale those tests run under, compiled once into the system's archive.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: the locale zh_CN.UTF-8 is missing; run this script as root" >&2
    exit 1
  fi
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
