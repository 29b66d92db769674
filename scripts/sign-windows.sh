#!/usr/bin/env bash
# Signs Windows program files and installers with Authenticode, in place
# (Debian's osslsigncode). The release build runs it on keyloom.exe, the
# command-line programs and the installer when KEYLOOM_SIGN_CERT is set (see
# docs/WINDOWS.md); the Windows stage's test runs it with a throw-away
# certificate. The certificate, its password and the timestamp server are
# given here, at release time, and never committed.
#
#   scripts/sign-windows.sh --cert FILE [--key FILE] [--password-file FILE]
#                           [--timestamp URL] [--url URL] FILE...
#
# --cert           a PKCS#12 file (.pfx, .p12) holding the key, or a PEM
#                  certificate chain whose key is --key
# --password-file  the PKCS#12 file's or the key's password, on its first line
# --timestamp      an RFC 3161 timestamp server: the signature then stays valid
#                  after the certificate expires
# --url            the publisher's page, which Windows shows with the signature
set -euo pipefail

cert="" key="" password_file="" timestamp="" url=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cert) cert=${2:?--cert needs a file}; shift 2 ;;
    --key) key=${2:?--key needs a file}; shift 2 ;;
    --password-file) password_file=${2:?--password-file needs a file}; shift 2 ;;
    --timestamp) timestamp=${2:?--timestamp needs a URL}; shift 2 ;;
    --url) url=${2:?--url needs a URL}; shift 2 ;;
    --) shift; files+=("$@"); break ;;
    -*) echo "sign-windows: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ -z "$cert" ] || [ ${#files[@]} -eq 0 ]; then
  echo "usage: scripts/sign-windows.sh --cert FILE [--key FILE] [--password-file FILE]" \
       "[--timestamp URL] [--url URL] FILE..." >&2
  exit 2
fi
command -v osslsigncode >/dev/null || { echo "sign-windows: osslsigncode is not installed" >&2; exit 1; }

args=(sign -h sha256 -n Keyloom)
[ -z "$url" ] || args+=(-i "$url")
case "$cert" in
  *.pfx|*.p12) args+=(-pkcs12 "$cert") ;;
  *) [ -n "$key" ] || { echo "sign-windows: a PEM certificate needs --key" >&2; exit 2; }
     args+=(-certs "$cert" -key "$key") ;;
esac
[ -z "$password_file" ] || args+=(-readpass "$password_file")
[ -z "$timestamp" ] || args+=(-ts "$timestamp")

for file in "${files[@]}"; do
  signed="$file.signing.tmp"
  rm -f "$signed"
  if ! osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "sign-windows: signing $file failed" >&2
    exit 1
  fi
  mv -f "$signed" "$file"
done
