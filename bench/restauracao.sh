#!/usr/bin/env bash
# Our restore of a backup (checked against its checksum list as it is read, swapped in for the
# data folder, written to the disk) against `cp -a` of the same backup folder followed by `sync`,
# on the copy benchmark's fixtures (the small files, the large ones and the shop's folder), in the
# same rounds, with the page cache dropped before each run (needs root for that); and the shop's
# folder once more with backup and data on one XFS disk, where both clone.
#   restauracao.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-3}
area="$fixtures/restauracao"
cli="$raiz/build/tools/gerenciador-backup-cli"
ferramenta="$raiz/build/tools/gerenciador-backup-config"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null
xfs="$fixtures/restauracao-xfs"
desfaz() {
    rm -rf "$area"
    if mountpoint -q "$xfs"; then umount "$xfs"; fi
    rm -rf "$xfs" "$xfs.imagem"
}
trap desfaz EXIT

# The restore of the fixture $1 with its backup and data folder in the folder $2, beside `cp -a` of
# the backup, each round; the lines are named $3. With a fourth argument, also beside `cp -a`
# followed by `sha256sum -c` of the copy, the check a restore makes.
mede() {
    local fixture=$1 area=$2 nome=$3 confere=${4:-} backup rodada nosso cp_a conferido razao razoes=() \
        conferidas=()
    rm -rf "$area"
    mkdir -p "$area/instalacao" "$area/backups"
    cp -a "$fixtures/$fixture" "$area/dados"
    "$ferramenta" --pasta "$area/instalacao" criar >/dev/null
    "$ferramenta" --pasta "$area/instalacao" definir "dados=$area/dados" local=True >/dev/null
    (cd "$area/instalacao" && "$cli" backup --destino "$area/backups" >/dev/null)
    backup=$(ls "$area/backups" | grep -E '^[0-9]{2}\.[0-9]{2}\.[0-9]{4}$')
    for ((rodada = 1; rodada <= rodadas; rodada++)); do
        rm -rf "$area"/dados.antes-da-restauracao-* "$area/copia"
        esvazia_cache
        nosso=$(segundos sh -c "cd '$area/instalacao' && '$cli' restaurar --sim --destino '$area/backups'")
        rm -rf "$area/copia"
        esvazia_cache
        cp_a=$(segundos sh -c "cp -a '$area/backups/$backup' '$area/copia' && sync")
        razao=$(razao "$nosso" "$cp_a")
        razoes+=("$razao")
        printf '%s rodada %d: restauração %6.2f s   cp -a + sync %6.2f s   razão %.2f\n' \
            "$nome" "$rodada" "$nosso" "$cp_a" "$razao"
        if [ -n "$confere" ]; then
            rm -rf "$area/copia"
            esvazia_cache
            conferido=$(segundos sh -c "cp -a '$area/backups/$backup' '$area/copia' && cd '$area/copia' &&
                sha256sum -c --quiet '$area/backups/.gerenciador-backup/$backup/SHA256SUMS' && sync")
            conferidas+=("$(razao "$nosso" "$conferido")")
            printf '%s rodada %d: restauração %6.2f s   cp -a + sha256sum -c + sync %6.2f s   razão %.2f\n' \
                "$nome" "$rodada" "$nosso" "$conferido" "$(razao "$nosso" "$conferido")"
        fi
    done
    printf '%s: ratio restore/cp-a: %.2f (%.2f-%.2f)\n' "$nome" "$(mediana "${razoes[@]}")" \
        "$(minimo "${razoes[@]}")" "$(maximo "${razoes[@]}")"
    if [ -n "$confere" ]; then
        printf '%s: ratio restore/cp-a+sha256sum-c: %.2f (%.2f-%.2f)\n' "$nome" "$(mediana "${conferidas[@]}")" \
            "$(minimo "${conferidas[@]}")" "$(maximo "${conferidas[@]}")"
    fi
    rm -rf "$area"
}

for fixture in pequenos grandes loja; do
    mede "$fixture" "$area" "$fixture"
done
# The shop's folder again, with the backup on the data folder's own XFS disk (a loop image made
# here): the restore clones the backup's files and reads each byte to check it; `cp -a` clones
# them too (coreutils does where the disk can), and reads nothing unless `sha256sum -c` follows.
truncate -s 16G "$xfs.imagem"
mkfs.xfs -q -f "$xfs.imagem"
mkdir -p "$xfs"
mount -o loop "$xfs.imagem" "$xfs"
mede loja "$xfs/area" "loja em XFS" conferir
