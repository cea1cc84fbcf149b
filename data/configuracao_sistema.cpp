#include "configuracao_sistema.h"

#include <QDir>
#include <optional>
#include <stdexcept>

namespace {

const QString grupo = QStringLiteral("backup/");

const ConfiguracaoBackup& procura(const QString& chave) {
    for (const ConfiguracaoBackup& item : configuracoes_backup())
        if (item.chave == chave)
            return item;
    throw std::invalid_argument(QStringLiteral("Configuração desconhecida: %1.").arg(chave).toStdString());
}

// The value as written, or nothing when it is missing or not of the setting's kind.
std::optional<int> numero(const QString& texto) {
    bool certo = false;
    const int valor = texto.trimmed().toInt(&certo);
    return certo && valor >= 0 ? std::optional<int>(valor) : std::nullopt;
}

std::optional<bool> logico(const QString& texto) {
    if (texto.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (texto.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString lido(const QString& chave) {
    const ConfiguracaoBackup& item = procura(chave);
    return configuracao_sistema()->value(grupo + chave, item.padrao).toString();
}

int numero_lido(const QString& chave) { return numero(lido(chave)).value_or(procura(chave).padrao.toInt()); }

} // namespace

std::unique_ptr<QSettings> configuracao_sistema() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                       QStringLiteral("gerenciador-backup"),
                                       QStringLiteral("gerenciador-backup"));
}

const std::vector<ConfiguracaoBackup>& configuracoes_backup() {
    static const std::vector<ConfiguracaoBackup> lista = {
        {QStringLiteral("manter"), QStringLiteral("0"),
         QStringLiteral("quantos backups completos, os mais novos, cada pasta de destino guarda; 0 guarda "
                        "todos")},
        {QStringLiteral("avisar_apos_dias"), QStringLiteral("2"),
         QStringLiteral("depois de quantos dias sem backup completo a janela avisa")},
        {QStringLiteral("verificar_apos_backup"), QStringLiteral("false"),
         QStringLiteral("se cada backup completo é lido de volta do disco e conferido logo depois"),
         ConfiguracaoBackup::Tipo::Logico},
        {QStringLiteral("destino"), QString(),
         QStringLiteral("a pasta dos backups feitos sem janela (gerenciador-backup-cli), se não for a que a "
                        "janela sugere"),
         ConfiguracaoBackup::Tipo::Pasta},
    };
    return lista;
}

QString valor_configuracao_backup(const QString& chave, const QString& valor) {
    const ConfiguracaoBackup& item = procura(chave);
    if (item.tipo == ConfiguracaoBackup::Tipo::Pasta) {
        if (!valor.isEmpty() && !QDir::isAbsolutePath(valor))
            throw std::invalid_argument(QStringLiteral("%1 aceita uma pasta com o caminho inteiro, não «%2».")
                                            .arg(chave, valor)
                                            .toStdString());
        return valor;
    }
    if (item.tipo == ConfiguracaoBackup::Tipo::Logico) {
        const auto escolha = logico(valor);
        if (!escolha)
            throw std::invalid_argument(
                QStringLiteral("%1 aceita true ou false, não «%2».").arg(chave, valor).toStdString());
        return *escolha ? QStringLiteral("true") : QStringLiteral("false");
    }
    const auto quantos = numero(valor);
    if (!quantos)
        throw std::invalid_argument(QStringLiteral("%1 aceita um número inteiro a partir de 0, não «%2».")
                                        .arg(chave, valor)
                                        .toStdString());
    return QString::number(*quantos);
}

std::optional<QString> configuracao_invalida(const QSettings& configuracao, const ConfiguracaoBackup& item) {
    const QString chave = grupo + item.chave;
    if (!configuracao.contains(chave))
        return std::nullopt;
    try {
        valor_configuracao_backup(item.chave, configuracao.value(chave).toString());
    } catch (const std::invalid_argument& erro) {
        return QString::fromUtf8(erro.what());
    }
    return std::nullopt;
}

QStringList configuracoes_invalidas() {
    const auto configuracao = configuracao_sistema();
    QStringList avisos;
    for (const ConfiguracaoBackup& item : configuracoes_backup())
        if (const auto motivo = configuracao_invalida(*configuracao, item))
            avisos << QStringLiteral("A configuração [backup] %1 em «%2» não vale: %3 Até ser corrigida (com "
                                     "«gerenciador-backup-config configurar %1=…»), vale o padrão, %4.")
                          .arg(item.chave, configuracao->fileName(), *motivo,
                               item.padrao.isEmpty() ? QStringLiteral("vazio") : item.padrao);
    return avisos;
}

std::size_t backups_a_manter() { return static_cast<std::size_t>(numero_lido(QStringLiteral("manter"))); }

int dias_para_aviso() { return numero_lido(QStringLiteral("avisar_apos_dias")); }

bool verificar_apos_backup() {
    const QString chave = QStringLiteral("verificar_apos_backup");
    return logico(lido(chave)).value_or(false);
}

QString destino_configurado() { return lido(QStringLiteral("destino")); }
