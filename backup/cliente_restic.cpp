#include "cliente_restic.h"

#include "erros_restic.h"
#include "posix/quoted.h"
#include "posix/read_only.h"
#include "system/child_process.h"
#include "system/private_file.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace {

const std::string etiqueta = "gerenciador-backup";
// A snapshot restic made without some files it could not read.
const std::string etiqueta_incompleto = "incompleto";

QString texto(const std::string& valor) { return QString::fromStdString(valor); }

// The password file may be read by its owner and, at most, the operators' group.
void confere_arquivo_senha(const std::string& arquivo) {
    // Private is the one result that lets restic run. The other cases throw, each with its own
    // remedy, and Open leaves the switch to reach the message at the end.
    switch (platform::PrivacyOf(arquivo, GB_GRUPO_OPERADORES)) {
    case platform::Privacy::Private:
        return;
    case platform::Privacy::Missing:
        throw std::runtime_error(
            "O arquivo de senha da cópia externa " + platform::Quoted(arquivo) +
            " não existe ou não pode ser lido. Crie o repositório com "
            "«gerenciador-backup-config externo-iniciar», ou confira [externo] arquivo_senha.");
    case platform::Privacy::NotRegular:
        throw std::runtime_error("O arquivo de senha da cópia externa " + platform::Quoted(arquivo) +
                                 " não é um arquivo comum (é um atalho, uma pasta ou outra coisa): confira "
                                 "[externo] arquivo_senha.");
    case platform::Privacy::Open:
        break;
    }
    throw std::runtime_error("O arquivo de senha da cópia externa " + platform::Quoted(arquivo) +
                             " pode ser lido por outras contas além do dono e do grupo " GB_GRUPO_OPERADORES
                             ": a senha não está protegida. Corrija com «chown root:" GB_GRUPO_OPERADORES
                             " " +
                             arquivo + "» e «chmod 640 " + arquivo + "».");
}

// The snapshot's time: the backup's date, at this moment's time of day when it is today's.
std::string momento_do_backup(const std::string& nome) {
    const QDate dia = QDate::fromString(texto(nome), QStringLiteral("dd.MM.yyyy"));
    const QDateTime agora = QDateTime::currentDateTime();
    // A backup of an earlier day gets the last second of that day: "05.03.2024" sent later becomes
    // "2024-03-05 23:59:59". Today's takes the current time, which avoids a time in the future and
    // lets a second sending today sort after the first.
    const QTime hora = dia == agora.date() ? agora.time() : QTime(23, 59, 59);
    return QDateTime(dia, hora).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// A repository in a folder of this machine (on a disk of its own, most often) that is not there:
// its disk is not connected, and nothing is to be created in its place. One on a disk that takes
// no writes is said so at once, where restic would retry its lock for a long while first.
void confere_pasta_do_repositorio(const std::string& repositorio, bool grava) {
    const std::string pasta = repositorio.rfind("local:", 0) == 0 ? repositorio.substr(6) : repositorio;
    std::error_code erro;
    if (pasta.empty() || pasta.front() != '/')
        return;
    if (!std::filesystem::exists(pasta, erro))
        throw std::runtime_error("a pasta do repositório " + platform::Quoted(pasta) +
                                 " não existe (o disco da cópia externa está conectado?)");
    if (grava && platform::OnReadOnlyDisk(pasta))
        throw std::runtime_error(
            "o repositório aceita só leitura (o disco dele está protegido contra gravação)");
}

// What only reads the repository takes no lock in it, so a write-protected one can still be read.
bool so_le(const std::string& comando) { return comando == "snapshots" || comando == "restore"; }

// A key that is absent or not a number gives 0, which suits restic's progress lines, where zero
// figures may be left out. JSON numbers arrive as doubles, exact up to 2^53.
std::uint64_t numero(const QJsonObject& json, const char* chave) {
    return static_cast<std::uint64_t>(json.value(QLatin1String(chave)).toDouble());
}

} // namespace

std::string motivo_do_restic(const std::string& erros, int codigo) {
    ErrosDoRestic lidos;
    for (const QByteArray& linha : QByteArray::fromStdString(erros).split('\n'))
        lidos.le(std::string_view(linha.constData(), static_cast<std::size_t>(linha.size())));
    return lidos.motivo(codigo);
}

// Fails early when no repository is set or restic is not on the search path, so the other methods
// can count on both. The password file is checked at each run instead, as its permissions may
// change during the object's life.
ClienteRestic::ClienteRestic(RepositorioExterno repositorio) : repositorio_(std::move(repositorio)) {
    if (repositorio_.repositorio.empty())
        throw std::runtime_error("A cópia externa não está configurada: defina [externo] repositorio com "
                                 "«gerenciador-backup-config configurar repositorio=…».");
    programa_ = QStandardPaths::findExecutable(QStringLiteral("restic")).toStdString();
    if (programa_.empty())
        throw std::runtime_error("O restic, que faz a cópia externa, não está instalado nesta máquina "
                                 "(pacote restic).");
}

std::vector<std::string> ClienteRestic::ambiente() const {
    std::vector<std::string> entradas;
    // Nothing of our own environment may choose another repository or password; the rest (a cache
    // folder, an object store's credentials) goes on.
    for (char** variavel = environ; *variavel != nullptr; ++variavel) {
        const std::string entrada(*variavel);
        // Matching by prefix also removes the longer names: RESTIC_PASSWORD covers
        // RESTIC_PASSWORD_COMMAND, and RESTIC_REPOSITORY covers RESTIC_REPOSITORY_FILE. The two
        // entries added after the loop are then the sole source of both settings.
        if (entrada.rfind("RESTIC_REPOSITORY", 0) != 0 && entrada.rfind("RESTIC_PASSWORD", 0) != 0 &&
            entrada.rfind("RESTIC_KEY_HINT", 0) != 0)
            entradas.push_back(entrada);
    }
    entradas.push_back("RESTIC_REPOSITORY=" + repositorio_.repositorio);
    entradas.push_back("RESTIC_PASSWORD_FILE=" + repositorio_.arquivo_senha);
    return entradas;
}

std::string ClienteRestic::executa(const std::vector<std::string>& argumentos) {
    confere_arquivo_senha(repositorio_.arquivo_senha);
    const std::string& comando = argumentos.front();
    if (comando != "init")
        confere_pasta_do_repositorio(repositorio_.repositorio, !so_le(comando));
    std::vector<std::string> completos = argumentos;
    if (so_le(comando))
        completos.push_back("--no-lock");
    const auto [saida, fim] = platform::RunProgram(programa_, completos, ambiente());
    if (!fim.Succeeded())
        throw std::runtime_error(motivo_do_restic(fim.errors, fim.exit_code));
    return saida;
}

void ClienteRestic::inicia() { executa({"init", "--json"}); }

Envio ClienteRestic::envia(const std::filesystem::path& pasta, const std::string& nome,
                           const std::string& pai, ProgressoEnvio& progresso,
                           const std::atomic<bool>& cancelar) {
    confere_arquivo_senha(repositorio_.arquivo_senha);
    confere_pasta_do_repositorio(repositorio_.repositorio, true);
    std::vector<std::string> argumentos{"backup", "--json", "--host", repositorio_.maquina, "--tag", etiqueta,
                                        "--tag", nome, "--time", momento_do_backup(nome),
                                        // Unchanged files are links to the earlier backup's
                                        // copies: linking moved their status time, not their data.
                                        "--ignore-ctime"};
    std::string anterior = pai;
    if (anterior.empty())
        if (const std::vector<Instantaneo> anteriores = lista(); !anteriores.empty())
            anterior = anteriores.back().id;
    if (!anterior.empty()) {
        argumentos.push_back("--parent");
        argumentos.push_back(anterior);
    }
    argumentos.push_back(".");
    const std::optional<std::uint64_t> antes = tamanho_guardado();
    platform::ChildProcess restic(programa_, argumentos, ambiente(), -1, -1, pasta.string());
    Envio envio;
    const bool interrompido = restic.ReadLines(
        [&](std::string_view linha) {
            const QJsonObject json =
                QJsonDocument::fromJson(QByteArray(linha.data(), static_cast<qsizetype>(linha.size())))
                    .object();
            const QString tipo = json.value(QStringLiteral("message_type")).toString();
            if (tipo == u"status") {
                progresso.arquivos_total = numero(json, "total_files");
                progresso.bytes_total = numero(json, "total_bytes");
                progresso.arquivos_feitos = numero(json, "files_done");
                progresso.bytes_feitos = numero(json, "bytes_done");
            } else if (tipo == u"summary") {
                envio.instantaneo = json.value(QStringLiteral("snapshot_id")).toString().toStdString();
                envio.arquivos = numero(json, "total_files_processed");
                envio.arquivos_novos = numero(json, "files_new") + numero(json, "files_changed");
                envio.bytes_enviados = numero(json, "data_added");
            }
        },
        cancelar);
    const platform::ChildEnd fim = restic.Wait();
    if (interrompido && envio.instantaneo.empty()) {
        envio.cancelado = true;
        return envio;
    }
    // A parent the repository no longer has (forgotten, or another repository's): looked up.
    if (!pai.empty() && texto(fim.errors).contains(QStringLiteral("no matching ID")))
        return envia(pasta, nome, {}, progresso, cancelar);
    ErrosDoRestic erros;
    restic.ForEachErrorLine([&](std::string_view linha) { erros.le(linha); });
    // Exit code 3: the snapshot was made, without the files restic could not read.
    if (fim.exit_code == 3 && !envio.instantaneo.empty()) {
        envio.incompleto = true;
        envio.nao_lidos = erros.arquivos();
        marca_incompleto(envio.instantaneo);
        mede_o_crescimento(antes, envio);
        return envio;
    }
    if (!fim.Succeeded() || envio.instantaneo.empty())
        throw std::runtime_error(erros.motivo(fim.exit_code));
    mede_o_crescimento(antes, envio);
    return envio;
}

std::optional<std::uint64_t> ClienteRestic::tamanho_guardado() {
    try {
        const QJsonObject json =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(executa({"stats", "--mode", "raw-data", "--json"})))
                .object();
        if (json.contains(QStringLiteral("total_size")))
            return numero(json, "total_size");
    } catch (const std::runtime_error&) {
        // A figure of the closing line is not worth failing a sending that was made.
    }
    return std::nullopt;
}

void ClienteRestic::mede_o_crescimento(const std::optional<std::uint64_t>& antes, Envio& envio) {
    const std::optional<std::uint64_t> depois = antes ? tamanho_guardado() : std::nullopt;
    if (!depois)
        return;
    envio.bytes_enviados = *depois > *antes ? *depois - *antes : 0;
    envio.crescimento_medido = true;
}

void ClienteRestic::marca_incompleto(const std::string& instantaneo) {
    try {
        executa({"tag", "--add", etiqueta_incompleto, instantaneo});
    } catch (const std::runtime_error&) {
        // A repository that only takes additions keeps the untagged snapshot too: the history of
        // the sending still says it is incomplete.
    }
}

void ClienteRestic::esquece(int diarios, int mensais, bool todas_as_maquinas) {
    std::vector<std::string> argumentos{"forget",         "--json",
                                        "--tag",          etiqueta,
                                        "--keep-daily",   std::to_string(diarios),
                                        "--keep-monthly", std::to_string(mensais),
                                        "--group-by",     "host"};
    if (!todas_as_maquinas) {
        argumentos.push_back("--host");
        argumentos.push_back(repositorio_.maquina);
    }
    try {
        executa(argumentos);
    } catch (const std::runtime_error&) {
        // A run that died may have left its lock: stale locks go, and forget runs once more.
        executa({"unlock"});
        executa(argumentos);
    }
}

void ClienteRestic::libera() {
    // Prune needs the repository to itself, so a lock left by a dead run would stop it. Plain
    // "unlock" removes the locks restic considers stale and leaves those of running processes.
    executa({"unlock"});
    executa({"prune"});
}

std::string ClienteRestic::confere(const std::string& parte) {
    confere_arquivo_senha(repositorio_.arquivo_senha);
    confere_pasta_do_repositorio(repositorio_.repositorio, true);
    const auto [saida, fim] =
        platform::RunProgram(programa_, {"check", "--read-data-subset=" + parte}, ambiente());
    if (fim.Succeeded())
        return {};
    // restic says on its error output both what it found and why it could not look.
    const QString erros = texto(fim.errors);
    if (erros.contains(QStringLiteral("error")) &&
        !erros.contains(
            QRegularExpression(QStringLiteral("wrong password|no key found|unable to open|connection|"
                                              "already locked|ssh"),
                               QRegularExpression::CaseInsensitiveOption)))
        return erros.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral("; ")).toStdString();
    throw std::runtime_error(motivo_do_restic(fim.errors, fim.exit_code));
}

std::vector<Instantaneo> ClienteRestic::lista() {
    const std::string saida =
        executa({"snapshots", "--json", "--host", repositorio_.maquina, "--tag", etiqueta});
    std::vector<Instantaneo> instantaneos;
    // A snapshot that tagging replaced names the one it replaced as its original: where the
    // repository kept that one too (it only takes additions), it is as incomplete.
    std::vector<std::string> originais_incompletos;
    for (const QJsonValue valor : QJsonDocument::fromJson(QByteArray::fromStdString(saida)).array()) {
        const QJsonObject json = valor.toObject();
        Instantaneo instantaneo{json.value(QStringLiteral("id")).toString().toStdString(),
                                {},
                                json.value(QStringLiteral("time")).toString().toStdString()};
        for (const QJsonValue tag : json.value(QStringLiteral("tags")).toArray()) {
            if (tag.toString() == texto(etiqueta_incompleto))
                instantaneo.incompleto = true;
            else if (tag.toString() != texto(etiqueta))
                instantaneo.backup = tag.toString().toStdString();
        }
        if (instantaneo.incompleto)
            originais_incompletos.push_back(json.value(QStringLiteral("original")).toString().toStdString());
        instantaneos.push_back(std::move(instantaneo));
    }
    for (Instantaneo& instantaneo : instantaneos)
        if (std::find(originais_incompletos.begin(), originais_incompletos.end(), instantaneo.id) !=
            originais_incompletos.end())
            instantaneo.incompleto = true;
    std::stable_sort(instantaneos.begin(), instantaneos.end(),
                     [](const Instantaneo& a, const Instantaneo& b) { return a.momento < b.momento; });
    return instantaneos;
}

Instantaneo ClienteRestic::restaura(const std::string& nome, const std::filesystem::path& para,
                                    const std::vector<std::string>& so) {
    std::optional<Instantaneo> escolhido;
    for (const Instantaneo& instantaneo : lista())
        if (instantaneo.backup == nome && (!escolhido || escolhido->incompleto || !instantaneo.incompleto))
            escolhido = instantaneo;
    if (!escolhido)
        throw std::runtime_error("O repositório não tem o backup de " + nome + ".");
    std::vector<std::string> argumentos{"restore", escolhido->id, "--target", para.string()};
    // The snapshot holds the backup's files at its root.
    for (const std::string& arquivo : so) {
        argumentos.push_back("--include");
        argumentos.push_back("/" + arquivo);
    }
    executa(argumentos);
    return *escolhido;
}
