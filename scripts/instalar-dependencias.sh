#!/usr/bin/env bash
# Installs, from Debian 12's archive, what building and running the program needs; with --pacote,
# also what building its Debian package needs; with --testes, that and what its tests need (a
# PostgreSQL server, exFAT, XFS and btrfs, a virtual screen, lintian, a notification daemon,
# Apprise, an SMTP server, Prometheus with its node exporter, ...).
#   instalar-dependencias.sh [--pacote | --testes]
set -euo pipefail

pacotes=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libsqlcipher-dev libpq-dev libssl-dev zlib1g-dev libxxhash-dev libfontconfig-dev postgresql-client restic curl
    fonts-liberation2 fonts-dejavu-core
)
if [ "${1:-}" = --pacote ] || [ "${1:-}" = --testes ]; then
    pacotes+=(dpkg-dev file help2man locales)
fi
if [ "${1:-}" = --testes ]; then
    pacotes+=(
        lintian adduser init-system-helpers
        postgresql
        xvfb xauth fluxbox x11-apps x11-utils xdotool imagemagick time
        exfat-fuse exfatprogs e2fsprogs dosfstools xfsprogs btrfs-progs util-linux procps rsync
        systemd passwd openssh-server ccache strace polkitd dbus-daemon dbus-bin rclone
        dunst apprise python3-aiosmtpd prometheus prometheus-node-exporter
    )
fi

# Nothing to do when everything is there already: no archive to reach, no lock to wait for.
faltam=()
for pacote in "${pacotes[@]}"; do
    dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null | grep -q "install ok installed" || faltam+=("$pacote")
done
sudo_se_preciso=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_se_preciso=(sudo)
fi

if [ ${#faltam[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Another installation running (the system's own updates, say) is waited for, not failed on.
    espera=(-o DPkg::Lock::Timeout=900)
    echo "Instalando ${#faltam[@]} pacotes do Debian (espera outra instalação em andamento terminar)..."
    "${sudo_se_preciso[@]}" apt-get "${espera[@]}" update
    "${sudo_se_preciso[@]}" apt-get "${espera[@]}" install -y --no-install-recommends "${faltam[@]}"
fi

# The manual pages are made in Portuguese, which help2man writes under the Brazilian locale: it is
# generated where it is missing, as the system's own list of locales says.
if [[ " ${pacotes[*]} " == *" help2man "* ]] && ! locale -a 2>/dev/null | grep -qix 'pt_BR.utf8'; then
    if ! grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'pt_BR.UTF-8 UTF-8' | "${sudo_se_preciso[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_se_preciso[@]}" locale-gen >/dev/null
fi
