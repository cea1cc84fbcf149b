/*
 * Parses text as a 32-bit integer in one pass from left to right: blanks, sign, prefix, then
 * digits. Each failure goes through falha, which throws with the whole original text.
 */
#include "conversao.h"

#include <limits>

namespace {

[[noreturn]] void falha(const QString& texto) {
    throw ErroConversao(QStringLiteral("'%1' não é um valor inteiro válido.").arg(texto).toStdString());
}

int valor_do_digito(QChar letra, int base) {
    const char16_t c = letra.unicode();
    int valor = -1;
    if (c >= u'0' && c <= u'9')
        valor = c - u'0';
    else if (c >= u'a' && c <= u'f')
        valor = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        valor = c - u'A' + 10;
    // A letter is refused in base 10 here, since its value is 10 or more; an unknown character is
    // already -1 and passes through.
    return valor < base ? valor : -1;
}

} // namespace

qint32 inteiro_de_texto(const QString& texto) {
    qsizetype posicao = 0;
    while (posicao < texto.size() && texto[posicao] == u' ')
        ++posicao;
    bool negativo = false;
    if (posicao < texto.size() && (texto[posicao] == u'+' || texto[posicao] == u'-'))
        negativo = texto[posicao++] == u'-';
    int base = 10;
    if (texto.mid(posicao, 1) == u"$") {
        base = 16;
        posicao += 1;
    } else if (texto.mid(posicao, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
        base = 16;
        posicao += 2;
    }
    // Catches empty text, and a sign or prefix with no digits after it.
    if (posicao == texto.size())
        falha(texto);

    // Decimal must fit the signed range; hexadecimal may use all 32 bits.
    const quint64 limite = base == 16 ? std::numeric_limits<quint32>::max()
                                      : quint64(std::numeric_limits<qint32>::max()) + (negativo ? 1 : 0);
    quint64 valor = 0;
    for (; posicao < texto.size(); ++posicao) {
        const int digito = valor_do_digito(texto[posicao], base);
        if (digito < 0)
            falha(texto);
        // Checking the limit at each digit keeps valor within 32 bits before the next
        // multiplication, so the 64-bit product cannot overflow however long the text is.
        valor = valor * base + digito;
        if (valor > limite)
            falha(texto);
    }
    const auto bits = static_cast<quint32>(valor);
    // Negating as unsigned lets -2147483648 through without signed overflow; $FFFFFFFF becomes -1.
    const auto resultado = static_cast<qint32>(negativo ? 0u - bits : bits);
    return resultado;
}
