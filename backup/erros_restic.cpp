/*
 * Sorts restic's error output line by line and turns it into one Portuguese sentence. le puts a
 * line among the unread files, the fatal error or the plain text, or drops it; motivo then
 * searches the fatal error and the plain text together, along with the exit code. The lines have
 * to be fed before motivo is asked, and motivo changes nothing, so it can be asked again.
 */
#include "erros_restic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString texto(std::string_view valor) {
    return QString::fromUtf8(valor.data(), static_cast<qsizetype>(valor.size()));
}

// The exit codes restic 0.17 and later give the commonest failures.
constexpr int kSemRepositorio = 10;
constexpr int kTravado = 11;
constexpr int kSenhaErrada = 12;

} // namespace

void ErrosDoRestic::le(std::string_view linha) {
    const QString lida = texto(linha).trimmed();
    // pilha_ is never cleared: after a stack's heading this object ignores all further lines.
    if (lida.isEmpty() || pilha_)
        return;
    if (lida.startsWith(u'{')) {
        // Text that starts with a brace but does not parse gives an empty object, matches no
        // message type and goes on to be kept as plain text.
        const QJsonObject json = QJsonDocument::fromJson(lida.toUtf8()).object();
        const QString tipo = json.value(QStringLiteral("message_type")).toString();
        if (tipo == u"error") {
            const QString item = json.value(QStringLiteral("item")).toString();
            if (!item.isEmpty())
                arquivos_.push_back(item.toStdString());
            return;
        }
        if (tipo == u"exit_error") {
            // The first fatal error wins, whether it came as JSON or as text.
            if (fatal_.empty())
                fatal_ = json.value(QStringLiteral("message")).toString().toStdString();
            return;
        }
        if (!json.isEmpty())
            return; // another of restic's messages: progress, a summary
    }
    if (lida.startsWith(QStringLiteral("panic:")) || lida.startsWith(QStringLiteral("goroutine "))) {
        pilha_ = true;
        return;
    }
    // A frame of a Go stack that came without its heading ("main.main()", "\t/x/main.go:42 +0x1d").
    static const QRegularExpression quadro(QStringLiteral("\\.go:\\d+|^created by |^[\\w./]+\\(.*\\)$"));
    // Drops this line alone and leaves pilha_ unset, so a reason that follows is still read.
    if (quadro.match(lida).hasMatch())
        return;
    // Seven is the length of the prefix: "Fatal: wrong password" leaves "wrong password" in
    // fatal_. The whole line also goes to texto_, so a second fatal error, though not stored in
    // fatal_, is still searched by motivo.
    if (lida.startsWith(QStringLiteral("Fatal: ")) && fatal_.empty())
        fatal_ = lida.mid(7).toStdString();
    texto_.push_back(lida.toStdString());
}

std::string ErrosDoRestic::motivo(int codigo) const {
    QString tudo = texto(fatal_);
    for (const std::string& linha : texto_)
        tudo += u'\n' + texto(linha);
    const auto tem = [&](const char* padrao) {
        return tudo.contains(
            QRegularExpression(QLatin1String(padrao), QRegularExpression::CaseInsensitiveOption));
    };
    QString motivo;
    // The first match decides, so the order is part of the result: code 11 with "permission
    // denied" in the text gives the permission reason, not the lock. The network words come last
    // because broad ones such as "timeout" can appear beside a more exact cause.
    if (codigo == kSenhaErrada || tem("wrong password|no key found"))
        motivo = QStringLiteral("a senha do repositório não confere (confira [externo] arquivo_senha)");
    // Before the lock: restic says it could not create its lock when it may not write at all.
    else if (tem("read-only file system"))
        motivo =
            QStringLiteral("o repositório aceita só leitura (o disco dele está protegido contra gravação)");
    else if (tem("permission denied|access denied|forbidden|status 403"))
        motivo = QStringLiteral("esta conta não tem permissão de gravar no repositório");
    else if (codigo == kTravado || tem("already locked"))
        motivo =
            QStringLiteral("o repositório está travado por outra execução; se nenhuma estiver em andamento, "
                           "a trava é retirada no próximo envio");
    else if (tem("no space left|quota exceeded|insufficient storage"))
        motivo = QStringLiteral("o lugar do repositório está cheio");
    else if (codigo == kSemRepositorio ||
             tem("Is there a repository at the following location|unable to open "
                 "config file|repository does not exist"))
        motivo = QStringLiteral("não há um repositório nesse lugar: chame quem cuida da instalação");
    else if (tem("connection refused|connection reset|connection closed|no route to host|network is "
                 "unreachable|could not resolve|timed out|timeout|broken pipe|ssh: |subprocess ssh|ssh "
                 "command "
                 "exited|EOF"))
        motivo =
            QStringLiteral("não foi possível alcançar o repositório: a rede ou o servidor está fora do ar");
    else
        motivo = QStringLiteral("o restic falhou");
    // restic's own words for whoever gives support: its fatal error, else its first line of text.
    const std::string& dito = !fatal_.empty() ? fatal_ : texto_.empty() ? fatal_ : texto_.front();
    // With neither a fatal error nor text, dito is the empty fatal_ and the reason stands without
    // the parenthesis.
    return (dito.empty() ? motivo : motivo + QStringLiteral(" (restic: ") + texto(dito) + u')').toStdString();
}
