#!/usr/bin/env bash
# Our folder copy against `cp -a` followed by `sync`, on the same fixtures in the same run, with
# the destination removed and the page cache dropped before each run (needs root for that).
#   comparar_copia.sh [RODADAS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
rodadas=${1:-5}
fixtures="$raiz/bench/fixtures"
programa="$raiz/build/bench/copia_bench"
destino="$fixtures/destino"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null

esvazia() {
    rm -rf "$destino"
    mkdir -p "$destino"
    sync
    echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || echo "aviso: o cache de páginas não pôde ser esvaziado" >&2
    sleep 2 # let the removal's own disk work settle
}

segundos() {
    local inicio fim
    inicio=$(date +%s%N)
    "$@" >/dev/null
    fim=$(date +%s%N)
    awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

for fixture in pequenos grandes; do
    razoes=()
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        esvazia
        nosso=$(segundos "$programa" "$fixtures/$fixture" "$destino/05.03.2021")
        esvazia
        cp_a=$(segundos sh -c "cp -a '$fixtures/$fixture' '$destino/copia' && sync")
        razao=$(awk -v a="$nosso" -v b="$cp_a" 'BEGIN { printf "%.4f", a / b }')
        razoes+=("$razao")
        printf '%s rodada %d: cópia %6.2f s   cp -a + sync %6.2f s   razão %.2f\n' "$fixture" "$rodada" "$nosso" "$cp_a" "$razao"
    done
    mediana=$(printf '%s\n' "${razoes[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
    printf '%s: ratio copy/cp-a: %.2f\n' "$fixture" "$mediana"
done
rm -rf "$destino"
