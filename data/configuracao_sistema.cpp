#include "configuracao_sistema.h"

std::unique_ptr<QSettings> configuracao_sistema() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                       QStringLiteral("gerenciador-backup"),
                                       QStringLiteral("gerenciador-backup"));
}

std::size_t backups_a_manter() {
    bool numero = false;
    const int manter = configuracao_sistema()->value(QStringLiteral("backup/manter"), 0).toInt(&numero);
    return numero && manter > 0 ? static_cast<std::size_t>(manter) : 0;
}
