#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The program's system-wide setting file, gerenciador-backup/gerenciador-backup.ini (on Linux
// under /etc/xdg): the table passwords in [tabelas], the backup's settings in [backup] and the
// off-site copies' in [externo].
std::unique_ptr<QSettings> configuracao_sistema();

// A setting of the [backup] or [externo] group: its key (one name across both), its default and
// what it does, for those who change it.
struct ConfiguracaoBackup {
    QString chave;
    QString padrao;
    QString descricao;
    // A whole number from 0 up; true or false; an absolute path; a restic repository (an absolute
    // path or a location such as sftp:usuario@servidor:/caminho); a line of text; a web address
    // (http:// or https://).
    enum class Tipo { Numero, Logico, Pasta, Repositorio, Texto, Endereco } tipo = Tipo::Numero;
    QString grupo = QStringLiteral("backup");

    // Its key in the settings file, "grupo/chave".
    QString chave_no_arquivo() const { return grupo + u'/' + chave; }
};
const std::vector<ConfiguracaoBackup>& configuracoes_backup();

// The value to write for a setting, as the program reads it back. Throws
// std::invalid_argument, in Portuguese, for an unknown key or a value of the wrong kind.
QString valor_configuracao_backup(const QString& chave, const QString& valor);

// Why the value written for a setting is not taken (Portuguese), or nothing when it is
// missing or valid: the setting's default is then in force.
std::optional<QString> configuracao_invalida(const QSettings& configuracao, const ConfiguracaoBackup& item);

// Each setting of the system's settings file whose value is not taken, as the operator or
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
// [backup] liberar_espaco: whether an unattended backup short of space removes the oldest backups
// that free it, as the window offers.
bool liberar_espaco_sem_janela();
// [backup] ignorar_ilegiveis: whether an unattended backup leaves out a file it cannot read (else it
// is cancelled).
bool ignorar_ilegiveis_sem_janela();

// [externo]: where each complete backup is also sent, encrypted, by restic.
struct ConfiguracaoExterna {
    QString repositorio;   // empty: no off-site copies
    QString arquivo_senha; // the file holding the repository's password
    bool enviar_apos_backup = true;
    int manter_diarios = 30;
    int manter_mensais = 12;
    int verificar_a_cada_dias = 7; // 0: never
    // The shop's credential may only add to the repository: the keep rules run where a full one is.
    bool so_acrescenta = false;
};
ConfiguracaoExterna configuracao_externa();

// [avisos]: when a problem is told, and to whom beyond the till.
struct ConfiguracaoAvisos {
    int dias_sem_backup = 2;        // no complete backup for this many days is a problem; 0: never
    int dias_sem_copia_externa = 3; // the same for the off-site copy
    QString apprise_config;         // Apprise's configuration file; empty: no messages
    QString nome;                   // the installation in every notice: [avisos] nome, else the machine's
    QString ping;                   // the Healthchecks-style address pinged around each backup; empty: none
    QString pasta_metricas;         // where the node exporter reads the metrics file; empty: none
    bool pasta_metricas_escrita = false; // set in the file, not the default
};
ConfiguracaoAvisos configuracao_avisos();

// [teste] a_cada_dias: every how many days the newest backup's restore is tested; 0: never.
int dias_entre_testes();
// [teste] fracao_externa: each test reads back 1/N of the off-site repository.
int fracao_externa_do_teste();
