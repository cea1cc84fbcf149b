#pragma once

#include "situacao_avisos.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// What was told of one problem: since when it lasts, when it was last told, and what to say once
// it is gone.
struct Lembranca {
    QDateTime desde;
    QDateTime avisado;
    QString resolvido;
};
// By problem (Problema::chave).
using MemoriaDeAvisos = std::map<QString, Lembranca>;

// One notice: its subject (the installation and its state) and its text.
struct Aviso {
    QString titulo;
    QString corpo;
    // The gravest problem left; none when the notice only says that all works again.
    std::optional<Gravidade> gravidade;
};

// What to tell now of `problemas` (the gravest first), given what was told before: a notice when
// a problem is new, when one is gone ("voltou a funcionar"), and once a calendar day while one
// lasts; nothing otherwise, an ordinary success included. `memoria` is updated to what was told.
// `nome` names the installation.
std::optional<Aviso> decide_aviso(MemoriaDeAvisos& memoria, const std::vector<Problema>& problemas,
                                  const QDateTime& agora, const QString& nome);
