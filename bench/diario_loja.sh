#!/usr/bin/env bash
# The daily case of a shop's data folder: one 1 GB table file with 64 pages of 4 KiB rewritten and
# 8 MiB appended each day, 24 large files that do not change, and 20,000 small files of which 2 %
# change. Each tool keeps its backups on a loop image of its own, made here: ours on XFS (reflink)
# and on btrfs, where a changed large file starts as a clone of yesterday's copy; ours on ext4,
# where it is copied whole; `rsync -a --link-dest` and restic on ext4. After a first backup and a
# day on which nothing changed (what our backup adds then is the cost of a day's names and
# records, whatever changed), each round is one more day of work: the page cache dropped, each
# tool run, and the space it added measured on its disk. Prints each day, then medians with their
# spreads: seconds, space added, the space added over the bytes that changed, and each day's time
# over rsync's that day; and what `cp -al` of the last backup adds on each disk, the disk's own
# cost of a day's names. Needs root (loop images, the page cache).
#   diario_loja.sh [DIAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
dias=${1:-3}
area="$fixtures/diario_loja"

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null

desmonta_tudo() {
    for disco in "$area"/discos/*/; do
        mountpoint -q "$disco" && umount "$disco"
    done
    rm -rf "$area"
}
trap desmonta_tudo EXIT
desmonta_tudo 2>/dev/null || true
mkdir -p "$area/discos" "$area/imagens"

# A loop image of 24 GB (sparse), made by this mkfs command, mounted at discos/NAME.
disco() {
    local nome=$1
    shift
    truncate -s 24G "$area/imagens/$nome"
    "$@" "$area/imagens/$nome" >/dev/null
    mkdir -p "$area/discos/$nome"
    mount -o loop "$area/imagens/$nome" "$area/discos/$nome"
}
disco xfs mkfs.xfs -q -f
disco btrfs mkfs.btrfs -q -f
disco ext4 mkfs.ext4 -q -F
disco pares mkfs.ext4 -q -F

# Bytes in use on a disk, everything written first.
em_uso() {
    sync -f "$1"
    df -B1 --output=used "$1" | tail -1
}

# The data folder, on the disk the benchmark's fixtures are on.
dados="$area/dados"
mkdir -p "$dados"
cp -a "$fixtures/um_grande/tabela.db" "$dados/tabela.db"
cp -a "$fixtures/grandes" "$dados/grandes"
cp -a "$fixtures/pequenos" "$dados/pequenos"
echo "pasta de dados: $(du -sh "$dados" | cut -f1)"

# One day of the shop's work; prints the bytes that changed.
um_dia_de_trabalho() {
    python3 - "$dados" "$1" <<'PY'
import os, random, sys
raiz, dia = sys.argv[1], int(sys.argv[2])
sorteio = random.Random(dia)
mudou = 0
with open(os.path.join(raiz, "tabela.db"), "r+b") as tabela:
    paginas = os.fstat(tabela.fileno()).st_size // 4096
    for pagina in sorteio.sample(range(paginas), 64):
        tabela.seek(pagina * 4096)
        tabela.write(os.urandom(4096))
        mudou += 4096
    tabela.seek(0, os.SEEK_END)
    tabela.write(os.urandom(8 << 20))
    mudou += 8 << 20
pequenos = sorted(os.path.join(p, n) for p, _, ns in os.walk(os.path.join(raiz, "pequenos")) for n in ns)
for caminho in sorteio.sample(pequenos, len(pequenos) * 2 // 100):
    tamanho = sorteio.randint(100, 16384)
    with open(caminho, "wb") as arquivo:
        arquivo.write(os.urandom(tamanho))
    mudou += tamanho
print(mudou)
PY
}

senha="$area/senha-restic"
(umask 077 && head -c 32 /dev/urandom | base64 > "$senha")
export RESTIC_PASSWORD_FILE="$senha" RESTIC_CACHE_DIR="$area/cache-restic"
repositorio="$area/discos/pares/restic"
restic init -q --repo "$repositorio" >/dev/null

# Runs one tool's backup of day N; prints its seconds and the bytes it added to its disk.
backup() {
    local ferramenta=$1 dia=$2 disco antes segundos
    case $ferramenta in
        rsync | restic) disco="$area/discos/pares" ;;
        *) disco="$area/discos/$ferramenta" ;;
    esac
    antes=$(em_uso "$disco")
    esvazia_cache
    case $ferramenta in
        rsync)
            if [ "$dia" -eq 0 ]; then
                segundos=$(segundos sh -c "rsync -a '$dados/' '$disco/rsync-0/' && sync")
            else
                segundos=$(segundos sh -c "rsync -a --link-dest='$disco/rsync-$((dia == 2 ? 0 : dia - 1))' '$dados/' '$disco/rsync-$dia/' && sync")
            fi
            ;;
        restic) segundos=$(segundos sh -c "cd '$dados' && restic -q --repo '$repositorio' backup . && sync") ;;
        *) segundos=$(segundos "$programa" "$dados" "$disco/$(printf '%02d' $((dia + 1))).03.2021") ;;
    esac
    echo "$segundos $(($(em_uso "$disco") - antes))"
}

ferramentas=(xfs btrfs ext4 rsync restic)
declare -A nomes=([xfs]="nosso, XFS" [btrfs]="nosso, btrfs" [ext4]="nosso, ext4" [rsync]="rsync --link-dest, ext4" [restic]="restic, ext4")
for ferramenta in "${ferramentas[@]}"; do
    read -r s _ < <(backup "$ferramenta" 0)
    printf 'primeiro backup, %-24s %7.2f s\n' "${nomes[$ferramenta]}:" "$s"
done

for ferramenta in xfs btrfs ext4; do
    read -r _ acrescentado < <(backup "$ferramenta" 1)
    printf 'dia sem mudança, %-24s %7d KB acrescentados\n' "${nomes[$ferramenta]}:" $((acrescentado / 1024))
done

# Day 1 changed nothing; rsync's day 2 links to its first backup, which is as that day left the data.
declare -A tempos acrescimos razoes diante_do_rsync
for ((dia = 2; dia <= dias + 1; dia++)); do
    mudou=$(um_dia_de_trabalho "$dia")
    printf 'dia %d: %d KB mudados\n' "$dia" $((mudou / 1024))
    declare -A do_dia=()
    for ferramenta in "${ferramentas[@]}"; do
        read -r s acrescentado < <(backup "$ferramenta" "$dia")
        do_dia[$ferramenta]=$s
        tempos[$ferramenta]+="$s "
        acrescimos[$ferramenta]+="$((acrescentado / 1048576)) "
        razoes[$ferramenta]+="$(razao "$acrescentado" "$mudou") "
        printf '  %-24s %7.2f s  %7d MB acrescentados  %7.2f x o que mudou\n' "${nomes[$ferramenta]}:" "$s" \
            $((acrescentado / 1048576)) "$(razao "$acrescentado" "$mudou")"
    done
    for ferramenta in xfs btrfs ext4; do
        diante_do_rsync[$ferramenta]+="$(razao "${do_dia[$ferramenta]}" "${do_dia[rsync]}") "
    done
done

# The disk's own cost of a day's names: `cp -al` of the last backup, after the days measured (a link
# made and removed changes the linked files' status, and our next backup would copy them afresh).
for ferramenta in xfs btrfs ext4; do
    antes=$(em_uso "$area/discos/$ferramenta")
    cp -al "$area/discos/$ferramenta/$(printf '%02d' $((dias + 2))).03.2021" "$area/discos/$ferramenta/piso"
    printf 'os nomes de um dia por cp -al, %-10s %7d KB acrescentados\n' "${nomes[$ferramenta]#nosso, }:" \
        $((($(em_uso "$area/discos/$ferramenta") - antes) / 1024))
done

echo "medianas de $dias dias (mínimo-máximo):"
for ferramenta in "${ferramentas[@]}"; do
    read -ra t <<<"${tempos[$ferramenta]}"
    read -ra a <<<"${acrescimos[$ferramenta]}"
    read -ra r <<<"${razoes[$ferramenta]}"
    printf '  %-24s %6.2f s (%s-%s)  %6d MB (%s-%s)  %6.2f x o que mudou (%s-%s)\n' "${nomes[$ferramenta]}:" \
        "$(mediana "${t[@]}")" "$(minimo "${t[@]}")" "$(maximo "${t[@]}")" \
        "$(mediana "${a[@]}")" "$(minimo "${a[@]}")" "$(maximo "${a[@]}")" \
        "$(mediana "${r[@]}")" "$(minimo "${r[@]}")" "$(maximo "${r[@]}")"
done
for ferramenta in xfs btrfs ext4; do
    read -ra r <<<"${diante_do_rsync[$ferramenta]}"
    printf 'ratio daily %s/rsync-link-dest: %.2f (%.2f-%.2f)\n' "${nomes[$ferramenta]#nosso, }" \
        "$(mediana "${r[@]}")" "$(minimo "${r[@]}")" "$(maximo "${r[@]}")"
done
