#include "senhas_tabelas.h"

#include <QSettings>

std::vector<std::string> senhas_tabelas() {
    QSettings configuracao(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("gerenciador-backup"),
                           QStringLiteral("gerenciador-backup"));
    configuracao.beginGroup(QStringLiteral("tabelas"));
    return {configuracao.value(QStringLiteral("senha1"), QStringLiteral("tulipaw@86392851629"))
                .toString()
                .toStdString(),
            configuracao.value(QStringLiteral("senha2"), QStringLiteral("rwb@96284135862"))
                .toString()
                .toStdString()};
}
