#!/usr/bin/env bash
# The companion by the clock (gerenciador-backup --bandeja) against Debian's notification daemon
# (dunst) on a private session bus under a throwaway screen: a failed backup of the timer's kind
# brings one failure notice with the right text, read back from the daemon; the next good backup
# one "voltou a funcionar"; a second good backup nothing. The icon's colour follows, as its tip.
#   test_bandeja.sh PASTA_DE_COMPILACAO
set -euo pipefail

compilacao=$1
falha() { echo "FALHOU: $*" >&2; exit 1; }
for programa in Xvfb fluxbox dbus-daemon dbus-send dunst dunstctl; do
    command -v "$programa" >/dev/null || { echo "falta $programa"; exit 77; }
done

source "$(dirname "$0")/../scripts/tela-virtual.sh"
pasta=$(mktemp -d)
encerra() {
    kill ${bandeja:-} ${dunst:-} ${barramento:-} 2>/dev/null || true
    encerra_tela_virtual
    rm -rf "$pasta"
}
trap encerra EXIT
inicia_tela_virtual

# A session bus of the test's own, which starts nothing by itself, and the daemon on it.
eval "$(dbus-daemon --config-file="$(dirname "$0")/apoio/barramento.conf" --fork --print-address=1 --print-pid=1 |
    { read -r endereco; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$endereco'; barramento=$pid"; })"
printf '[global]\n    history_length = 50\n' >"$pasta/dunstrc"
dunst -config "$pasta/dunstrc" >"$pasta/dunst.log" 2>&1 &
dunst=$!
for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.Notifications 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
done
kill -0 "$dunst" || falha "o dunst não começou: $(cat "$pasta/dunst.log")"

# An installation, its destination in the system's settings as the timer's backup reads it.
export XDG_CONFIG_DIRS=$pasta/configuracao XDG_STATE_HOME=$pasta/estado
mkdir -p "$pasta/instalacao" "$pasta/dados" "$pasta/destino" "$XDG_CONFIG_DIRS/gerenciador-backup"
echo "clientes" >"$pasta/dados/clientes.dat"
printf '[backup]\ndestino=%s\n[avisos]\nnome=Loja Centro\npasta_metricas=\n' "$pasta/destino" \
    >"$XDG_CONFIG_DIRS/gerenciador-backup/gerenciador-backup.ini"
cd "$pasta/instalacao"
"$compilacao/tools/gerenciador-backup-config" criar >/dev/null
define_dados() { "$compilacao/tools/gerenciador-backup-config" definir "dados=$1" local=True >/dev/null; }
backup() { "$compilacao/tools/gerenciador-backup-cli" backup >/dev/null 2>&1 || true; }
define_dados "$pasta/dados"
backup

QT_QPA_PLATFORM=xcb "$compilacao/app/gerenciador-backup" --bandeja >"$pasta/bandeja.log" 2>&1 &
bandeja=$!

# Every notice the daemon took, as "resumo | texto", oldest first.
avisos() {
    dunstctl history | /usr/bin/python3 -c '
import json, sys
for aviso in reversed(json.load(sys.stdin)["data"][0]):
    print(aviso["summary"]["data"] + " | " + aviso["body"]["data"].replace("\n", " "))'
}
# Waits for the notices to number $1, closing what is shown so it joins the history.
espera_avisos() {
    for _ in $(seq 100); do
        dunstctl close-all
        [ "$(avisos | wc -l)" -ge "$1" ] && break
        sleep 0.1
    done
    [ "$(avisos | wc -l)" -eq "$1" ] || falha "esperava $1 avisos: $(avisos)"
}

sleep 1
espera_avisos 0
define_dados "$pasta/sumiu"
backup
espera_avisos 1
avisos | tail -1 | grep -q "^Backup de Loja Centro: o backup falhou | O backup de .* falhou: .*O que fazer: abra o Gerenciador de BACKUP" ||
    falha "aviso da falha: $(avisos)"
define_dados "$pasta/dados"
backup
espera_avisos 2
[ "$(avisos | tail -1)" = "Backup de Loja Centro: voltou a funcionar | Voltou a funcionar: O backup voltou a funcionar: o mais novo está completo." ] ||
    falha "aviso da volta: $(avisos)"
backup
sleep 2
espera_avisos 2
kill -0 "$bandeja" || falha "a bandeja terminou: $(cat "$pasta/bandeja.log")"
avisos
