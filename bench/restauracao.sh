#!/usr/bin/env bash
# Our restore of a backup (checked against its checksum list as it is read, swapped in for the
# data folder, written to the disk) against `cp -a` of the same backup folder followed by `sync`,
# on the copy benchmark's fixtures (the small files, the large ones and the shop's folder), in the
# same rounds, with the page cache dropped before each run (needs root for that).
#   restauracao.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-3}
area="$fixtures/restauracao"
cli="$raiz/build/tools/gerenciador-backup-cli"
ferramenta="$raiz/build/tools/gerenciador-backup-config"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null
trap 'rm -rf "$area"' EXIT

for fixture in pequenos grandes loja; do
    rm -rf "$area"
    mkdir -p "$area/instalacao" "$area/backups"
    cp -a "$fixtures/$fixture" "$area/dados"
    "$ferramenta" --pasta "$area/instalacao" criar >/dev/null
    "$ferramenta" --pasta "$area/instalacao" definir "dados=$area/dados" local=True >/dev/null
    (cd "$area/instalacao" && "$cli" backup --destino "$area/backups" >/dev/null)
    backup=$(ls "$area/backups" | grep -E '^[0-9]{2}\.[0-9]{2}\.[0-9]{4}$')
    razoes=()
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        rm -rf "$area"/dados.antes-da-restauracao-*
        esvazia_cache
        nosso=$(segundos sh -c "cd '$area/instalacao' && '$cli' restaurar --sim --destino '$area/backups'")
        rm -rf "$area/copia"
        esvazia_cache
        cp_a=$(segundos sh -c "cp -a '$area/backups/$backup' '$area/copia' && sync")
        razao=$(razao "$nosso" "$cp_a")
        razoes+=("$razao")
        printf '%s rodada %d: restauração %6.2f s   cp -a + sync %6.2f s   razão %.2f\n' \
            "$fixture" "$rodada" "$nosso" "$cp_a" "$razao"
    done
    printf '%s: ratio restore/cp-a: %.2f (min %.2f, max %.2f)\n' "$fixture" "$(mediana "${razoes[@]}")" \
        "$(printf '%s\n' "${razoes[@]}" | sort -n | head -1)" "$(printf '%s\n' "${razoes[@]}" | sort -n | tail -1)"
done
