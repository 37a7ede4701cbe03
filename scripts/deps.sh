#!/usr/bin/env bash
# Installs every Debian package the tree needs and the pinned npm packages.
# Idempotent: apt-get runs only when something is missing, and then updates once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libjavascriptcoregtk-4.1-dev libglib2.0-dev
  libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0
  zlib1g-dev libsqlite3-dev libpng-dev libstb-dev libgumbo-dev libminizip-dev
  rapidjson-dev libcurl4-openssl-dev libwebsockets-dev libopenal-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libicu-dev fonts-liberation2 fonts-dejavu-core fonts-wqy-zenhei
  libplist-dev nettle-dev libjpeg62-turbo-dev libmimalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev curl clang-format
  python3
)

# Packages named as arguments are installed too, for the scripts that need more than the build
# (scripts/fuzz.sh: its compiler).
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another repository that bundles npm; only ask Debian for it when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "deps: installing ${missing[*]}"
  step "installing Debian packages (apt-get)"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages pinned by package-lock.json: those bundled into the start-up scripts at build time,
# and the public engines whose pages the golden tests run in ostrel-player (dev dependencies).
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    step "installing the pinned npm packages (npm ci)"
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
