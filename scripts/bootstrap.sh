#!/usr/bin/env bash
# Installs what is missing of the packages that the project needs.
#   scripts/bootstrap.sh         to build and run
#   scripts/bootstrap.sh test    and to test
#   scripts/bootstrap.sh check   and for the checks of .ci/run
set -euo pipefail

debian=(
  ca-certificates ccache chromium cmake g++ ninja-build nodejs npm openssl patchelf pkg-config
  procps xdg-utils zip
  libarchive-dev libbenchmark-dev libboost1.81-dev libboost-json1.81-dev
  libboost-program-options1.81-dev libcbor-dev libcurl4-openssl-dev libfmt-dev libgmock-dev
  libgtest-dev libicu-dev libkainjow-mustache-dev libpcre2-dev libpq-dev libsqlite3-dev libssl-dev
  libxml2-dev zlib1g-dev
)
homebrew=(
  boost ccache cmake fmt google-benchmark googletest icu4c libarchive libcbor libpq ninja node
  openssl pcre2 pkgconf
)
case "${1:-}" in
  "") ;;
  check)
    # clang 19: the fuzzers and clang-tidy, which cannot read this code in older versions.
    debian+=(clang-format clang-19 clang-tidy-19 libclang-rt-19-dev postgresql sqlite3)
    homebrew+=(clang-format llvm postgresql@15)
    ;;
  test)
    # sqlite3: the interface's tests fill the app's database with made-up lists. util-linux:
    # unshare, for the case of a full disk, which mounts a small one. debootstrap and unzip: the
    # package is tried on a bare Debian made for it.
    debian+=(debootstrap postgresql sqlite3 unzip util-linux)
    homebrew+=(postgresql@15)
    ;;
  *)
    echo "usage: $0 [test|check]" >&2
    exit 2
    ;;
esac

has_debian_package() {
  case "$1" in
    # Node often comes from elsewhere than Debian, and the two then conflict.
    nodejs) command -v node >/dev/null ;;
    npm) command -v npm >/dev/null ;;
    *) [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] ;;
  esac
}

install_with_apt() {
  local missing=() as_root=() package
  for package in "${debian[@]}"; do
    has_debian_package "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_with_homebrew() {
  local formula
  for formula in "${homebrew[@]}"; do
    brew list --formula "$formula" >/dev/null 2>&1 || brew install "$formula"
  done
}

if command -v apt-get >/dev/null; then
  install_with_apt
elif command -v brew >/dev/null; then
  install_with_homebrew
else
  echo "Quillmoor installs what it needs with apt-get (Debian 12) or Homebrew (macOS); found neither." >&2
  exit 1
fi
