#!/usr/bin/env bash
# Installs those of the Debian packages named as arguments that are not installed yet (with sudo
# when not run as root); does nothing when all are there.
set -euo pipefail

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    # apt-get through env, so that DEBIAN_FRONTEND reaches it also past sudo, whose env_reset
    # drops the caller's environment.
    run=(env DEBIAN_FRONTEND=noninteractive)
    [ "$(id -u)" -ne 0 ] && run=(sudo "${run[@]}")
    "${run[@]}" apt-get update
    "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
