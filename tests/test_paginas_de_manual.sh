#!/usr/bin/env bash
# The manual pages built from the programs' --ajuda read as UTF-8 and in Portuguese: no accented
# letter became "??" (read as ASCII) or two letters (read as Latin-1), and the headings are NOME,
# SINOPSE and DESCRIÇÃO. Skipped (77) where the build made none (no help2man).
#   test_paginas_de_manual.sh PASTA_DE_COMPILACAO
set -euo pipefail

falha() { echo "FALHOU: $*" >&2; exit 1; }
shopt -s nullglob
paginas=("$1"/man/*.1.gz)
[ ${#paginas[@]} -gt 0 ] || { echo "nenhuma página de manual compilada"; exit 77; }
for pagina in "${paginas[@]}"; do
    texto=$(zcat "$pagina")
    ! grep -m1 -n '??' <<<"$texto" || falha "$(basename "$pagina") tem letras trocadas por ??"
    ! LC_ALL=C.UTF-8 grep -m1 -nP 'Ã[\x{80}-\x{BF}]' <<<"$texto" || falha "$(basename "$pagina") tem letras lidas como Latin-1"
    for titulo in NOME SINOPSE DESCRIÇÃO; do
        grep -qx "\.SH $titulo" <<<"$texto" || falha "$(basename "$pagina") não tem a seção $titulo"
    done
    grep -q 'instalação' <<<"$texto" || falha "$(basename "$pagina") perdeu os acentos"
done
echo "${#paginas[@]} páginas conferidas"
