#!/usr/bin/env bash
# Start-up figures for a remote installation: a throwaway PostgreSQL server, a settings table
# that points at it, then inicio.sh in that folder.   inicio_remoto.sh [RODADAS]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
ferramenta="$raiz/build/tools/gerenciador-backup-config"
pasta=$(mktemp -d)

# The server stops when its input closes.
coproc SERVIDOR { "$raiz/build/tests/servidor_postgres_descartavel"; }
servidor=$SERVIDOR_PID
entrada=${SERVIDOR[1]}
trap 'exec {entrada}>&-; wait "$servidor"; rm -rf "$pasta"' EXIT
read -r porta usuario senha <&"${SERVIDOR[0]}"

"$ferramenta" --pasta "$pasta" criar --protegida >/dev/null
"$ferramenta" --pasta "$pasta" definir local=False ipserver=127.0.0.1 banco=dados_loja \
    "portabanco=$porta" "user=$usuario" "pw=$senha" >/dev/null
"$raiz/bench/inicio.sh" "$pasta" "${1:-5}"
