#include "edicao_ini.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A value QSettings would read otherwise (a list at a comma, a comment at a semicolon, the spaces
// around it trimmed) goes in quotes, its quotes and backslashes escaped.
QString escrito(const QString& valor) {
    static const QRegularExpression simples(QStringLiteral("^[^;,\"\\\\\\s]([^;,\"\\\\]*[^;,\"\\\\\\s])?$"));
    if (valor.isEmpty() || simples.match(valor).hasMatch())
        return valor;
    QString escapado = valor;
    escapado.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escapado + u'"';
}

QString secao_de(const QString& linha) {
    const QString limpa = linha.trimmed();
    return limpa.startsWith(u'[') && limpa.endsWith(u']') ? limpa.mid(1, limpa.size() - 2).trimmed()
                                                          : QString();
}

// Whether the line sets the key (`ativa`) or shows it commented out.
bool define(const QString& linha, const QString& chave, bool ativa) {
    QString limpa = linha.trimmed();
    if (!ativa) {
        if (!limpa.startsWith(u';') && !limpa.startsWith(u'#'))
            return false;
        limpa = limpa.mid(1).trimmed();
    }
    const qsizetype igual = limpa.indexOf(u'=');
    return igual > 0 && limpa.left(igual).trimmed() == chave;
}

void poe(QStringList& linhas, const ValorIni& valor) {
    const QString nova = valor.chave + u'=' + escrito(valor.valor);
    qsizetype inicio = -1;
    for (qsizetype numero = 0; numero < linhas.size(); ++numero)
        if (secao_de(linhas[numero]) == valor.grupo) {
            inicio = numero;
            break;
        }
    if (inicio < 0) {
        if (!linhas.isEmpty() && !linhas.last().trimmed().isEmpty())
            linhas << QString();
        linhas << u'[' + valor.grupo + u']' << nova;
        return;
    }
    qsizetype fim = inicio + 1;
    while (fim < linhas.size() && secao_de(linhas[fim]).isEmpty())
        ++fim;
    for (qsizetype numero = inicio + 1; numero < fim; ++numero)
        if (define(linhas[numero], valor.chave, true)) {
            linhas[numero] = nova;
            return;
        }
    for (qsizetype numero = inicio + 1; numero < fim; ++numero)
        if (define(linhas[numero], valor.chave, false)) {
            linhas.insert(numero + 1, nova);
            return;
        }
    // At the section's end, before the blank lines that part it from the next.
    qsizetype onde = fim;
    while (onde > inicio + 1 && linhas[onde - 1].trimmed().isEmpty())
        --onde;
    linhas.insert(onde, nova);
}

} // namespace

QString ini_com_valores(const QString& texto, const std::vector<ValorIni>& valores) {
    QStringList linhas = texto.split(u'\n');
    const bool com_fim_de_linha = texto.isEmpty() || texto.endsWith(u'\n');
    if (com_fim_de_linha && !linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    for (const ValorIni& valor : valores)
        poe(linhas, valor);
    return linhas.join(u'\n') + u'\n';
}
