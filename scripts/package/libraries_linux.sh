#!/usr/bin/env bash
# Makes a bundle's programs run where none of their libraries is installed:
#   libraries_linux.sh <Quillmoor.app>
# Every library that they load, except those of the C library, is copied into Contents/Frameworks,
# and each program finds it there by a run path relative to its own folder ($ORIGIN). The run path
# of a program is the old kind (DT_RPATH), which serves the libraries that it loads too. Fails
# when any program or library still needs one from outside the bundle.
set -euo pipefail
shopt -s nullglob
app=$1
contents="$app/Contents"
frameworks="$contents/Frameworks"
command -v patchelf >/dev/null || {
  echo "patchelf is missing: run scripts/bootstrap.sh" >&2
  exit 1
}

# The C library's own, which every Linux has: glibc's libraries and the loader.
system_library() {
  case "$1" in
    linux-vdso.so.* | ld-linux*.so.* | libc.so.* | libm.so.* | libmvec.so.* | libpthread.so.* | \
      libdl.so.* | librt.so.* | libresolv.so.* | libutil.so.* | libanl.so.* | libnss_*.so.*) return 0 ;;
    *) return 1 ;;
  esac
}

programs=("$contents/MacOS/Quillmoor" "$contents"/MacOS/bin/* "$contents/MacOS/driver/node")
mkdir -p "$frameworks"
for program in "${programs[@]}"; do
  # "name => path (address)" for each library of the whole tree that the program loads.
  while read -r name arrow path _; do
    [ "$arrow" = "=>" ] || continue
    system_library "$name" && continue
    if [ "$path" = not ]; then
      echo "$program needs $name, which this computer does not have" >&2
      exit 1
    fi
    [ -e "$frameworks/$name" ] || cp -L "$path" "$frameworks/$name"
  done < <(ldd "$program")
done

chmod u+w "$frameworks"/*
# $ORIGIN is the loader's, not the shell's.
# shellcheck disable=SC2016
for library in "$frameworks"/*; do
  patchelf --set-rpath '$ORIGIN' "$library"
done
# shellcheck disable=SC2016
patchelf --force-rpath --set-rpath '$ORIGIN/../Frameworks' "$contents/MacOS/Quillmoor"
# shellcheck disable=SC2016
for program in "$contents"/MacOS/bin/* "$contents/MacOS/driver/node"; do
  patchelf --force-rpath --set-rpath '$ORIGIN/../../Frameworks' "$program"
done

# Each library of every program and library now comes from the bundle or the C library.
status=0
for file in "${programs[@]}" "$frameworks"/*; do
  while read -r name arrow path _; do
    [ "$arrow" = "=>" ] || continue
    system_library "$name" && continue
    [ "$path" = not ] && path="nowhere"
    case "$(realpath -m "$path")" in
      "$(realpath "$frameworks")"/*) ;;
      *)
        echo "$file still loads $name from $path, outside the bundle" >&2
        status=1
        ;;
    esac
  done < <(env -u LD_LIBRARY_PATH ldd "$file")
done
exit $status
