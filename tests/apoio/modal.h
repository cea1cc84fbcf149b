#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// Modal dialogs block the test that opens them; these helpers act on them from the event loop.

// Calls `acao` with the next modal dialog once it is shown. Fails the running test if none shows.
void quando_modal_aparecer(std::function<void(QWidget*)> acao, int limite_ms = 10000);

// Presses a key on the active modal dialog once it shows.
void tecla_no_modal(Qt::Key tecla);

// The text of a message box (empty for other dialogs).
QString texto_da_caixa(QWidget* dialogo);

// Clicks the message-box button with this text.
void clica_botao_da_caixa(QWidget* dialogo, const QString& texto);
