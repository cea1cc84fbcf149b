#pragma once

#include <QLineEdit>

// A one-line folder field with a browse button inside it that opens the system's folder picker;
// the chosen folder becomes the field's text. Alt+Down or F4 in the field opens the picker, as in
// a drop-down list.
class EditDiretorio : public QLineEdit {
    Q_OBJECT

public:
    explicit EditDiretorio(QWidget* pai = nullptr);

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void procuraPasta();
};
