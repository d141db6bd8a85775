#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
set -euo pipefail
packages=(cmake ninja-build ccache g++ clang lld libclang-rt-14-dev libgtest-dev
          qt6-base-dev libftdi1-dev libarchive-dev gputils gpsim gpsim-dev libglib2.0-dev srecord xvfb xauth
          libqscintilla2-qt6-dev x11-utils xdotool openbox python3 desktop-file-utils libglib2.0-bin libxml2-utils
          shared-mime-info poppler-utils strace llvm xclip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
