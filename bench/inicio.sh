#!/usr/bin/env bash
# Start-up figures of the program on a throwaway desktop: time from launch to the main window on screen, and
# peak memory once it idles.   inicio.sh [PASTA_DE_TRABALHO] [RODADAS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
programa="$raiz/build/app/gerenciador-backup"
pasta=${1:-"$raiz/demo"}
rodadas=${2:-5}
titulo="Gerenciador de BACKUP v.4.2.0.1"

source "$raiz/scripts/tela-virtual.sh"
trap encerra_tela_virtual EXIT
inicia_tela_virtual

memoria=$(mktemp)
cd "$pasta"
tempos=()
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    inicio=$(date +%s%N)
    /usr/bin/time -v -o "$memoria" "$programa" 2>/dev/null &
    medidor=$!
    until xwininfo -name "$titulo" >/dev/null 2>&1; do sleep 0.005; done
    fim=$(date +%s%N)
    sleep 2
    pkill -TERM -P "$medidor" || true
    wait "$medidor" 2>/dev/null || true
    tempos+=($(((fim - inicio) / 1000000)))
    pico=$(awk -F': ' '/Maximum resident/ {print $2}' "$memoria")
    echo "rodada $rodada: janela em ${tempos[-1]} ms, memória de pico ${pico} KiB"
done
mediana=$(printf '%s\n' "${tempos[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
echo "mediana até a janela: ${mediana} ms"
rm -f "$memoria"
