#!/usr/bin/env bash
# Installs every Debian package the build, the server and the tests need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ccache
  # server libraries
  libboost1.74-dev nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev
  libpq-dev libmstch-dev libspdlog-dev libcli11-dev
  libssl-dev libargon2-dev libcurl4-openssl-dev zlib1g-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests
  libgtest-dev libgmock-dev sqlite3 postgresql chromium curl
  xvfb xauth x11-utils imagemagick
)
# Node.js (with npm) may come from another packaging than Debian's; only ask
# for Debian's when there is none at all.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
