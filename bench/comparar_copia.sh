#!/usr/bin/env bash
# Our folder copy against `cp -a` followed by `sync`, on the same fixtures in the same run, with
# the destination removed and the page cache dropped before each run (needs root for that); the
# large files' copy also against the disk's write, read and copy floors (and, read from memory,
# against the write floor alone), and the whole shop folder's against its read floor.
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

# The floors each fixture's copy is set beside. Source and destination share one disk here, and
# its reads and writes share its bandwidth: a copy reads every byte and writes it, so the copy
# floor (each file read and written straight through, as `dd iflag=direct oflag=direct`, one
# after the other) is the one a copy on one disk can reach, not the write floor alone.
declare -A pisos=([grandes]="escrita leitura cópia" [um_grande]="escrita leitura cópia" [loja]="leitura")
declare -A razoes_piso=()
# Seconds of the disk's floor $1 for the fixture $2.
piso() {
    case "$1" in
    escrita) segundos "$raiz/bench/piso_de_escrita.py" "$fixtures/$2" "$destino/piso" ;;
    leitura) segundos "$raiz/bench/piso_de_leitura.py" "$fixtures/$2" ;;
    cópia)
        mkdir -p "$destino/piso"
        segundos sh -c 'for arquivo in "$1"/*; do
                            dd if="$arquivo" of="$2/${arquivo##*/}" bs=4M iflag=direct oflag=direct status=none
                        done && sync' piso "$fixtures/$2" "$destino/piso"
        ;;
    esac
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
# The large files again, read from memory (a tmpfs): with nothing read from the disk, the copy
# against the disk's write floor alone.
memoria=$(mktemp -d /dev/shm/comparar_copia.XXXXXX)
trap 'rm -rf "$memoria"' EXIT
cp -a "$fixtures/grandes" "$memoria/grandes"
razoes_memoria=()
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    esvazia
    nosso=$(segundos "$programa" "$memoria/grandes" "$destino/05.03.2021")
    esvazia
    segundos_piso=$(segundos "$raiz/bench/piso_de_escrita.py" "$memoria/grandes" "$destino/piso")
    razoes_memoria+=("$(razao "$nosso" "$segundos_piso")")
    printf 'grandes da memória rodada %d: cópia %6.2f s   piso de escrita (bs=4M direto) %6.2f s   razão %.2f\n' \
        "$rodada" "$nosso" "$segundos_piso" "$(razao "$nosso" "$segundos_piso")"
done
declare -A em_ingles=([escrita]="write" [leitura]="read" [cópia]="copy")
for fixture in grandes um_grande loja; do
    for tipo in ${pisos[$fixture]}; do
        # shellcheck disable=SC2086 # the ratios, one word each
        printf '%s: ratio copy/%s floor: %.2f (%.2f–%.2f)\n' "$fixture" "${em_ingles[$tipo]}" \
            "$(mediana ${razoes_piso["$fixture $tipo"]})" \
            "$(minimo ${razoes_piso["$fixture $tipo"]})" "$(maximo ${razoes_piso["$fixture $tipo"]})"
    done
done
printf 'grandes from memory: ratio copy/write floor: %.2f (%.2f–%.2f)\n' "$(mediana "${razoes_memoria[@]}")" \
    "$(minimo "${razoes_memoria[@]}")" "$(maximo "${razoes_memoria[@]}")"
rm -rf "$destino"
