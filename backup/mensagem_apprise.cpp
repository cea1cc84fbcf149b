/*
 * Delivers a notice by running the Apprise program as a child process. The configuration is first
 * read and its privacy checked, then it and the message body are put into in-memory files whose
 * descriptors the child receives. The child has a minute to finish, and its exit decides whether
 * the delivery counts. Failures raised here carry a Portuguese message for the operator.
 */
#include "mensagem_apprise.h"

#include "posix/unique_fd.h"
#include "system/account.h"
#include "system/child_process.h"
#include "system/private_file.h"

#include <chrono>
#include <stdexcept>

namespace {

[[noreturn]] void falha(const QString& texto) { throw std::runtime_error(texto.toStdString()); }

// The list's text, once it is the running account's alone.
std::string configuracao_privada(const QString& caminho) {
    // Content and privacy come from one reading, so what is returned is what was judged. A system
    // error is turned into a plain runtime_error here, before the caller's own handler could take
    // a missing file for a missing program.
    const std::filesystem::path arquivo = caminho.toStdString();
    platform::PrivateReading leitura;
    try {
        leitura = platform::ReadOwnPrivateFile(arquivo);
    } catch (const std::system_error& erro) {
        falha(QStringLiteral("o arquivo de configuração do Apprise «%1» não pode ser lido: %2")
                  .arg(caminho, QString::fromStdString(erro.what())));
    }
    // Tested before the general check below, which a missing file would also fail, with advice on
    // chown and chmod that could not help.
    if (leitura.privacy == platform::Privacy::Missing)
        falha(QStringLiteral("o arquivo de configuração do Apprise «%1» não existe.").arg(caminho));
    if (leitura.privacy != platform::Privacy::Private)
        falha(QStringLiteral(
                  "o arquivo de configuração do Apprise «%1» guarda senhas e precisa ser da conta %2 "
                  "e só dela (%3); corrija com chown %2 e chmod 600.")
                  .arg(caminho, QString::fromStdString(platform::RunningAccount()),
                       QString::fromStdString(platform::OwnershipOf(arquivo))));
    return leitura.content;
}

} // namespace

void envia_pelo_apprise(const QString& configuracao, const Aviso& aviso) {
    // Both descriptors are owned by this function and stay open until it ends, after the child was
    // waited for.
    const platform::UniqueFd lista = platform::PrivateMemoryFile(configuracao_privada(configuracao));
    const platform::UniqueFd corpo = platform::PrivateMemoryFile(aviso.corpo.toStdString());
    // No severity means good news: "success". Gravidade::Grave gives "failure" and any other
    // severity "warning".
    const char* tipo = !aviso.gravidade                       ? "success"
                       : *aviso.gravidade == Gravidade::Grave ? "failure"
                                                              : "warning";
    try {
        // The list as the descriptor handed to it; the body on its input.
        platform::ChildProcess apprise("/usr/bin/apprise",
                                       {"--config=/dev/fd/3", "--notification-type", tipo, "--input-format",
                                        "text", "--title", aviso.titulo.toStdString()},
                                       {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "HOME=/nonexistent"},
                                       lista.get(), corpo.get());
        // A server that never answers does not hold the run for long.
        if (!apprise.Ended(std::chrono::seconds(60))) {
            // The child is ended and then waited for, so it is not left behind when the exception
            // leaves.
            apprise.Kill();
            apprise.Wait();
            falha(QStringLiteral("o Apprise não terminou em 60 segundos."));
        }
        const platform::ChildEnd fim = apprise.Wait();
        if (!fim.Succeeded())
            falha(QStringLiteral("o Apprise não entregou a mensagem (terminou com o código %1).")
                      .arg(fim.exit_code));
    } catch (const std::system_error& erro) {
        // Starting a program that does not exist gives this code; other system errors go on
        // unchanged. The runtime_error thrown by falha inside the try is not a system_error, so it
        // passes this handler by.
        if (erro.code() == std::errc::no_such_file_or_directory)
            falha(QStringLiteral("o Apprise não está instalado (pacote apprise)."));
        throw;
    }
}
