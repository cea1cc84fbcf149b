#!/usr/bin/env bash
# The border icons the windows ask of a window manager that honours them (fluxbox reads the Motif
# hints; openbox draws its own buttons whatever a window asks): the main window may be moved and
# closed, never minimised, maximised or resized; the alert may only be moved. Read back from the
# window manager's own list of what each window allows.
#   test_decoracoes.sh PASTA_DE_COMPILACAO
set -euo pipefail

mostra_alerta=$1/tests/mostra_alerta
falha() { echo "FALHOU: $*" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v fluxbox >/dev/null && command -v xprop >/dev/null ||
    { echo "faltam o Xvfb, o fluxbox ou o xprop"; exit 77; }

source "$(dirname "$0")/../scripts/tela-virtual.sh"
trap 'kill ${programa:-} 2>/dev/null; encerra_tela_virtual' EXIT
inicia_tela_virtual

QT_QPA_PLATFORM=xcb "$mostra_alerta" 0 "Teste das bordas" >/dev/null 2>&1 &
programa=$!
acoes() {
    local janela
    janela=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
    # Fluxbox fills the list once it has framed the window.
    for _ in $(seq 100); do
        xprop -id "$janela" _NET_WM_ALLOWED_ACTIONS | grep -q "_NET_WM_ACTION_MOVE" && break
        sleep 0.05
    done
    xprop -id "$janela" _NET_WM_ALLOWED_ACTIONS | sed 's/.*= //; s/_NET_WM_ACTION_//g' | tr -d ' ' | tr ',' '\n' |
        grep -Ev '^(CHANGE_DESKTOP|SHADE|STICK)$' | sort | tr '\n' ' '
}
principal=$(acoes "Gerenciador de BACKUP v\\..*")
[ "$principal" = "CLOSE MOVE " ] || falha "a janela principal permite: $principal"
alerta=$(acoes "Atenção")
[ "$alerta" = "MOVE " ] || falha "o alerta permite: $alerta"
echo "janela principal: $principal; alerta: $alerta"
