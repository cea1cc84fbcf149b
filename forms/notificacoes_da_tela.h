#pragma once

#include "decisao_avisos.h"

#include <QObject>
#include <QString>

// The desktop's notices: the freedesktop notification service on the session bus (the one the
// desktop runs, whichever it is), with actions that open the program or its history. A new notice
// replaces the one before it.
class NotificacoesDaTela : public QObject {
    Q_OBJECT

public:
    explicit NotificacoesDaTela(QObject* pai = nullptr);

    // Shows the notice; returns whether the service took it (false where none runs).
    bool mostra(const Aviso& aviso);

Q_SIGNALS:
    void abrir_pedido();
    void historico_pedido();

private Q_SLOTS:
    void acao(uint id, const QString& chave);

private:
    uint ultima = 0;
};
