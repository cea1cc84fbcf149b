#!/usr/bin/env bash
# The companion by the clock on a throwaway desktop with a notification area: time from launch to
# its icon in the area (median of the rounds), then what it costs while nothing happens, over a
# minute: processor time and wake-ups (voluntary context switches), beside the notification daemon
# dunst's own over the same minute.
#   bandeja.sh [RODADAS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
programa="$raiz/build/app/gerenciador-backup"
rodadas=${1:-5}
pasta=$(mktemp -d)

source "$raiz/scripts/tela-virtual.sh"
TELA_VIRTUAL_BARRA=1 inicia_tela_virtual
trap 'kill ${bandeja:-} ${dunst:-} ${barramento:-} 2>/dev/null; rm -rf "$pasta"; encerra_tela_virtual' EXIT
eval "$(dbus-daemon --config-file="$raiz/tests/apoio/barramento.conf" --fork --print-address=1 --print-pid=1 |
    { read -r endereco; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$endereco'; barramento=$pid"; })"
dunst >/dev/null 2>&1 &
dunst=$!

# A destination with one good backup, as the companion finds it in a shop.
export XDG_CONFIG_DIRS=$pasta/configuracao XDG_STATE_HOME=$pasta/estado
mkdir -p "$pasta/instalacao" "$pasta/dados" "$pasta/destino" "$XDG_CONFIG_DIRS/gerenciador-backup"
echo "clientes" >"$pasta/dados/clientes.dat"
printf '[backup]\ndestino=%s\n[avisos]\npasta_metricas=\n' "$pasta/destino" >"$XDG_CONFIG_DIRS/gerenciador-backup/gerenciador-backup.ini"
cd "$pasta/instalacao"
"$raiz/build/tools/gerenciador-backup-config" criar >/dev/null
"$raiz/build/tools/gerenciador-backup-config" definir "dados=$pasta/dados" local=True >/dev/null
"$raiz/build/tools/gerenciador-backup-cli" backup >/dev/null

tempos=()
for _ in $(seq "$rodadas"); do
    # The icon is a window of the program's class, mapped once the notification area has taken it.
    tempos+=($(QT_QPA_PLATFORM=xcb python3 "$raiz/bench/ate_a_janela.py" classe:gerenciador-backup "$programa" --bandeja 2>"$pasta/pid"))
    kill "$(cat "$pasta/pid")"
    sleep 0.3
done
mediana=$(printf '%s\n' "${tempos[@]}" | sort -n | sed -n "$(((rodadas + 1) / 2))p")
echo "início até o ícone: mediana ${mediana} ms (rodadas: ${tempos[*]} ms)"

# Processor ticks (user + system) and voluntary context switches of a process, now.
custo() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
    awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"
}
QT_QPA_PLATFORM=xcb "$programa" --bandeja 2>/dev/null &
bandeja=$!
xdotool search --sync --classname gerenciador-backup >/dev/null
sleep 3
mapfile -t antes < <(custo "$bandeja")
mapfile -t antes_dunst < <(custo "$dunst")
sleep 60
mapfile -t depois < <(custo "$bandeja")
mapfile -t depois_dunst < <(custo "$dunst")
hz=$(getconf CLK_TCK)
printf 'em repouso por 60 s:   %-22s %s\n' "bandeja" "dunst"
printf '  processador (ms)     %-22s %s\n' $(((depois[0] - antes[0]) * 1000 / hz)) $(((depois_dunst[0] - antes_dunst[0]) * 1000 / hz))
printf '  despertares          %-22s %s\n' $((depois[1] - antes[1])) $((depois_dunst[1] - antes_dunst[1]))
