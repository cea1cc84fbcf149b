#!/usr/bin/env bash
# Peak resident memory of a backup of many empty files, beside `cp -a` on the same folder:
# 100,000 and 1,000,000 files (1,000 per folder), made once under bench/fixtures.
#   memoria_copia.sh [PASTA_DAS_FIXTURES]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
fixtures=${1:-"$raiz/bench/fixtures"}
programa="$raiz/build/bench/copia_bench"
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
    rm -rf "$destino" && mkdir -p "$destino"
    cp_a=$(pico_kb cp -a "$origem" "$destino/copia")
    rm -rf "$destino"
    printf '%d arquivos: pico de memória da cópia %d MB, cp -a %d MB\n' "$arquivos" $((nosso / 1024)) $((cp_a / 1024))
    printf 'rss per file: %d bytes (cp -a: %d bytes)\n' $((nosso * 1024 / arquivos)) $((cp_a * 1024 / arquivos))
done
