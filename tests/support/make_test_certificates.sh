#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a test certificate authority and, issued by it, a server certificate
# for the marketplace's host names, into the folder $1: ca.pem (the authority
# to trust), marketplace.pem (the server's certificate, then the authority's)
# and marketplace-key.pem. Nothing outside the test suite trusts them.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
cat > server.ext <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:s.taobao.com, DNS:new-s.taobao.com, DNS:login.taobao.com, DNS:h5api.m.taobao.com, DNS:main.m.taobao.com, DNS:*.taobao.com
EXT
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Marrowfen test authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ca-key.pem -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=s.taobao.com" \
  -keyout marketplace-key.pem -out server.csr 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 365 \
  -extfile server.ext -out server.pem 2>/dev/null
cat server.pem ca.pem > marketplace.pem
rm -f server.csr server.pem server.ext ca.srl
