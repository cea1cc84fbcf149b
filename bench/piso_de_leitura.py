#!/usr/bin/env python3
"""The disk's own read floor for a folder: reads every byte of each of its files once, folder by
folder in name order, 4 MiB at a time, straight from the disk (O_DIRECT, as `dd bs=4M
iflag=direct`), into memory that is thrown away.   piso_de_leitura.py ORIGEM"""
import mmap
import os
import sys

PEDACO = 4 << 20
memoria = mmap.mmap(-1, PEDACO)  # page-aligned, as direct reads need
for pasta, subpastas, nomes in os.walk(sys.argv[1]):
    subpastas.sort()
    for nome in sorted(nomes):
        entrada = os.open(os.path.join(pasta, nome), os.O_RDONLY | os.O_DIRECT)
        while os.readv(entrada, [memoria]) == PEDACO:
            pass
        os.close(entrada)
