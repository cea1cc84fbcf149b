#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Modal dialogs block the test that opens them; these helpers act on them from the event loop.

// Calls `acao` with the next modal dialog once it is shown; with `classe`, the next one of that
// class (a QMessageBox, say, over the progress window). Fails the running test if none shows.
void quando_modal_aparecer(std::function<void(QWidget*)> acao, const char* classe = nullptr,
                           int limite_ms = 30000);

// Answers the next folder picker with `pasta`, then the message box that follows with Enter, its
// text kept in `aviso`; `oferecida`, when given, gets the folder the picker opened at.
void escolhe_pasta_e_le_o_aviso(const QString& pasta, QString& aviso, QString* oferecida = nullptr);

// Presses a key on the active modal dialog once it shows.
void tecla_no_modal(Qt::Key tecla);

// The text of a message box (empty for other dialogs).
QString texto_da_caixa(QWidget* dialogo);

// Clicks the message-box button with this text.
void clica_botao_da_caixa(QWidget* dialogo, const QString& texto);

// While it lives, answers every message box that shows with Enter, noting its text and details.
class CaixasRespondidas {
public:
    CaixasRespondidas();

    QStringList textos;
    QStringList detalhes;
    // A box this helper leaves for the test to watch.
    QPointer<QWidget> deixada;

private:
    QTimer relogio_;
};
