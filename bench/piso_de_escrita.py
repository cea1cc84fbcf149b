#!/usr/bin/env python3
"""The disk's own write floor for a folder of files: writes as many bytes as each file holds into
DESTINO, 4 MiB at a time, straight to the disk (O_DIRECT, as `dd bs=4M oflag=direct`), from random
bytes already in memory, then syncs.   piso_de_escrita.py ORIGEM DESTINO"""
import mmap
import os
import sys

PEDACO = 4 << 20
origem, destino = sys.argv[1], sys.argv[2]
os.makedirs(destino, exist_ok=True)
memoria = mmap.mmap(-1, PEDACO)  # page-aligned, as direct writes need
memoria.write(os.urandom(PEDACO))
for nome in sorted(os.listdir(origem)):
    tamanho = os.path.getsize(os.path.join(origem, nome))
    saida = os.open(os.path.join(destino, nome), os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_DIRECT, 0o644)
    escrito = 0
    while escrito < tamanho:
        escrito += os.write(saida, memoria)
    os.ftruncate(saida, tamanho)
    os.close(saida)
os.sync()
