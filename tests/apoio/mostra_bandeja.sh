#!/usr/bin/env bash
# Shows the companion by the clock on a destination of its own in one state, for screenshots:
# verde (a good backup), ambar (the off-site sending failed), vermelho (the backup failed). With
# the mouse over the icon, its tip shows the status line.
#   TELA_VIRTUAL_BARRA=1 scripts/captura-tela.sh SAIDA.png 4 tests/apoio/mostra_bandeja.sh COMPILACAO ESTADO
set -euo pipefail

compilacao=$(realpath "$1")
estado=$2
pasta=$(mktemp -d)
trap 'kill ${bandeja:-} 2>/dev/null; rm -rf "$pasta"' EXIT
export XDG_CONFIG_DIRS=$pasta/configuracao XDG_STATE_HOME=$pasta/estado
mkdir -p "$pasta/instalacao" "$pasta/dados" "$pasta/destino" "$XDG_CONFIG_DIRS/gerenciador-backup"
echo "clientes" >"$pasta/dados/clientes.dat"
externo=
[ "$estado" = ambar ] && externo=$(printf '[externo]\nrepositorio=%s\nenviar_apos_backup=false\n' "$pasta/sem-repositorio")
printf '[backup]\ndestino=%s\n[avisos]\npasta_metricas=\n%s\n' "$pasta/destino" "$externo" \
    >"$XDG_CONFIG_DIRS/gerenciador-backup/gerenciador-backup.ini"
cd "$pasta/instalacao"
config="$compilacao/tools/gerenciador-backup-config"
cli="$compilacao/tools/gerenciador-backup-cli"
"$config" criar >/dev/null
"$config" definir "dados=$pasta/dados" local=True >/dev/null
"$cli" backup >/dev/null 2>&1
case "$estado" in
ambar) "$cli" externo enviar >/dev/null 2>&1 || true ;;
vermelho)
    "$config" definir "dados=$pasta/sumiu" >/dev/null
    "$cli" backup >/dev/null 2>&1 || true
    ;;
esac

QT_QPA_PLATFORM=xcb "$compilacao/app/gerenciador-backup" --bandeja &
bandeja=$!
sleep 1.5
# The icon sits at the left of the notification area, in the bottom right corner.
read -r largura altura < <(xdpyinfo | awk '/dimensions:/ { split($2, t, "x"); print t[1], t[2] }')
xdotool mousemove $((largura * 70 / 100 + 12)) $((altura - 8))
wait "$bandeja"
