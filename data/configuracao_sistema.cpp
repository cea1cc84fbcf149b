/*
 * Reads the program's settings from a system-wide INI file and gives them to the rest of the
 * program as typed values. One list declares each setting's key, default, explanation, kind and
 * group; reading, checking and warning all work from it. A getter passes its key to lido, which
 * takes the text from the file or the default from the list, and then turns that text into a
 * number, a switch or a checked text. valor_configuracao_backup holds the rules for each kind, and
 * configuracoes_invalidas uses the same rules to report what the file has wrong.
 */
#include "configuracao_sistema.h"

#include <QDir>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// The search goes by the key alone, without its group, so a key must be unique in the whole list:
// of two equal ones the second would never be found. The reference stays valid because the list
// lives as long as the program.
const ConfiguracaoBackup& procura(const QString& chave) {
    for (const ConfiguracaoBackup& item : configuracoes_backup())
        if (item.chave == chave)
            return item;
    throw std::invalid_argument(QStringLiteral("Configuração desconhecida: %1.").arg(chave).toStdString());
}

// The value as written, or nothing when it is missing or not of the setting's kind.
std::optional<int> numero(const QString& texto) {
    bool certo = false;
    // toInt reports failure for an empty text, for letters and for a number beyond an int. So " 30
    // " gives 30 and "0" gives 0, while "-1", "7 dias" and "3000000000" give nothing.
    const int valor = texto.trimmed().toInt(&certo);
    return certo && valor >= 0 ? std::optional<int>(valor) : std::nullopt;
}

std::optional<bool> logico(const QString& texto) {
    if (texto.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (texto.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Only the two words count, in any case and with blanks around them: " TRUE " is true, while
    // "1", "sim" and an empty text give nothing, and the caller decides what holds then.
    return std::nullopt;
}

// Gives the text unchecked; a key missing from the file gives the default. The settings are opened
// anew at each call, so no value is held here between calls.
QString lido(const QString& chave) {
    const ConfiguracaoBackup& item = procura(chave);
    return configuracao_sistema()->value(item.chave_no_arquivo(), item.padrao).toString();
}

// The value as the program takes it: a value not of the setting's kind leaves its default in force.
QString aceito(const QString& chave) {
    try {
        return valor_configuracao_backup(chave, lido(chave));
    } catch (const std::invalid_argument&) {
        // An unknown key also arrives here, since lido throws the same type for it, but procura
        // then throws again: a misspelt key is never hidden behind a default.
        return procura(chave).padrao;
    }
}

// "abc" or "-3" written for avisar_apos_dias gives its default, 2. The result is never negative as
// long as the defaults in the list are not.
int numero_lido(const QString& chave) { return numero(lido(chave)).value_or(procura(chave).padrao.toInt()); }

} // namespace

// The system scope keeps one operator's own settings from changing what backups do for the others.
// The caller owns the object.
std::unique_ptr<QSettings> configuracao_sistema() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                       QStringLiteral("gerenciador-backup"),
                                       QStringLiteral("gerenciador-backup"));
}

const std::vector<ConfiguracaoBackup>& configuracoes_backup() {
    // Built at the first call and never changed after it, so references into it can be kept.
    // Entries that stop early take their kind and group from the defaults in the struct's
    // declaration. A number's default must itself be a valid number, because numero_lido falls
    // back on it, and a switch's default is repeated in the value_or of its getter: change both
    // together.
    static const std::vector<ConfiguracaoBackup> lista = {
        {QStringLiteral("manter"), QStringLiteral("0"),
         QStringLiteral("quantos backups completos, os mais novos, cada pasta de destino guarda; 0 guarda "
                        "todos")},
        {QStringLiteral("avisar_apos_dias"), QStringLiteral("2"),
         QStringLiteral("depois de quantos dias sem backup completo a janela avisa")},
        {QStringLiteral("verificar_apos_backup"), QStringLiteral("false"),
         QStringLiteral("se cada backup completo é lido de volta do disco e conferido logo depois"),
         ConfiguracaoBackup::Tipo::Logico},
        {QStringLiteral("liberar_espaco"), QStringLiteral("false"),
         QStringLiteral(
             "num backup sem janela (o agendado), sem espaço no destino: se os backups mais antigos "
             "que liberam o que falta são apagados para ele seguir (a janela pergunta)"),
         ConfiguracaoBackup::Tipo::Logico},
        {QStringLiteral("ignorar_ilegiveis"), QStringLiteral("true"),
         QStringLiteral("num backup sem janela, se um arquivo que não pode ser lido fica de fora (o backup "
                        "termina incompleto) ou cancela o backup (false); --ao-falhar vale mais"),
         ConfiguracaoBackup::Tipo::Logico},
        {QStringLiteral("destino"), QString(),
         QStringLiteral("a pasta dos backups feitos sem janela (gerenciador-backup-cli), se não for a que a "
                        "janela sugere"),
         ConfiguracaoBackup::Tipo::Pasta},
        {QStringLiteral("repositorio"), QString(),
         QStringLiteral(
             "o repositório do restic para onde vai uma cópia de cada backup completo, cifrada: uma "
             "pasta (um pendrive), sftp:usuario@servidor:/caminho, rest:https://…, s3:…; vazio: "
             "nenhuma cópia externa"),
         ConfiguracaoBackup::Tipo::Repositorio, QStringLiteral("externo")},
        {QStringLiteral("arquivo_senha"), QStringLiteral("/etc/xdg/gerenciador-backup/externo.senha"),
         QStringLiteral(
             "o arquivo com a senha do repositório; só o dono e o grupo dos operadores podem lê-lo"),
         ConfiguracaoBackup::Tipo::Pasta, QStringLiteral("externo")},
        {QStringLiteral("enviar_apos_backup"), QStringLiteral("true"),
         QStringLiteral("se cada backup completo é enviado ao repositório logo depois"),
         ConfiguracaoBackup::Tipo::Logico, QStringLiteral("externo")},
        {QStringLiteral("manter_diarios"), QStringLiteral("30"),
         QStringLiteral("quantos dias, os mais novos, o repositório guarda (um backup por dia)"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("externo")},
        {QStringLiteral("manter_mensais"), QStringLiteral("12"),
         QStringLiteral("quantos meses, os mais novos, o repositório guarda (o último backup de cada mês)"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("externo")},
        {QStringLiteral("so_acrescenta"), QStringLiteral("false"),
         QStringLiteral("se o repositório só aceita acréscimos (rclone serve restic ou rest-server com "
                        "--append-only): o envio não esquece nem apaga backups antigos; quem guarda a senha "
                        "completa faz isso com «gerenciador-backup-cli externo manter»"),
         ConfiguracaoBackup::Tipo::Logico, QStringLiteral("externo")},
        {QStringLiteral("verificar_a_cada_dias"), QStringLiteral("7"),
         QStringLiteral("a cada quantos dias um envio também lê de volta uma parte do repositório; 0: nunca"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("externo")},
        {QStringLiteral("a_cada_dias"), QStringLiteral("7"),
         QStringLiteral("a cada quantos dias a restauração do backup mais novo é testada "
                        "(gerenciador-backup-cli testar-restauracao); a janela avisa quando o último teste "
                        "tem mais que o dobro disso; 0: nunca"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("teste")},
        {QStringLiteral("fracao_externa"), QStringLiteral("12"),
         QStringLiteral(
             "com a cópia externa, cada teste lê de volta 1/N do repositório, uma parte diferente a "
             "cada vez (com 12 e um teste por semana, o repositório inteiro a cada trimestre)"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("teste")},
        {QStringLiteral("dias_sem_backup"), QStringLiteral("2"),
         QStringLiteral("depois de quantos dias sem backup completo vai um aviso (e um por dia enquanto "
                        "durar); 0: nunca"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("avisos")},
        {QStringLiteral("dias_sem_copia_externa"), QStringLiteral("3"),
         QStringLiteral(
             "com a cópia externa, depois de quantos dias sem envio completo vai um aviso; 0: nunca"),
         ConfiguracaoBackup::Tipo::Numero, QStringLiteral("avisos")},
        {QStringLiteral("apprise_config"), QString(),
         QStringLiteral("o arquivo de configuração do Apprise (e-mail, Telegram, WhatsApp, Teams…) que leva "
                        "os avisos a pessoas; só a conta que faz os backups pode lê-lo, pois guarda senhas; "
                        "vazio: nenhuma mensagem"),
         ConfiguracaoBackup::Tipo::Pasta, QStringLiteral("avisos")},
        {QStringLiteral("nome"), QString(),
         QStringLiteral("o nome da instalação nos avisos e nas métricas; vazio: o nome do computador"),
         ConfiguracaoBackup::Tipo::Texto, QStringLiteral("avisos")},
        {QStringLiteral("ping"), QString(),
         QStringLiteral("o endereço de um Healthchecks (https://…/ping/…) avisado no começo e no fim de cada "
                        "backup: a matriz vê também o computador desligado e o backup que não rodou; "
                        "vazio: nenhum"),
         ConfiguracaoBackup::Tipo::Endereco, QStringLiteral("avisos")},
        {QStringLiteral("pasta_metricas"), QStringLiteral("/var/lib/prometheus/node-exporter"),
         QStringLiteral("a pasta onde o node exporter do Prometheus lê gerenciador_backup.prom, gravado "
                        "depois de cada execução; vazio: nenhum"),
         ConfiguracaoBackup::Tipo::Pasta, QStringLiteral("avisos")},
    };
    return lista;
}

// Checks a value against its setting's kind and returns it in the form to be used; throws
// std::invalid_argument, with a message for the operator, when the value or the key is not
// accepted. The kinds are tried one by one, and what is left at the end is treated as a number, so
// a new kind needs its own branch before that.
QString valor_configuracao_backup(const QString& chave, const QString& valor) {
    const ConfiguracaoBackup& item = procura(chave);
    if (item.tipo == ConfiguracaoBackup::Tipo::Pasta) {
        // An empty text is accepted, since for several settings it means "none". Only the form of
        // the path is checked, not whether anything exists there.
        if (!valor.isEmpty() && !QDir::isAbsolutePath(valor))
            throw std::invalid_argument(QStringLiteral("%1 aceita uma pasta com o caminho inteiro, não «%2».")
                                            .arg(chave, valor)
                                            .toStdString());
        return valor;
    }
    if (item.tipo == ConfiguracaoBackup::Tipo::Repositorio) {
        // Handed to restic as a value of its own: never an option, never a relative path.
        static const QStringList locais{QStringLiteral("sftp:"),  QStringLiteral("rest:"),
                                        QStringLiteral("s3:"),    QStringLiteral("b2:"),
                                        QStringLiteral("azure:"), QStringLiteral("gs:"),
                                        QStringLiteral("swift:"), QStringLiteral("rclone:")};
        // The prefixes are compared with their case: "sftp:usuario@servidor:/caminho" is accepted,
        // while "SFTP:…" and "copias/restic" are refused.
        const bool conhecido = std::any_of(locais.begin(), locais.end(),
                                           [&](const QString& local) { return valor.startsWith(local); });
        if (!valor.isEmpty() && !conhecido && !QDir::isAbsolutePath(valor))
            throw std::invalid_argument(
                QStringLiteral(
                    "%1 aceita uma pasta com o caminho inteiro ou um endereço do restic (sftp:, rest:, "
                    "s3:…), não «%2».")
                    .arg(chave, valor)
                    .toStdString());
        return valor;
    }
    if (item.tipo == ConfiguracaoBackup::Tipo::Texto) {
        // Checked before the trimming below, so a tab or a line break at either end is refused
        // too, not silently removed.
        if (std::any_of(valor.begin(), valor.end(),
                        [](QChar letra) { return letra.category() == QChar::Other_Control; }))
            throw std::invalid_argument(
                QStringLiteral("%1 aceita uma linha de texto, sem tabulações nem quebras.")
                    .arg(chave)
                    .toStdString());
        return valor.trimmed();
    }
    if (item.tipo == ConfiguracaoBackup::Tipo::Endereco) {
        const QUrl endereco(valor, QUrl::StrictMode);
        const bool web = endereco.isValid() && !endereco.host().isEmpty() &&
                         (endereco.scheme() == u"https" || endereco.scheme() == u"http");
        if (!valor.isEmpty() && !web)
            throw std::invalid_argument(QStringLiteral("%1 aceita um endereço https:// ou http://, não «%2».")
                                            .arg(chave, valor)
                                            .toStdString());
        return valor;
    }
    if (item.tipo == ConfiguracaoBackup::Tipo::Logico) {
        const auto escolha = logico(valor);
        if (!escolha)
            throw std::invalid_argument(
                QStringLiteral("%1 aceita true ou false, não «%2».").arg(chave, valor).toStdString());
        // Always written in lower case, so that " True " and "TRUE" come out as the same value.
        return *escolha ? QStringLiteral("true") : QStringLiteral("false");
    }
    const auto quantos = numero(valor);
    if (!quantos)
        throw std::invalid_argument(QStringLiteral("%1 aceita um número inteiro a partir de 0, não «%2».")
                                        .arg(chave, valor)
                                        .toStdString());
    // Written again from the number, which drops blanks and leading zeros: " 030 " becomes "30".
    return QString::number(*quantos);
}

// Returns the reason why the value in the file is refused, or nothing when it is accepted. The key
// with its group is used to look in the file, and the bare key to find the rules.
std::optional<QString> configuracao_invalida(const QSettings& configuracao, const ConfiguracaoBackup& item) {
    const QString chave = item.chave_no_arquivo();
    // A missing setting is no mistake: its default is in force, and there is nothing to warn
    // about.
    if (!configuracao.contains(chave))
        return std::nullopt;
    try {
        valor_configuracao_backup(item.chave, configuracao.value(chave).toString());
    } catch (const std::invalid_argument& erro) {
        // The message was turned into UTF-8 bytes when it was thrown, so it has to be read back as
        // UTF-8 to keep its accents.
        return QString::fromUtf8(erro.what());
    }
    return std::nullopt;
}

QStringList configuracoes_invalidas() {
    const auto configuracao = configuracao_sistema();
    QStringList avisos;
    // All five texts go into the message through a single arg() call, so a "%1" inside a value
    // quoted from the file is shown as it is and not filled in.
    for (const ConfiguracaoBackup& item : configuracoes_backup())
        if (const auto motivo = configuracao_invalida(*configuracao, item))
            avisos << QStringLiteral("A configuração [%5] %1 em «%2» não vale: %3 Até ser corrigida (com "
                                     "«gerenciador-backup-config configurar %1=…»), vale o padrão, %4.")
                          .arg(item.chave, configuracao->fileName(), *motivo,
                               item.padrao.isEmpty() ? QStringLiteral("vazio") : item.padrao, item.grupo);
    return avisos;
}

// The cast cannot turn a negative number into a huge count, because numero refuses negative ones.
// A value that is no number gives 0, which keeps all the backups.
std::size_t backups_a_manter() { return static_cast<std::size_t>(numero_lido(QStringLiteral("manter"))); }

int dias_para_aviso() { return numero_lido(QStringLiteral("avisar_apos_dias")); }

bool verificar_apos_backup() {
    const QString chave = QStringLiteral("verificar_apos_backup");
    // A value that is neither word counts as false, the same as the default in the list.
    return logico(lido(chave)).value_or(false);
}

QString destino_configurado() { return lido(QStringLiteral("destino")); }

bool liberar_espaco_sem_janela() { return logico(lido(QStringLiteral("liberar_espaco"))).value_or(false); }

bool ignorar_ilegiveis_sem_janela() {
    // Here the fallback is true, again as in the list: a mistyped value leaves the unreadable file
    // out instead of cancelling the backup.
    return logico(lido(QStringLiteral("ignorar_ilegiveis"))).value_or(true);
}

int dias_entre_testes() { return numero_lido(QStringLiteral("a_cada_dias")); }

// N is the divisor in 1/N, so it must be at least 1: a 0 in the file becomes 1, and each test then
// reads the whole repository.
int fracao_externa_do_teste() { return std::max(1, numero_lido(QStringLiteral("fracao_externa"))); }

// Gathers the settings for the notices in one object. The texts go through aceito, so a badly
// written address or path gives way to its default before anyone uses it.
ConfiguracaoAvisos configuracao_avisos() {
    ConfiguracaoAvisos avisos;
    avisos.dias_sem_backup = numero_lido(QStringLiteral("dias_sem_backup"));
    avisos.dias_sem_copia_externa = numero_lido(QStringLiteral("dias_sem_copia_externa"));
    avisos.apprise_config = aceito(QStringLiteral("apprise_config"));
    avisos.nome = aceito(QStringLiteral("nome"));
    // Done after aceito, which trims the text, so a name made only of blanks also becomes the
    // computer's name.
    if (avisos.nome.isEmpty())
        avisos.nome = QSysInfo::machineHostName();
    avisos.ping = aceito(QStringLiteral("ping"));
    avisos.pasta_metricas = aceito(QStringLiteral("pasta_metricas"));
    // The value alone cannot tell a folder written in the file from the default, so this asks the
    // file itself. It is true for a key written with an empty value too. The group is part of the
    // key here and must match the one in the list.
    avisos.pasta_metricas_escrita = configuracao_sistema()->contains(QStringLiteral("avisos/pasta_metricas"));
    return avisos;
}

// Gathers the settings of the off-site copy in one object. Numbers and switches that cannot be
// read take their defaults: "muitos" for manter_diarios gives 30.
ConfiguracaoExterna configuracao_externa() {
    ConfiguracaoExterna externa;
    externa.repositorio = lido(QStringLiteral("repositorio"));
    externa.arquivo_senha = lido(QStringLiteral("arquivo_senha"));
    externa.enviar_apos_backup = logico(lido(QStringLiteral("enviar_apos_backup"))).value_or(true);
    externa.manter_diarios = numero_lido(QStringLiteral("manter_diarios"));
    externa.manter_mensais = numero_lido(QStringLiteral("manter_mensais"));
    externa.verificar_a_cada_dias = numero_lido(QStringLiteral("verificar_a_cada_dias"));
    externa.so_acrescenta = logico(lido(QStringLiteral("so_acrescenta"))).value_or(false);
    return externa;
}
