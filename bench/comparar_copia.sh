#!/usr/bin/env bash
# Our folder copy against `cp -a` followed by `sync`, on the same fixtures in the same run, with
# the destination removed and the page cache dropped before each run (needs root for that).
#   comparar_copia.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-5}
destino="$fixtures/destino"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null

esvazia() {
    rm -rf "$destino"
    mkdir -p "$destino"
    esvazia_cache
}

for fixture in pequenos grandes; do
    razoes=()
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        esvazia
        nosso=$(segundos "$programa" "$fixtures/$fixture" "$destino/05.03.2021")
        esvazia
        cp_a=$(segundos sh -c "cp -a '$fixtures/$fixture' '$destino/copia' && sync")
        razao=$(razao "$nosso" "$cp_a")
        razoes+=("$razao")
        printf '%s rodada %d: cópia %6.2f s   cp -a + sync %6.2f s   razão %.2f\n' "$fixture" "$rodada" "$nosso" "$cp_a" "$razao"
    done
    printf '%s: ratio copy/cp-a: %.2f\n' "$fixture" "$(mediana "${razoes[@]}")"
done
rm -rf "$destino"
