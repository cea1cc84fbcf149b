/*
 * Builds the path of a day's backup from a destination folder and a date, and picks the
 * destination when none was asked for.
 */
#include "destino_backup.h"

#include "caminho_em_bytes.h"
#include "configuracao_sistema.h"

#include <QDir>

QString carimbo_data(const QDate& dia) { return dia.toString(QStringLiteral("dd.MM.yyyy")); }

QString destino_backup(const QString& pasta, const QDate& dia) {
    return pasta + QDir::separator() + carimbo_data(dia);
}

platform::BackupPlace lugar_do_backup(const QString& pasta, const QDate& dia) {
    // On Linux, /b and 5 March 2021 reach Of as the bytes of /b/05.03.2021.
    return platform::BackupPlace::Of(bytes_de_texto(destino_backup(pasta, dia)));
}

QString destino_inicial() {
    return QDir::toNativeSeparators(QStringLiteral(GB_PASTA_INSTALACAO "/backup_dados"));
}

QString destino_sem_janela(const QString& pedido) {
    if (!pedido.isEmpty())
        return pedido;
    const QString configurado = destino_configurado();
    return configurado.isEmpty() ? destino_inicial() : configurado;
}
