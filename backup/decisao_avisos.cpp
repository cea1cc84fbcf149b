/*
 * Compares the present problems with those already told and decides whether a notice is due.
 * Remembered problems that are gone are dropped first, then the present ones are added or renewed,
 * and the text is built last. The memory changes even when no notice results.
 */
#include "decisao_avisos.h"

#include <QStringList>
#include <algorithm>

namespace {

// The quotes keep "às" literal; unquoted, its s would be replaced by the seconds.
QString quando(const QDateTime& momento) { return momento.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")); }

} // namespace

std::optional<Aviso> decide_aviso(MemoriaDeAvisos& memoria, const std::vector<Problema>& problemas,
                                  const QDateTime& agora, const QString& nome) {
    bool avisar = false;
    QStringList resolvidos;
    for (auto lembrada = memoria.begin(); lembrada != memoria.end();) {
        const bool dura = std::any_of(problemas.begin(), problemas.end(), [&](const Problema& problema) {
            return problema.chave == lembrada->first;
        });
        if (dura) {
            ++lembrada;
            continue;
        }
        resolvidos << lembrada->second.resolvido;
        // erase returns the next entry, which keeps the loop valid while it removes.
        lembrada = memoria.erase(lembrada);
        avisar = true;
    }
    QStringList partes;
    for (const Problema& problema : problemas) {
        const auto lembrada = memoria.find(problema.chave);
        if (lembrada == memoria.end()) {
            memoria[problema.chave] = {problema.desde.isValid() ? problema.desde : agora, agora,
                                       problema.resolvido};
            partes << problema.texto;
            avisar = true;
            continue;
        }
        // Once a day while it lasts: on a later calendar day than its last notice.
        if (lembrada->second.avisado.date() < agora.date()) {
            // Told at 23:50, a problem is due again at 00:10, since only the dates are compared.
            lembrada->second.avisado = agora;
            avisar = true;
        }
        lembrada->second.resolvido = problema.resolvido;
        partes << QStringLiteral("Continua desde %1. %2").arg(quando(lembrada->second.desde), problema.texto);
    }
    if (!avisar)
        return std::nullopt;

    Aviso aviso;
    if (problemas.empty()) {
        aviso.titulo = QStringLiteral("Backup de %1: voltou a funcionar").arg(nome);
    } else {
        // Relies on the caller's order, gravest first.
        aviso.gravidade = problemas.front().gravidade;
        aviso.titulo = QStringLiteral("Backup de %1: %2").arg(nome, problemas.front().resumo);
        // The title names one problem and counts the rest: three give "(e mais 2 problemas)".
        if (problemas.size() > 1)
            aviso.titulo += problemas.size() == 2
                                ? QStringLiteral(" (e mais um problema)")
                                : QStringLiteral(" (e mais %1 problemas)").arg(problemas.size() - 1);
    }
    for (const QString& resolvido : resolvidos)
        partes << QStringLiteral("Voltou a funcionar: %1").arg(resolvido);
    aviso.corpo = partes.join(QStringLiteral("\n\n"));
    return aviso;
}
