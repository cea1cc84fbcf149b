#!/usr/bin/env bash
# Makes the copy benchmark's data folders under bench/fixtures (once):
#   pequenos/  20,000 small files (100 bytes to 16 KB) in nested folders; with ARQUIVOS=N,
#              also pequenos-N/ with N of them
#   grandes/   24 files of 20 to 200 MB
#   um_grande/ one table file of 1 GB, alone: no other file's copy to overlap with
#   loja/      a shop's data folder: the table file, the large files and the small ones together
#              (links to the same files: no more space)
set -euo pipefail

pasta=${1:-"$(cd "$(dirname "$0")" && pwd)/fixtures"}
mkdir -p "$pasta"

# Small files (100 bytes to 16 KB) in 200 nested folders: `pequenos NOME QUANTOS`.
pequenos() {
    [ -d "$pasta/$1" ] && return
    python3 - "$pasta/$1.tmp" "$2" <<'PY'
import os, random, sys
raiz, quantos = sys.argv[1], int(sys.argv[2])
sorteio = random.Random(2021)
bloco = os.urandom(1 << 16)
for numero in range(quantos):
    pasta = os.path.join(raiz, "loja%02d" % (numero % 20), "tabela%02d" % (numero // 20 % 10))
    os.makedirs(pasta, exist_ok=True)
    tamanho = sorteio.randint(100, 16384)
    inicio = sorteio.randint(0, len(bloco) - tamanho)
    with open(os.path.join(pasta, "registro%05d.dat" % numero), "wb") as arquivo:
        arquivo.write(bloco[inicio:inicio + tamanho])
PY
    mv "$pasta/$1.tmp" "$pasta/$1"
}
pequenos pequenos 20000
# A larger count of them on demand (ARQUIVOS=100000), as pequenos-100000/.
if [ -n "${ARQUIVOS:-}" ] && [ "$ARQUIVOS" != 20000 ]; then
    pequenos "pequenos-$ARQUIVOS" "$ARQUIVOS"
fi

if [ ! -d "$pasta/grandes" ]; then
    mkdir -p "$pasta/grandes.tmp"
    for numero in $(seq 1 24); do
        tamanho=$((20 + (numero * 37) % 181))
        head -c "${tamanho}M" /dev/urandom > "$pasta/grandes.tmp/arquivo$numero.db"
    done
    mv "$pasta/grandes.tmp" "$pasta/grandes"
fi
if [ ! -d "$pasta/um_grande" ]; then
    mkdir -p "$pasta/um_grande.tmp"
    head -c 1G /dev/urandom > "$pasta/um_grande.tmp/tabela.db"
    mv "$pasta/um_grande.tmp" "$pasta/um_grande"
fi
if [ ! -d "$pasta/loja" ]; then
    mkdir -p "$pasta/loja.tmp"
    cp -al "$pasta/um_grande/tabela.db" "$pasta/grandes" "$pasta/pequenos" "$pasta/loja.tmp/"
    mv "$pasta/loja.tmp" "$pasta/loja"
fi
du -sh "$pasta"/pequenos "$pasta"/grandes "$pasta"/um_grande
