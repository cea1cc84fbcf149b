#!/usr/bin/env bash
# Our folder copy against `cp -a` followed by `sync`, on the same fixtures in the same run, with
# the destination removed and the page cache dropped before each run (needs root for that); the
# large files' copy also against the disk's write floor, and the whole shop folder's against its
# read floor.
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

# The floors each fixture's copy is set beside: source and destination share one disk here, so a
# copy that reads slower than it writes can beat the write floor only by the read floor's margin.
declare -A pisos=([grandes]="escrita leitura" [um_grande]="escrita leitura" [loja]="leitura")
declare -A razoes_piso=()
# Seconds of the disk's floor $1 for the fixture $2.
piso() {
    if [ "$1" = escrita ]; then
        segundos "$raiz/bench/piso_de_escrita.py" "$fixtures/$2" "$destino/piso"
    else
        segundos "$raiz/bench/piso_de_leitura.py" "$fixtures/$2"
    fi
}
for fixture in pequenos grandes um_grande loja; do
    razoes=()
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        esvazia
        nosso=$(segundos "$programa" "$fixtures/$fixture" "$destino/05.03.2021")
        esvazia
        cp_a=$(segundos sh -c "cp -a '$fixtures/$fixture' '$destino/copia' && sync")
        razao=$(razao "$nosso" "$cp_a")
        razoes+=("$razao")
        printf '%s rodada %d: cópia %6.2f s   cp -a + sync %6.2f s   razão %.2f\n' "$fixture" "$rodada" "$nosso" "$cp_a" "$razao"
        for tipo in ${pisos[$fixture]:-}; do
            esvazia
            segundos_piso=$(piso "$tipo" "$fixture")
            razoes_piso["$fixture $tipo"]+=" $(razao "$nosso" "$segundos_piso")"
            printf '%s rodada %d: cópia %6.2f s   piso de %s (bs=4M direto) %6.2f s   razão %.2f\n' \
                "$fixture" "$rodada" "$nosso" "$tipo" "$segundos_piso" "$(razao "$nosso" "$segundos_piso")"
        done
    done
    printf '%s: ratio copy/cp-a: %.2f (%.2f–%.2f)\n' "$fixture" "$(mediana "${razoes[@]}")" \
        "$(minimo "${razoes[@]}")" "$(maximo "${razoes[@]}")"
done
declare -A em_ingles=([escrita]="write" [leitura]="read")
for fixture in grandes um_grande loja; do
    for tipo in ${pisos[$fixture]}; do
        # shellcheck disable=SC2086 # the ratios, one word each
        printf '%s: ratio copy/%s floor: %.2f (%.2f–%.2f)\n' "$fixture" "${em_ingles[$tipo]}" \
            "$(mediana ${razoes_piso["$fixture $tipo"]})" \
            "$(minimo ${razoes_piso["$fixture $tipo"]})" "$(maximo ${razoes_piso["$fixture $tipo"]})"
    done
done
rm -rf "$destino"
