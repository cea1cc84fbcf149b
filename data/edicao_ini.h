#pragma once

#include <QString>
#include <vector>

// One value to set in a settings file: [grupo] chave=valor.
struct ValorIni {
    QString grupo;
    QString chave;
    QString valor;
};

// The settings file's text with these values set and everything else kept: its comments, the
// commented defaults, other sections and keys, the order of the lines. A key already set gets its
// new value on its own line; one that is only a commented default (";chave=...") gets its line
// below that comment; any other goes at the end of its section, made at the end of the file when
// missing. Values are written as QSettings reads them back (quoted where they must be).
QString ini_com_valores(const QString& texto, const std::vector<ValorIni>& valores);
