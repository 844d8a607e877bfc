#!/usr/bin/env bash
# Signs one PE file in place with Authenticode (SHA-256), with the
# certificate and key the environment names, never one from the tree:
#   SIGN_CERT + SIGN_KEY       PEM files (SIGN_PASSWORD, if set, opens the key)
#   SIGN_PKCS12 + SIGN_PASSWORD  a PKCS#12 file and its password
#   SIGN_TIMESTAMP_URL         an RFC 3161 time-stamp server, when one is named
#   tools/sign-pe.sh FILE      a PE file or an MSI package
#   tools/sign-pe.sh --check   exit 0 when set up, 1 when no SIGN_* is set, 2
#                              when the set is incomplete
# Without a time-stamp server the signing time is SOURCE_DATE_EPOCH, so two
# signed builds of one commit with one key are the same bytes; a time stamp
# differs every time.
set -euo pipefail
# Any signing variable means a signed build: a set that is incomplete, mixed
# or misspelt stops it (exit 2) rather than yielding an unsigned release.
# An empty variable counts as unset.
known=" SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD SIGN_TIMESTAMP_URL "
given=()
for variable in $(compgen -e | grep '^SIGN_' || true); do
  [ -n "${!variable}" ] || continue
  [[ $known == *" $variable "* ]] || { echo "sign-pe: $variable is not a signing variable (known:$known)" >&2; exit 2; }
  given+=("$variable")
done
[ ${#given[@]} -gt 0 ] || {
  [ "${1:-}" = --check ] && exit 1
  echo "sign-pe: no certificate: set SIGN_CERT and SIGN_KEY, or SIGN_PKCS12 and SIGN_PASSWORD" >&2
  exit 1
}
if [ -n "${SIGN_PKCS12:-}" ] && [ -z "${SIGN_CERT:-}${SIGN_KEY:-}" ] && [ -n "${SIGN_PASSWORD:-}" ]; then
  credentials=(-pkcs12 "$SIGN_PKCS12")
elif [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ] && [ -z "${SIGN_PKCS12:-}" ]; then
  credentials=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
else
  echo "sign-pe: incomplete signing set (${given[*]}): give SIGN_CERT and SIGN_KEY, or SIGN_PKCS12 and SIGN_PASSWORD" >&2
  exit 2
fi
for file in ${SIGN_CERT:-} ${SIGN_KEY:-} ${SIGN_PKCS12:-}; do
  [ -r "$file" ] || { echo "sign-pe: cannot read $file" >&2; exit 2; }
done
[ "${1:-}" = --check ] && exit 0
file=$1
command -v osslsigncode >/dev/null || { echo "sign-pe: osslsigncode not found (package osslsigncode)" >&2; exit 1; }
# The password through a pipe, not the command line that every process sees.
[ -n "${SIGN_PASSWORD:-}" ] && credentials+=(-readpass /dev/stdin)
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  when=(-ts "$SIGN_TIMESTAMP_URL")
else
  when=(-time "${SOURCE_DATE_EPOCH:-$(date +%s)}")
fi
signed=$file.signing
rm -f "$signed"
printf '%s' "${SIGN_PASSWORD:-}" |
  osslsigncode sign "${credentials[@]}" -h sha256 -n "Veltaro Sync shell icon overlays" \
    -i "https://veltaro.com/sync/help" "${when[@]}" -in "$file" -out "$signed" >/dev/null ||
  { rm -f "$signed"; echo "sign-pe: signing $file failed" >&2; exit 1; }
mv -f "$signed" "$file"
