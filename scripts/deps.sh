#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Sourced by scripts/test and scripts/run.
gravetide_install_deps() {
  local packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                  liblua5.1-0-dev libboost-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
                  libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core ccache python3 clang-format
                  rapidjson-dev libenet-dev lld clang libsqlite3-dev
                  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
                  libsdl2-dev xvfb xdotool)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing with apt-get (a few minutes on a fresh machine): ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}
