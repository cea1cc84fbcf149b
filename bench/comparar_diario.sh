#!/usr/bin/env bash
# The daily case: yesterday's complete backup is in the destination; since then 2 % of the 20,000
# small files (ARQUIVOS of them, if set) changed, 1 % were deleted and 1 % are new. Our backup against
# `rsync -a --link-dest=<yesterday>`, against `cp -al` of yesterday's backup (the hard-link floor:
# every file linked, nothing read) and against `cp -a` of the whole folder, each followed by
# `sync`, with the page cache dropped before each run (needs root for that). Prints each run, the
# median of the per-run ratios, the space the day's backup adds beside the bytes that changed, and
# what its records cost a file.
#   [ARQUIVOS=N] comparar_diario.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-5}
area="$fixtures/diario"
origem=pequenos
[ -n "${ARQUIVOS:-}" ] && [ "$ARQUIVOS" != 20000 ] && origem="pequenos-$ARQUIVOS"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null

# Changes the data folder as a day of work does; prints the bytes of the changed and new files, and
# the same in whole 4 KiB blocks, what they take on the disk.
um_dia_de_trabalho() {
    python3 - "$1" "$2" <<'PY'
import os, random, sys
raiz, rodada = sys.argv[1], int(sys.argv[2])
sorteio = random.Random(rodada)
arquivos = sorted(os.path.join(p, n) for p, _, ns in os.walk(raiz) for n in ns)
sorteio.shuffle(arquivos)
total = len(arquivos)
mudados = arquivos[: total * 2 // 100]
apagados = arquivos[total * 2 // 100 : total * 3 // 100]
bytes_novos = blocos_novos = 0
for caminho in mudados:
    tamanho = sorteio.randint(100, 16384)
    with open(caminho, "wb") as arquivo:
        arquivo.write(os.urandom(tamanho))
    bytes_novos += tamanho
    blocos_novos += (tamanho + 4095) // 4096 * 4096
for caminho in apagados:
    os.remove(caminho)
for numero in range(total // 100):
    pasta = os.path.dirname(arquivos[sorteio.randrange(total)])
    os.makedirs(pasta, exist_ok=True)
    tamanho = sorteio.randint(100, 16384)
    with open(os.path.join(pasta, "novo%05d.dat" % numero), "wb") as arquivo:
        arquivo.write(os.urandom(tamanho))
    bytes_novos += tamanho
    blocos_novos += (tamanho + 4095) // 4096 * 4096
print(bytes_novos, blocos_novos)
PY
}

razoes_rsync=()
razoes_cp=()
razoes_cp_al=()
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    rm -rf "$area" && mkdir -p "$area/nosso" "$area/rsync" "$area/cp" "$area/cp-al"
    cp -a "$fixtures/$origem" "$area/dados"
    "$programa" "$area/dados" "$area/nosso/04.03.2021" >/dev/null 2>&1
    rsync -a "$area/dados/" "$area/rsync/ontem/"
    read -r mudou mudou_em_blocos < <(um_dia_de_trabalho "$area/dados" "$rodada")

    esvazia_cache
    nosso=$(segundos "$programa" "$area/dados" "$area/nosso/05.03.2021")
    esvazia_cache
    rsync_s=$(segundos sh -c "rsync -a --link-dest='$area/rsync/ontem' '$area/dados/' '$area/rsync/hoje/' && sync")
    esvazia_cache
    cp_al_s=$(segundos sh -c "cp -al '$area/nosso/04.03.2021' '$area/cp-al/hoje' && sync")
    esvazia_cache
    cp_s=$(segundos sh -c "cp -a '$area/dados' '$area/cp/hoje' && sync")

    acrescentado=$(du -sk "$area/nosso/04.03.2021" "$area/nosso/05.03.2021" | awk 'NR == 2 { print $1 * 1024 }')
    acrescentado_rsync=$(du -sk "$area/rsync/ontem" "$area/rsync/hoje" | awk 'NR == 2 { print $1 * 1024 }')
    razoes_rsync+=("$(razao "$nosso" "$rsync_s")")
    razoes_cp+=("$(razao "$nosso" "$cp_s")")
    razoes_cp_al+=("$(razao "$nosso" "$cp_al_s")")
    printf 'rodada %d: backup do dia %6.3f s   rsync --link-dest + sync %6.3f s   cp -al + sync %6.3f s   cp -a + sync %6.3f s\n' \
        "$rodada" "$nosso" "$rsync_s" "$cp_al_s" "$cp_s"
done
faixa() { printf '%.2f (%.2f-%.2f)' "$(mediana "$@")" "$(minimo "$@")" "$(maximo "$@")"; }
printf 'ratio daily/rsync-link-dest: %s\n' "$(faixa "${razoes_rsync[@]}")"
printf 'ratio daily/cp-al: %s\n' "$(faixa "${razoes_cp_al[@]}")"
printf 'ratio daily/cp-a: %s\n' "$(faixa "${razoes_cp[@]}")"
printf 'space added: %d KB (rsync --link-dest: %d KB) for %d KB changed, %d KB in whole blocks (allowance: changed + %d KB)\n' \
    $((acrescentado / 1024)) $((acrescentado_rsync / 1024)) $((mudou / 1024)) $((mudou_em_blocos / 1024)) $(($(find "$fixtures/$origem" -type f | wc -l) * 1024 / 10000))
# What the day's records cost a file: the checksum list, the compact facts and the entries (modes,
# owners, links' targets).
registros_do_dia="$area/nosso/.gerenciador-backup/05.03.2021"
arquivos=$(wc -l < "$registros_do_dia/SHA256SUMS")
bytes_lista=$(stat -c %s "$registros_do_dia/SHA256SUMS")
bytes_fatos=$(stat -c %s "$registros_do_dia/fatos.gz")
bytes_entradas=$(stat -c %s "$registros_do_dia/entradas.gz")
printf 'records per file: %d B (SHA256SUMS %d B + fatos.gz %d B + entradas.gz %d B) for %d files\n' \
    $(((bytes_lista + bytes_fatos + bytes_entradas) / arquivos)) $((bytes_lista / arquivos)) $((bytes_fatos / arquivos)) \
    $((bytes_entradas / arquivos)) "$arquivos"
rm -rf "$area"
