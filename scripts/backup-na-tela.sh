#!/usr/bin/env bash
# A backup made through the real window on a throwaway desktop (Xvfb with a window manager):
# an installation whose data folder is ORIGEM, the destination typed into the window, the button
# clicked with the mouse. Saves a screenshot of the progress window and one at the end, then
# compares the day's backup with the source.
#   backup-na-tela.sh ORIGEM DESTINO [PASTA_DAS_IMAGENS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
origem=$(realpath "$1")
destino=$(realpath -m "$2")
imagens=$(realpath -m "${3:-.}")
mkdir -p "$imagens"

instalacao=$(mktemp -d)
ferramenta="$raiz/build/tools/gerenciador-backup-config"
"$ferramenta" --pasta "$instalacao" criar >/dev/null
"$ferramenta" --pasta "$instalacao" definir "dados=$origem" local=True >/dev/null

source "$raiz/scripts/tela-virtual.sh"
programa=
trap '[ -n "$programa" ] && kill "$programa" 2>/dev/null; encerra_tela_virtual; rm -rf "$instalacao"' EXIT
inicia_tela_virtual

(cd "$instalacao" && exec "$raiz/build/app/gerenciador-backup") &
programa=$!
janela=$(xdotool search --sync --name "Gerenciador de BACKUP v")
sleep 0.5

# The destination field, then the button, at their places in the window.
xdotool mousemove --window "$janela" 200 130 click --repeat 3 1
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 5 "$destino"
xdotool mousemove --window "$janela" 200 205 click 1

# A small copy may end before its window is ever found: wait for it a while, not forever.
for _ in $(seq 1 50); do
    xdotool search --name "^Copiando$" >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
import -window root "$imagens/progresso.png"
convert "$imagens/progresso.png" -trim +repage "$imagens/progresso.png"
while xdotool search --name "^Copiando$" >/dev/null 2>&1; do sleep 0.2; done
sleep 0.5
import -window root "$imagens/fim.png"
convert "$imagens/fim.png" -trim +repage "$imagens/fim.png"

dia=$(date +%d.%m.%Y)
diff -r --no-dereference "$origem" "$destino/$dia" && echo "backup $destino/$dia igual à origem"
