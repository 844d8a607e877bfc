#!/usr/bin/env bash
# A throwaway code-signing certificate for the release tests, never for a
# release: a CA of its own (ca.pem) and a leaf with the code-signing usage
# (cert.pem, key.pem, and the same as sign.p12 with the password "test"),
# and a time-stamping authority of the same CA for serve-timestamps.py
# (tsa.pem, tsa-key.pem, tsa.cnf).
#   make-test-certificate.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 30 -sha256 \
  -subj "/CN=Veltaro Sync test CA (throwaway)" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout key.pem -out cert.csr -sha256 \
  -subj "/CN=Veltaro Sync test signer (throwaway)" 2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >leaf.ext
openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out cert.pem -days 30 -sha256 \
  -extfile leaf.ext 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -certfile ca.pem -out sign.p12 -passout pass:test
openssl req -newkey rsa:2048 -nodes -keyout tsa-key.pem -out tsa.csr -sha256 \
  -subj "/CN=Veltaro Sync test time stamps (throwaway)" 2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=critical,timeStamping >tsa.ext
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out tsa.pem -days 30 -sha256 \
  -extfile tsa.ext 2>/dev/null
echo 01 >tsa-serial
here=$(pwd)
cat >tsa.cnf <<CONFIG
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $here/tsa-serial
crypto_device = builtin
signer_cert = $here/tsa.pem
certs = $here/ca.pem
signer_key = $here/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG
rm -f cert.csr leaf.ext tsa.csr tsa.ext ca.srl
