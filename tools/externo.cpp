/*
 * Sets up the off-site copy: a password file, if there is none yet, and then the restic repository
 * that it opens. externo_iniciar takes the locations from the settings and calls
 * cria_arquivo_senha before the client's inicia, which needs the password. A password file that
 * already exists is kept and used.
 */
#include "cliente_restic.h"
#include "comandos.h"
#include "configuracao_sistema.h"
#include "posix/file_writing.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "store/backup_layout.h"
#include "system/private_file.h"

#include <QFile>
#include <QSysInfo>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comandos {
namespace {

// A new random password, written to a file no one else may read before it holds anything.
void cria_arquivo_senha(const std::string& arquivo) {
    unsigned char sorteio[32];
    // A short read counts as failure too, so the password is never built from partly unfilled
    // bytes. The 32 bytes become 44 base64 characters plus the newline.
    if (::getrandom(sorteio, sizeof(sorteio), 0) != static_cast<ssize_t>(sizeof(sorteio)))
        throw std::runtime_error("Não foi possível sortear a senha da cópia externa.");
    const QByteArray senha =
        QByteArray(reinterpret_cast<const char*>(sorteio), sizeof(sorteio)).toBase64() + '\n';
    try {
        // O_EXCL makes the open fail if the name already exists, so a password that a repository
        // depends on can't be overwritten here.
        const platform::UniqueFd novo(
            ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!novo)
            platform::FailSystem();
        platform::WriteAll(novo.get(), senha.toStdString());
        // The password has to reach the disk before a repository is created that can't be read
        // without it.
        if (::fsync(novo.get()) != 0)
            platform::FailSystem();
    } catch (const std::system_error& erro) {
        throw std::runtime_error("Não foi possível criar o arquivo de senha " + platform::Quoted(arquivo) +
                                 ": " + platform::SystemReason(erro) + ".");
    }
    // On a shop machine the service alone sends: the password is its account's alone, so nothing that
    // runs in an operator's account can read it to remove the off-site copies.
    const auto servico = platform::ServiceAccount();
    // Giving a file to another account takes root. Without root, or without the service account,
    // the file goes through KeepPrivate with the operators' group instead.
    if (::geteuid() == 0 && servico) {
        // A group of -1 leaves the file's group unchanged; mode 0600 gives that group no access.
        if (::chown(arquivo.c_str(), *servico, static_cast<gid_t>(-1)) != 0 ||
            ::chmod(arquivo.c_str(), 0600) != 0)
            throw std::runtime_error("Não foi possível dar o arquivo de senha " + platform::Quoted(arquivo) +
                                     " ao usuário " GB_USUARIO_SERVICO ": " + platform::SystemReason(errno) +
                                     ".");
        return;
    }
    platform::KeepPrivate(arquivo, GB_GRUPO_OPERADORES);
}

} // namespace

int externo_iniciar(QTextStream& saida) {
    const ConfiguracaoExterna externa = configuracao_externa();
    const std::string arquivo = externa.arquivo_senha.toStdString();
    ClienteRestic restic(
        {externa.repositorio.toStdString(), arquivo, QSysInfo::machineHostName().toStdString()});
    // Taken before the file is created, since the final message also uses it to say whether the
    // password is new. If inicia fails, the file stays, and the next run reuses it.
    const bool nova = !QFile::exists(externa.arquivo_senha);
    if (nova)
        cria_arquivo_senha(arquivo);
    restic.inicia();
    saida << QStringLiteral("Repositório da cópia externa criado em %1.\n").arg(externa.repositorio)
          << QStringLiteral(
                 "A senha dele está em «%1» (%2%3). Sem ela as cópias externas não podem ser lidas: guarde "
                 "uma cópia dela longe desta máquina (num papel num cofre, ou com o responsável).\n")
                 .arg(externa.arquivo_senha, nova ? QStringLiteral("nova; ") : QString(),
                      QString::fromStdString(platform::OwnershipOf(arquivo)));
    return Sucesso;
}

} // namespace comandos
