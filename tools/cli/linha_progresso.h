#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The progress of a long run on the command line. On a terminal, one line redrawn in place: a
// bar, what is being done, the figures, the speed and the time left. Elsewhere (a log, a pipe),
// one line each time what is being done changes, so nothing floods.
class LinhaProgresso {
public:
    LinhaProgresso(QTextStream& saida, bool terminal) : saida_(saida), terminal_(terminal) {}

    // `estado` says what is being done (a new line in a log when it changes); `figuras`, how far
    // it got, shown only on a terminal; `barra` as the window's bar.
    void mostra(const QString& estado, const QStringList& figuras, int barra_maximo, int barra_valor);
    // Ends the line drawn on a terminal, so what follows starts on a line of its own.
    void termina();

private:
    QTextStream& saida_;
    bool terminal_;
    QString ultimo_estado_;
    bool desenhada_ = false;
};

// How wide the terminal is, in characters; 80 when it does not say.
int largura_do_terminal();
