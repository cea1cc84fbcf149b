#!/usr/bin/env bash
# Installs what building, running and testing the program needs, from Debian 12's archive.
set -euo pipefail

pacotes=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libsqlcipher-dev libpq-dev libssl-dev
    postgresql
    fonts-liberation2 fonts-dejavu-core
    xvfb xauth openbox x11-apps x11-utils xdotool imagemagick time
    exfat-fuse exfatprogs e2fsprogs dosfstools util-linux procps rsync
    systemd passwd
)

sudo_se_preciso=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_se_preciso=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_se_preciso[@]}" apt-get update
"${sudo_se_preciso[@]}" apt-get install -y --no-install-recommends "${pacotes[@]}"
