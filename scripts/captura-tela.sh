#!/usr/bin/env bash
# Screenshot of what a command shows on a throwaway desktop (Xvfb with a window manager):
#   captura-tela.sh SAIDA.png SEGUNDOS COMANDO [ARGUMENTOS...]
# The command runs for SEGUNDOS seconds; then the screen is saved, cropped to the windows shown.
set -euo pipefail

saida=$(realpath -m "$1")
espera=$2
shift 2

source "$(dirname "$0")/tela-virtual.sh"
programa=
trap '[ -n "$programa" ] && kill "$programa" 2>/dev/null; encerra_tela_virtual' EXIT
inicia_tela_virtual

"$@" &
programa=$!
sleep "$espera"
import -window root "$saida"
convert "$saida" -trim +repage "$saida"
echo "$saida"
