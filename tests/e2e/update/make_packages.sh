#!/usr/bin/env bash
# Builds the two packaged versions that the update test swaps, both trusting a key made here as a
# maker makes one: make_packages.sh <folder>
set -euo pipefail
out="$1"
rm -rf "$out/old" "$out/new" "$out/key.pem"
mkdir -p "$out"
openssl genpkey -algorithm ed25519 -out "$out/key.pem"
public=$(openssl pkey -in "$out/key.pem" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n')
package="$(dirname "$0")/../../../scripts/package.sh"
"$package" --version 1.0.1 --key "$public" --build-dir "$out/build" --out "$out/old"
"$package" --version 1.1.0 --key "$public" --build-dir "$out/build" --out "$out/new"
