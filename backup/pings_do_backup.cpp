#include "pings_do_backup.h"

#include "system/private_file.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kPrazo(5000);

// A value of curl's configuration, quoted as it reads one.
std::string entre_aspas(const QString& texto) {
    std::string saida = "\"";
    for (const char letra : texto.toStdString()) {
        switch (letra) {
        case '\\':
        case '"':
            saida += '\\';
            saida += letra;
            break;
        case '\n':
            saida += "\\n";
            break;
        case '\r':
            saida += "\\r";
            break;
        case '\t':
            saida += "\\t";
            break;
        default:
            saida += letra;
        }
    }
    return saida + '"';
}

// curl, started with the ping's whole configuration on its input and nothing on its command line.
std::unique_ptr<platform::ChildProcess> pinga(const QString& endereco, const QString& corpo,
                                              std::chrono::milliseconds prazo) {
    const std::string configuracao =
        "url = " + entre_aspas(endereco) + "\nproto = \"=http,https\"\nproto-redir = \"=http,https\"\n" +
        "max-time = " + std::to_string(std::max<long long>(prazo.count(), 100) / 1000.0) +
        "\nsilent\nshow-error\nfail\noutput = \"/dev/null\"\nuser-agent = \"gerenciador-backup\"\n" +
        "data-binary = " + entre_aspas(corpo) + '\n';
    const platform::UniqueFd entrada = platform::PrivateMemoryFile(configuracao);
    return std::make_unique<platform::ChildProcess>("/usr/bin/curl",
                                                    std::vector<std::string>{"--config", "-"},
                                                    std::vector<std::string>{"LC_ALL=C"}, -1, entrada.get());
}

// Waits for the ping until `ate`; why it was not delivered, empty when it was.
QString espera(platform::ChildProcess& curl, std::chrono::steady_clock::time_point ate) {
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
    if (!curl.Ended(std::max(resta, std::chrono::milliseconds(0)))) {
        curl.Kill();
        curl.Wait();
        return QStringLiteral("o servidor não respondeu a tempo");
    }
    const platform::ChildEnd fim = curl.Wait();
    if (fim.Succeeded())
        return {};
    // curl's own sentence names the server and the reason, never the address's path.
    const QString motivo = QString::fromStdString(fim.errors).trimmed().section(u'\n', -1);
    return motivo.isEmpty() ? QStringLiteral("o curl terminou com o código %1").arg(fim.exit_code) : motivo;
}

QString sem_barra(QString endereco) {
    while (endereco.endsWith(u'/'))
        endereco.chop(1);
    return endereco;
}

} // namespace

PingsDoBackup::PingsDoBackup(QString endereco) : endereco_(sem_barra(std::move(endereco))) {
    if (endereco_.isEmpty())
        return;
    try {
        primeiro_ = pinga(endereco_ + QStringLiteral("/start"), {}, kPrazo);
    } catch (const std::system_error& erro) {
        falha_do_primeiro_ = QString::fromStdString(erro.what());
    }
}

QString PingsDoBackup::termina(bool sucesso, const QString& corpo) {
    if (endereco_.isEmpty())
        return {};
    // Both pings within the five seconds after the backup's own end: the start's late answer waits,
    // what is left of them goes to the end's.
    const auto ate = std::chrono::steady_clock::now() + kPrazo;
    QStringList falhas;
    if (primeiro_) {
        if (const QString falha = espera(*primeiro_, ate); !falha.isEmpty())
            falhas << QStringLiteral("início: %1").arg(falha);
        primeiro_.reset();
    } else if (!falha_do_primeiro_.isEmpty()) {
        falhas << QStringLiteral("início: %1").arg(falha_do_primeiro_);
    }
    try {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
        const auto ultimo = pinga(sucesso ? endereco_ : endereco_ + QStringLiteral("/fail"), corpo, resta);
        if (const QString falha = espera(*ultimo, ate); !falha.isEmpty())
            falhas << QStringLiteral("fim: %1").arg(falha);
    } catch (const std::system_error& erro) {
        falhas << QStringLiteral("fim: %1").arg(QString::fromStdString(erro.what()));
    }
    return falhas.join(QStringLiteral("; "));
}
