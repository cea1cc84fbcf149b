#pragma once

#include <QString>
#include <QStringList>

// Folder trees for the copy's tests.

// Fills the folder with one of everything a data folder may hold: nested folders, an empty folder,
// an empty file, files of several sizes and modes with old times, non-ASCII names, links (to a
// file, to a folder, dangling), a file with holes, a pipe and a socket. Returns how many entries
// the copy counts as files (regular files and links).
int cria_arvore_exemplo(const QString& pasta);

// Writes a file (making its folders), with this content and modification time (seconds since
// 1970, with nanoseconds).
void grava_arquivo(const QString& caminho, const QByteArray& conteudo, qint64 segundos = 1600000000,
                   long nanossegundos = 123456789);

// Every difference between two trees in kind, content, permission bits, modification time and
// link target. Pipes, sockets and devices of `origem` are expected to be missing from `copia`.
// Without `metadados`, only names, kinds, contents and link targets count (for disks that keep
// no permission bits and coarse times).
QStringList diferencas(const QString& origem, const QString& copia, bool metadados = true);

// A summary of a tree (paths, kinds, contents, modes, times) that changes when anything in it does.
QByteArray retrato(const QString& pasta);

// Makes, below the folder, nested folders whose path is at least `bytes` long (beyond the
// system's limit on a path's length) with a file at the bottom holding `conteudo`; returns the
// names from the folder down, the file's last.
QStringList cria_caminho_longo(const QString& pasta, int bytes, const QByteArray& conteudo);

// The content of the file at the end of these names below the folder, read folder by folder.
QByteArray le_caminho_longo(const QString& pasta, const QStringList& nomes);
