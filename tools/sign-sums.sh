#!/usr/bin/env bash
# A detached CMS signature (DER) of a checksum list, FILE.p7s beside FILE,
# from the key that signs the release's PE files (tools/sign-pe.sh names
# the variables):
#   tools/sign-sums.sh FILE
# No signed attributes, so no signing time: with one key the signature is
# the same bytes every build. Checked with
#   openssl cms -verify -binary -inform DER -in SHA256SUMS.p7s -content SHA256SUMS -CAfile CA -purpose any
set -euo pipefail
file=$1
bash "$(dirname "$0")/sign-pe.sh" --check || { echo "sign-sums: no complete signing set" >&2; exit 1; }
command -v openssl >/dev/null || { echo "sign-sums: openssl not found (package openssl)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
if [ -n "${SIGN_PKCS12:-}" ]; then
  # The key leaves the PKCS#12 file only for this folder of ours.
  printf '%s' "$SIGN_PASSWORD" | openssl pkcs12 -in "$SIGN_PKCS12" -passin stdin -nodes -out "$work/signer.pem" 2>/dev/null ||
    { echo "sign-sums: cannot open $SIGN_PKCS12" >&2; exit 1; }
  signer=(-signer "$work/signer.pem")
else
  signer=(-signer "$SIGN_CERT" -inkey "$SIGN_KEY")
  [ -z "${SIGN_PASSWORD:-}" ] || signer+=(-passin stdin)
fi
printf '%s' "${SIGN_PASSWORD:-}" |
  openssl cms -sign -binary -noattr -md sha256 -in "$file" "${signer[@]}" -outform DER -out "$work/sums.p7s" ||
  { echo "sign-sums: signing $file failed" >&2; exit 1; }
mv -f "$work/sums.p7s" "$file.p7s"
