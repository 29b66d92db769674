#!/usr/bin/env bash
# Cross-builds the Windows libraries from Debian's own source packages into a
# prefix inside the build folder, static archives only:
#   libsodium (autotools), libzip (CMake, Windows crypto, MinGW zlib from
#   libz-mingw-w64-dev), libcurl (CMake, Schannel, HTTP only), Brotli (CMake,
#   the page files' decoder and encoder) and GoogleTest
#   (the sources Debian's googletest package installs in /usr/src/googletest).
# nlohmann-json is header-only: the system header serves both builds.
# Idempotent: each library is rebuilt only when its version or its recipe
# changed, so a second run takes seconds.
#   scripts/windows-deps.sh [DEPS_DIR]   (default build/windows-deps)
#   JOBS=N limits parallel compile jobs (default: all cores).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-$here/build/windows-deps}
jobs=${JOBS:-$(nproc)}
prefix="$deps/prefix"
src="$deps/src"
host=x86_64-w64-mingw32
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$prefix" "$src"
# The build machine's folders stay out of the shipped programs (libsodium's
# assert texts carry the source paths): they read as windows-deps/... instead.
prefix_map="-ffile-prefix-map=$deps=windows-deps"

# Debian 12's versions, upstream part pinned: a different upstream release
# is refused rather than built by surprise. The Debian revision follows the
# machine's own library (security updates replace older revisions on the
# mirror), so both builds use the same sources.
declare -A upstream=([libsodium]=1.0.18 [libzip]=1.7.3 [curl]=7.88.1 [brotli]=1.0.9)
declare -A binary=([libsodium]=libsodium-dev [libzip]=libzip-dev [curl]=libcurl4-openssl-dev
                  [brotli]=libbrotli-dev)

source_version() {
  local v
  v=$(dpkg-query -W -f='${source:Version}' "${binary[$1]}" 2>/dev/null || true)
  [ -n "$v" ] || v=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}')
  case "$v" in
    "${upstream[$1]}"-*) echo "$v" ;;
    *) echo "windows-deps: $1 $v is not the Debian 12 release ${upstream[$1]}" >&2; return 1 ;;
  esac
}

# Adds Debian's source archives next to the binary ones (same mirrors, same
# suites), once.
ensure_deb_src() {
  if apt-cache showsrc libsodium 2>/dev/null | grep -q '^Version:'; then return; fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows-deps: Debian's source archive is not configured; run as root once" >&2
    exit 1
  fi
  local list=/etc/apt/sources.list.d/keyloom-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  else
    cat >"$list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# Unpacks the Debian source package (with Debian's patches applied) into
# $src/NAME-VERSION and prints that folder. --only-source: NAME is the source
# package (brotli is also a binary package, whose newer security version apt
# would otherwise pick).
fetch() {
  local name=$1 version=$2 dir="$src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    ensure_deb_src
    rm -rf "$dir" "$src/dl-$name"
    mkdir -p "$src/dl-$name"
    (cd "$src/dl-$name" && apt-get source -qq --only-source "$name=$version" >/dev/null 2>&1 ||
       { echo "windows-deps: apt-get source $name=$version failed" >&2; exit 1; })
    local unpacked
    unpacked=$(find "$src/dl-$name" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$unpacked" "$dir"
    rm -rf "$src/dl-$name"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# Runs the recipe "build_NAME" unless the stamp says this version was built
# with the same recipe text already.
stamp_run() {
  local name=$1 version=$2 stamp="$prefix/.stamp-$1"
  local key="$version $(declare -f "build_$name" | sha256sum | cut -c1-16) $(sha256sum "$toolchain" | cut -c1-16)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then return; fi
  echo "windows-deps: building $name $version" >&2
  "build_$name" "$version"
  echo "$key" >"$stamp"
}

cmake_dep() {  # SOURCE_DIR BUILD_DIR cmake-args...
  local s=$1 b=$2
  shift 2
  rm -rf "$b"
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKEYLOOM_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$b.log" 2>&1 ||
    { tail -n 40 "$b.log" >&2; exit 1; }
  cmake --build "$b" --parallel "$jobs" >>"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 40 "$b.log" >&2; exit 1; }
}

# A static archive's users need the library's "static" define, and its own
# dependencies on every link line: written into the .pc file once.
pc_static() {  # PC_FILE DEFINE
  local pc="$prefix/lib/pkgconfig/$1"
  sed -i -e "s|^Cflags: \\(.*\\)|Cflags: \\1 -D$2|" "$pc"
}

build_libsodium() {
  local dir b="$deps/build-libsodium"
  dir=$(fetch libsodium "$1")
  rm -rf "$b" && mkdir -p "$b"
  # Debian's source tree has no generated configure script (its build runs autoreconf too).
  [ -x "$dir/configure" ] || (cd "$dir" && autoreconf -fi >"$b.log" 2>&1) || { tail -n 40 "$b.log" >&2; exit 1; }
  (cd "$b" && "$dir/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CC=$host-gcc-posix CFLAGS="-g -O2 $prefix_map" >>"$b.log" 2>&1 &&
    make -j"$jobs" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) || { tail -n 40 "$b.log" >&2; exit 1; }
  pc_static libsodium.pc SODIUM_STATIC
}

build_libzip() {
  local dir
  dir=$(fetch libzip "$1")
  cmake_dep "$dir" "$deps/build-libzip" -DCMAKE_C_FLAGS="$prefix_map" \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_INCLUDE_DIR=/usr/$host/include -DZLIB_LIBRARY=/usr/$host/lib/libz.a
  pc_static libzip.pc ZIP_STATIC
}

build_curl() {
  local dir
  dir=$(fetch curl "$1")
  cmake_dep "$dir" "$deps/build-curl" -DCMAKE_C_FLAGS="$prefix_map" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
    -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_GNUTLS=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DENABLE_UNICODE=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_STATICLIB=ON -DENABLE_MANUAL=OFF
}

build_brotli() {
  local dir lib
  dir=$(fetch brotli "$1")
  # Brotli 1.0.9 always builds shared and static libraries side by side and
  # its .pc files name the shared ones: keep the static archives under the
  # plain names, so that -lbrotlidec links the archive.
  cmake_dep "$dir" "$deps/build-brotli" -DBROTLI_DISABLE_TESTS=ON
  for lib in common dec enc; do
    mv -f "$prefix/lib/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
    rm -f "$prefix/lib/libbrotli$lib.dll.a" "$prefix/bin/libbrotli$lib.dll"
  done
  rm -f "$prefix/bin/brotli.exe"
}

build_nlohmann_json() {
  # Header-only: the system package's headers and CMake files, copied so that
  # the cross-build finds them without seeing the rest of /usr/include.
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

build_googletest() {
  # The sources come with the googletest package; nothing to fetch.
  cmake_dep /usr/src/googletest "$deps/build-googletest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
}

stamp_run libsodium "$(source_version libsodium)"
stamp_run libzip "$(source_version libzip)"
stamp_run curl "$(source_version curl)"
stamp_run brotli "$(source_version brotli)"
stamp_run nlohmann_json "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
stamp_run googletest "$(dpkg-query -W -f='${Version}' googletest)"
