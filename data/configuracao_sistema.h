#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The program's system-wide setting file, gerenciador-backup/gerenciador-backup.ini (on Linux
// under /etc/xdg): the table passwords in [tabelas] and the backup's settings in [backup].
std::unique_ptr<QSettings> configuracao_sistema();

// A setting of the [backup] group: its key, its default and what it does, for those who change
// it.
struct ConfiguracaoBackup {
    QString chave;
    QString padrao;
    QString descricao;
    enum class Tipo {
        Numero,
        Logico,
        Pasta
    } tipo = Tipo::Numero; // a whole number from 0 up; true or
                           // false; an absolute path
};
const std::vector<ConfiguracaoBackup>& configuracoes_backup();

// The value to write for a [backup] setting, as the program reads it back. Throws
// std::invalid_argument, in Portuguese, for an unknown key or a value of the wrong kind.
QString valor_configuracao_backup(const QString& chave, const QString& valor);

// Why the value written for a [backup] setting is not taken (Portuguese), or nothing when it is
// missing or valid: the setting's default is then in force.
std::optional<QString> configuracao_invalida(const QSettings& configuracao, const ConfiguracaoBackup& item);

// Each [backup] setting of the system's settings file whose value is not taken, as the operator or
// installer is told: which, where, why, that its default is in force, and how to correct it.
QStringList configuracoes_invalidas();

// [backup] manter: how many of the newest complete backups a destination keeps; 0 keeps them all.
std::size_t backups_a_manter();
// [backup] avisar_apos_dias: after how many days without a complete backup the main window warns.
int dias_para_aviso();
// [backup] verificar_apos_backup: whether every complete backup is read back at once.
bool verificar_apos_backup();
// [backup] destino: where unattended backups go; empty when not set.
QString destino_configurado();
