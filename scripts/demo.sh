#!/usr/bin/env bash
# Installs what the program needs, builds the programs (not the tests) and starts the window in
# the demo installation (demo/): on the first run, a settings table for a local installation, a
# small data folder, and demo/backup_dados as the destination the window suggests.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
demo="$raiz/demo"
compilacao="$raiz/build-demo"
programas=(gerenciador-backup gerenciador-backup-config gerenciador-backup-cli)

if [ ! -x "$compilacao/app/gerenciador-backup" ]; then
    echo "Primeira vez: instalar os pacotes e compilar leva cerca de 4 minutos numa máquina de 2 núcleos."
fi
"$raiz/scripts/instalar-dependencias.sh"
cmake -S "$raiz" -B "$compilacao" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DGB_PASTA_INSTALACAO="$demo" >/dev/null
cmake --build "$compilacao" --parallel "$(nproc)" --target "${programas[@]}"

if [ ! -f "$demo/path.db" ]; then
    mkdir -p "$demo/dados/vendas/2026" "$demo/backup_dados" "$demo/temp"
    for tabela in clientes produtos fornecedores estoque; do
        seq 1 500 | sed "s/^/$tabela registro /" > "$demo/dados/$tabela.dat"
    done
    for mes in 10 11 12; do
        seq 1 2000 | sed "s/^/venda $mes-/" > "$demo/dados/vendas/2026/$mes.dat"
    done
    printf 'versao=4\n' > "$demo/dados/configuração.ini"
    ferramenta="$compilacao/tools/gerenciador-backup-config"
    "$ferramenta" --pasta "$demo" criar --protegida
    "$ferramenta" --pasta "$demo" definir "dados=$demo/dados" local=True
fi
cd "$demo"
exec "$compilacao/app/gerenciador-backup"
