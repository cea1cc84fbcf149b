#!/usr/bin/env bash
# Peak resident memory of a backup of many empty files, beside `cp -a` and the next day's
# `rsync --link-dest` on the same folder:
# 100,000 and 1,000,000 files (1,000 per folder), made once under bench/fixtures. Also the next
# day's backup of the same files, which loads the first one's records and links every file.
#   memoria_copia.sh [PASTA_DAS_FIXTURES]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
fixtures=${1:-$fixtures}
destino="$fixtures/destino-memoria"

pico_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

for arquivos in 100000 1000000; do
    origem="$fixtures/vazios-$arquivos"
    if [ ! -d "$origem" ]; then
        python3 - "$origem.tmp" "$arquivos" <<'PY'
import os, sys
raiz, total = sys.argv[1], int(sys.argv[2])
for numero in range(total):
    pasta = os.path.join(raiz, "pasta%04d" % (numero // 1000))
    if numero % 1000 == 0:
        os.makedirs(pasta)
    open(os.path.join(pasta, "arquivo%07d.dat" % numero), "wb").close()
PY
        mv "$origem.tmp" "$origem"
    fi
    rm -rf "$destino" && mkdir -p "$destino"
    nosso=$(pico_kb "$programa" "$origem" "$destino/05.03.2021")
    diario=$(pico_kb "$programa" "$origem" "$destino/06.03.2021")
    rm -rf "$destino" && mkdir -p "$destino"
    cp_a=$(pico_kb cp -a "$origem" "$destino/copia")
    rsync -a "$origem/" "$destino/ontem/"
    rsync_diario=$(pico_kb rsync -a --link-dest="$destino/ontem" "$origem/" "$destino/hoje/")
    rm -rf "$destino"
    printf '%d arquivos: pico de memória da cópia %d MB, do backup do dia seguinte %d MB, cp -a %d MB, ' \
        "$arquivos" $((nosso / 1024)) $((diario / 1024)) $((cp_a / 1024))
    printf 'rsync --link-dest no dia seguinte %d MB\n' $((rsync_diario / 1024))
    printf 'rss per file: %d bytes (next day: %d bytes; cp -a: %d bytes; rsync --link-dest: %d bytes)\n' \
        $((nosso * 1024 / arquivos)) $((diario * 1024 / arquivos)) $((cp_a * 1024 / arquivos)) \
        $((rsync_diario * 1024 / arquivos))
done
