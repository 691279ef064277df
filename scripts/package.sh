#!/usr/bin/env bash
# Makes the packaged app, which installs updates and runs on a computer that has nothing
# installed, and its ZIP archive:
#   scripts/package.sh [--version V] [--key HEX] [--service-url URL] [--build-dir DIR] [--out DIR]
# --key is the public half of the makers' Ed25519 key (64 hexadecimal digits); without it no
# update offer verifies. Writes <out>/Quillmoor.app and <out>/Quillmoor-<version>-mac.zip, by
# default in build/package/out, and prints the archive's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^project(Quillmoor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
key=""
service=""
build="$root/build/package"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version="$2" ;;
    --key) key="$2" ;;
    --service-url) service="$2" ;;
    --build-dir) build="$2" ;;
    --out) out="$2" ;;
    *)
      echo "usage: $0 [--version V] [--key HEX] [--service-url URL] [--build-dir DIR] [--out DIR]" >&2
      exit 2
      ;;
  esac
  shift 2
done
if ! [[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
  echo "the version must be dotted whole numbers: $version" >&2
  exit 2
fi
if [ -n "$key" ] && ! [[ "$key" =~ ^[0-9a-fA-F]{64}$ ]]; then
  echo "the key must be 64 hexadecimal digits" >&2
  exit 2
fi
# Folders given relative to where the script is called from.
mkdir -p "$build" "${out:-$build/out}"
build=$(cd "$build" && pwd)
out=$(cd "${out:-$build/out}" && pwd)
cd "$root"

if [ "$(uname)" = Darwin ]; then
  for formula in icu4c libarchive libpq; do
    export CMAKE_PREFIX_PATH="$(brew --prefix "$formula"):${CMAKE_PREFIX_PATH:-}"
  done
fi
cmake -S . -B "$build" -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUILLMOOR_PACKAGED=ON \
  -DQUILLMOOR_VERSION="$version" -DQUILLMOOR_UPDATE_KEY="$key" \
  -DQUILLMOOR_SERVICE_URL="$service" >/dev/null
cmake --build "$build" --target bundle >/dev/null

app="$out/Quillmoor.app"
rm -rf "$app"
cp -R "$build/Quillmoor.app" "$app"
mkdir -p "$app/Contents/Resources"
node scripts/icon/draw.mjs "$app/Contents/Resources/Quillmoor.icns"
sed "s/@VERSION@/$version/g" scripts/icon/Info.plist.in >"$app/Contents/Info.plist"

# What a computer with nothing installed lacks: the browser driver with its Node.js, the libraries
# (copied in, and found there), and a file of certificate authorities for the programs' own HTTPS
# requests (the browser has its own).
scripts/package/driver.sh "$app"
authorities="$app/Contents/Resources/certificates.pem"
if [ "$(uname)" = Darwin ]; then
  scripts/package/libraries_macos.sh "$app"
  security find-certificate -a -p /System/Library/Keychains/SystemRootCertificates.keychain \
    >"$authorities"
else
  scripts/package/libraries_linux.sh "$app"
  cp /etc/ssl/certs/ca-certificates.crt "$authorities"
fi
grep -q 'BEGIN CERTIFICATE' "$authorities" || {
  echo "no certificate authorities found for $authorities" >&2
  exit 1
}

archive="$out/Quillmoor-$version-mac.zip"
rm -f "$archive"
if [ "$(uname)" = Darwin ]; then
  ditto -c -k --keepParent "$app" "$archive"
else
  (cd "$out" && zip -q -r -y "$(basename "$archive")" Quillmoor.app)
fi
echo "$archive"
