/*
 * Turns an error number into a short Portuguese phrase by walking one constant table from the top,
 * where the first matching pair wins. The table mixes the system's codes with the program's own
 * two, which borrow errno numbers, so both kinds go through the same lookup. A code without a pair
 * still gets a text, made of its number and the system's words. The overload for exceptions
 * unpacks the number and takes the same path.
 */
#include "posix/system_reason.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// The codes a copy between local, removable and network disks can meet.
constexpr std::pair<int, const char*> kReasons[] = {
    {kNotRegularFile,
     "não é um arquivo comum (é um atalho, um pipe ou outro tipo de arquivo), e não foi aberto"},
    {kWrittenByAnother, "foi gravado por outra conta que não a deste programa, e não foi lido"},
    {EACCES, "sem permissão de acesso"},
    {EPERM, "operação não permitida"},
    {ENOENT, "o arquivo ou a pasta não existe"},
    {ENOTDIR, "uma parte do caminho não é uma pasta"},
    {EISDIR, "é uma pasta"},
    {EEXIST, "já existe um arquivo com este nome"},
    {ENOTEMPTY, "a pasta não está vazia"},
    {EROFS, "o disco aceita só leitura (está protegido contra gravação)"},
    {ENOSPC, "o disco está cheio"},
    {EDQUOT, "a cota de espaço do usuário no disco acabou"},
    {EIO, "erro de leitura ou gravação no disco"},
    {ENXIO, "o dispositivo não está disponível"},
    {ENODEV, "o dispositivo não está disponível"},
    {ENOTCONN, "o disco foi desconectado"},
    {ECONNABORTED, "a conexão com o disco foi interrompida"},
    {ESTALE, "a pasta de rede deixou de estar disponível"},
    {EHOSTDOWN, "o computador da pasta de rede não responde"},
    {EHOSTUNREACH, "o computador da pasta de rede não pode ser alcançado"},
    {ETIMEDOUT, "o disco ou a rede demorou demais para responder"},
    {ECONNRESET, "a conexão com a pasta de rede caiu"},
    {ENAMETOOLONG, "o nome é longo demais"},
    {ELOOP, "há atalhos demais no caminho"},
    {EFBIG, "o arquivo é grande demais para o disco"},
    {EMLINK, "há ligações demais para o mesmo arquivo"},
    {EMFILE, "há arquivos abertos demais"},
    {ENFILE, "há arquivos abertos demais no sistema"},
    {ENOMEM, "falta memória"},
    {EBUSY, "o arquivo ou o disco está em uso"},
    {ETXTBSY, "o arquivo está em uso"},
    {EAGAIN, "o arquivo está bloqueado por outro programa"},
    {EINVAL, "o disco não aceita esta operação ou este nome"},
    {EILSEQ, "o nome tem caracteres que o disco não aceita"},
    {EOPNOTSUPP, "o disco não permite esta operação"},
    {ENOSYS, "o disco não permite esta operação"},
    {EXDEV, "os arquivos estão em discos diferentes"},
    {EINTR, "a operação foi interrompida"},
};

} // namespace

std::string SystemReason(int code) {
    // A second pair with the same number would never be reached: on Linux ENOTSUP equals
    // EOPNOTSUPP, so it needs no pair of its own.
    for (const auto& [known, reason] : kReasons)
        if (known == code)
            return reason;
    // EPROTO, 71 on Linux, has no pair and gives "erro do sistema 71 (...)", the words in brackets
    // following the C locale.
    return "erro do sistema " + std::to_string(code) + " (" + std::strerror(code) + ")";
}

// The error's category is dropped, so the number must be an errno value or one of the program's
// two codes.
std::string SystemReason(const std::system_error& error) { return SystemReason(error.code().value()); }

} // namespace platform
