/*
 * Shows progress as a line rebuilt whole on each call or, away from a terminal, as a plain line
 * whenever the state changes. What was last written is remembered between calls, so a run ends
 * with termina() to move past the drawn line.
 */
#include "linha_progresso.h"

#include <QStringList>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int largura_da_barra = 20;

QString barra(int maximo, int valor) {
    if (maximo <= 0)
        return QStringLiteral("[%1]").arg(QString(largura_da_barra, u'·'));
    // Multiplied in 64 bits before the division, so large figures do not overflow: 50 of 200 gives
    // 5 of the 20 marks and 25%. valor must lie between 0 and maximo, or one of the two counts
    // goes negative.
    const int cheios = static_cast<int>(static_cast<qint64>(valor) * largura_da_barra / maximo);
    const int porcento = static_cast<int>(static_cast<qint64>(valor) * 100 / maximo);
    return QStringLiteral("[%1%2] %3%")
        .arg(QString(cheios, u'#'), QString(largura_da_barra - cheios, u'.'))
        .arg(porcento, 3);
}

} // namespace

int largura_do_terminal() {
    winsize tamanho{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &tamanho) == 0 && tamanho.ws_col > 0 ? tamanho.ws_col : 80;
}

void LinhaProgresso::mostra(const QString& estado, const QStringList& figuras, int barra_maximo,
                            int barra_valor) {
    if (!terminal_) {
        if (estado != ultimo_estado_)
            saida_ << estado << u'\n' << Qt::flush;
        ultimo_estado_ = estado;
        return;
    }
    QStringList partes{barra(barra_maximo, barra_valor), estado};
    partes << figuras;
    partes.removeAll(QString());
    // One line of the terminal, whatever its width (a wrapped line could not be redrawn in place):
    // a part that does not fit is left out whole, never cut.
    const int largura = largura_do_terminal() - 1;
    QString linha;
    for (const QString& parte : partes) {
        const QString com_ela = linha.isEmpty() ? parte : linha + QStringLiteral(" · ") + parte;
        if (com_ela.size() <= largura)
            linha = com_ela;
    }
    // The escape erases the old line, so a shorter one leaves no tail behind.
    saida_ << "\r\033[K" << linha << Qt::flush;
    desenhada_ = true;
}

void LinhaProgresso::termina() {
    if (std::exchange(desenhada_, false))
        saida_ << u'\n' << Qt::flush;
}
