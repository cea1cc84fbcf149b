#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it in the demo installation (demo/):
# on the first run, a settings table for a local installation and a small data folder.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh"
"$raiz/scripts/compilar.sh" "$raiz/build"

demo="$raiz/demo"
if [ ! -f "$demo/path.db" ]; then
    mkdir -p "$demo/dados/vendas/2026"
    for tabela in clientes produtos fornecedores estoque; do
        seq 1 500 | sed "s/^/$tabela registro /" > "$demo/dados/$tabela.dat"
    done
    for mes in 10 11 12; do
        seq 1 2000 | sed "s/^/venda $mes-/" > "$demo/dados/vendas/2026/$mes.dat"
    done
    printf 'versao=4\n' > "$demo/dados/configuração.ini"
    ferramenta="$raiz/build/tools/gerenciador-backup-config"
    "$ferramenta" --pasta "$demo" criar --protegida
    "$ferramenta" --pasta "$demo" definir "dados=$demo/dados" local=True
fi
cd "$demo"
exec "$raiz/build/app/gerenciador-backup"
