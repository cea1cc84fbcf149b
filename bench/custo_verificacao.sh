#!/usr/bin/env bash
# What reading a backup back costs beside making it, and beside `sha256sum -c` on the same
# checksum list, per GB of the data folder; the page cache dropped before each run (needs root).
#   custo_verificacao.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-3}
destino="$fixtures/destino"
verifica="$raiz/build/bench/verifica_bench"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null

por_gb() { awk -v s="$1" -v b="$2" 'BEGIN { printf "%.2f", s / (b / 1073741824) }'; }

for fixture in ${FIXTURES:-pequenos grandes}; do
    bytes=$(du -sb "$fixtures/$fixture" | cut -f1)
    razoes=()
    pares=()
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        rm -rf "$destino"
        mkdir -p "$destino"
        esvazia_cache
        backup=$(segundos "$programa" "$fixtures/$fixture" "$destino/05.03.2021")
        esvazia_cache
        nossa=$(segundos "$verifica" "$destino" 05.03.2021)
        esvazia_cache
        sha=$(segundos sh -c "cd '$destino/05.03.2021' && sha256sum -c --quiet ../.gerenciador-backup/05.03.2021/SHA256SUMS")
        razoes+=("$(razao "$nossa" "$backup")")
        pares+=("$(razao "$nossa" "$sha")")
        printf '%s rodada %d: backup %6.2f s (%s s/GB)   verificação %6.2f s (%s s/GB)   sha256sum -c %6.2f s\n' \
            "$fixture" "$rodada" "$backup" "$(por_gb "$backup" "$bytes")" "$nossa" "$(por_gb "$nossa" "$bytes")" "$sha"
    done
    printf '%s: ratio verification/backup: %.2f (%.2f-%.2f)   verification/sha256sum-c: %.2f (%.2f-%.2f)\n' \
        "$fixture" "$(mediana "${razoes[@]}")" "$(minimo "${razoes[@]}")" "$(maximo "${razoes[@]}")" \
        "$(mediana "${pares[@]}")" "$(minimo "${pares[@]}")" "$(maximo "${pares[@]}")"
done
rm -rf "$destino"
