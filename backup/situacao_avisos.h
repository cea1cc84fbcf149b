#pragma once

#include "store/backup_status.h"

#include <QDateTime>
#include <QString>
#include <vector>

// How much a problem weighs: the till's icon turns amber or red.
enum class Gravidade { Atencao, Grave };

// A problem a destination has now, as a notice tells it.
struct Problema {
    QString chave; // which problem: the same one across runs ("backup", "destino", "sem_backup"...)
    Gravidade gravidade = Gravidade::Grave;
    QDateTime desde;   // when it began, as far as the history tells
    QString resumo;    // a few words for a subject: "o backup falhou"
    QString texto;     // what happened, since when, and what to do
    QString resolvido; // what a notice says once it is gone: "O backup voltou a funcionar…"
};

struct LimitesDosAvisos {
    int dias_sem_backup = 2;        // 0: never a problem
    int dias_sem_copia_externa = 3; // 0: never a problem
    bool com_copia_externa = false; // an off-site repository is configured
};

// Every problem the destination's state shows at `agora`, the gravest first; none when all is well.
// An ordinary success, or an operator's cancel of a sending, is no problem.
std::vector<Problema> problemas_do_destino(const platform::BackupStatus& estado, const QDateTime& agora,
                                           const LimitesDosAvisos& limites);

// When the state at `agora` next turns a problem by time alone (a backup or an off-site copy
// becoming too old); invalid when nothing would.
QDateTime proxima_mudanca_pelo_tempo(const platform::BackupStatus& estado, const QDateTime& agora,
                                     const LimitesDosAvisos& limites);
