#!/usr/bin/env bash
# Start-up figures of the program on a throwaway desktop: time from launch to the main window on
# screen, and peak memory once it idles, each beside a minimal Qt window's in the same round; the
# time also beside the same minimal window with a caption, a field and a button, which pays for
# its fonts before it shows, as every window with text does.
#   inicio.sh [PASTA_DE_TRABALHO] [RODADAS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
programa="$raiz/build/app/gerenciador-backup"
minima="$raiz/build/bench/janela_minima"
pasta=${1:-"$raiz/demo"}
rodadas=${2:-5}
titulo="Gerenciador de BACKUP v.4.2.0.1"

source "$raiz/scripts/tela-virtual.sh"
inicia_tela_virtual

memoria=$(mktemp)
processo=$(mktemp)
trap 'rm -f "$memoria" "$processo"; encerra_tela_virtual' EXIT
cd "$pasta"

# Milliseconds from launch to the window named $1 mapped on the screen; the peak memory goes to
# $memoria once the program, left to idle for two seconds, is ended.
ate_a_janela() {
    local titulo=$1 ms medidor
    shift
    ms=$(python3 "$raiz/bench/ate_a_janela.py" "$titulo" /usr/bin/time -v -o "$memoria" "$@" 2>"$processo")
    medidor=$(cat "$processo")
    sleep 2
    pkill -TERM -P "$medidor" || true
    while kill -0 "$medidor" 2>/dev/null; do sleep 0.05; done
    echo "$ms"
}

# Warm: a first run of each, not counted, puts the libraries in the cache.
ate_a_janela "$titulo" "$programa" >/dev/null
ate_a_janela "janela minima" "$minima" "janela minima" >/dev/null
ate_a_janela "janela com texto" "$minima" "janela com texto" --texto >/dev/null
tempos=()
minimos=()
com_texto=()
razoes=()
razoes_texto=()
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    tempos+=("$(ate_a_janela "$titulo" "$programa")")
    pico=$(awk -F': ' '/Maximum resident/ {print $2}' "$memoria")
    minimos+=("$(ate_a_janela "janela minima" "$minima" "janela minima")")
    pico_minima=$(awk -F': ' '/Maximum resident/ {print $2}' "$memoria")
    com_texto+=("$(ate_a_janela "janela com texto" "$minima" "janela com texto" --texto)")
    razoes+=("$(razao "${tempos[-1]}" "${minimos[-1]}")")
    razoes_texto+=("$(razao "${tempos[-1]}" "${com_texto[-1]}")")
    echo "rodada $rodada: janela em ${tempos[-1]} ms (pico ${pico} KiB)   janela mínima do Qt em" \
        "${minimos[-1]} ms (pico ${pico_minima} KiB), com texto em ${com_texto[-1]} ms   razões" \
        "${razoes[-1]} e ${razoes_texto[-1]}"
done
mediana() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
faixa() { echo "$(mediana "$@") ($(printf '%s\n' "$@" | sort -n | head -1)–$(printf '%s\n' "$@" | sort -n | tail -1))"; }
echo "mediana até a janela: $(mediana "${tempos[@]}") ms; janela mínima do Qt: $(mediana "${minimos[@]}") ms;" \
    "com um rótulo, um campo e um botão: $(mediana "${com_texto[@]}") ms"
echo "razão janela/janela mínima: $(faixa "${razoes[@]}")"
echo "razão janela/janela mínima com texto: $(faixa "${razoes_texto[@]}")"
