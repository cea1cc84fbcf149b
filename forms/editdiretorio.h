#pragma once

#include <QLineEdit>

// A one-line folder field with a browse button inside it that opens the system's folder picker;
// the chosen folder becomes the field's text.
class EditDiretorio : public QLineEdit {
    Q_OBJECT

public:
    explicit EditDiretorio(QWidget* pai = nullptr);

private:
    void procuraPasta();
};
