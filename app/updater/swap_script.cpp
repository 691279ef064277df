#include "app/updater/swap_script.h"

#include "app/oscompat/bundle.h"

namespace qm::updater {
namespace {

constexpr std::string_view HEAD = R"(#!/bin/sh
# Swaps the app's bundle for the new one once the app has ended, and starts it again.
)";

constexpr std::string_view BODY = R"(PID="$1"; OLD="$2"; NEW="$3"
n=0
while kill -0 "$PID" 2>/dev/null && [ "$n" -lt 120 ]; do
  sleep 0.5
  n=$((n + 1))
done
rm -rf "$OLD.old"
if [ -e "$OLD" ]; then
  if ! mv "$OLD" "$OLD.old"; then
    unset QM_SERVE LEADS_PORT
    open "$OLD" 2>/dev/null
    exit 1
  fi
fi
if mv "$NEW" "$OLD"; then
  rm -rf "$OLD.old"
elif [ -e "$OLD.old" ]; then
  mv "$OLD.old" "$OLD"
fi
xattr -dr com.apple.quarantine "$OLD" 2>/dev/null
unset QM_SERVE LEADS_PORT
open "$OLD" --args --updated
)";

}  // namespace

std::string mac_swap() {
  return std::string(HEAD) + std::string(oscompat::SWAP_PRELUDE) + std::string(BODY);
}

}  // namespace qm::updater
