#pragma once

#include "store/backup_store.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ArvoreDoBackup;
class QPushButton;

namespace Ui {
class Tfrmarquivos;
}

// The files of a backup as a tree of its folders, searchable by name, from which the operator
// chooses folders and files to restore, or one version of one file among all the backups.
class Tfrmarquivos : public QDialog {
    Q_OBJECT

public:
    Tfrmarquivos(QWidget* pai, const QString& backup,
                 const std::vector<platform::BackupStoreView::ListedFile>& arquivos);
    ~Tfrmarquivos() override;

    // The chosen files, by their paths relative to the backup: each one chosen, and all those a
    // chosen folder shows (under the search, what matches it).
    std::vector<std::string> escolhidos() const;

    // Asks which version of the file to restore ("Versões"): the backup it comes from, or nothing
    // when the operator gave up. Set by the caller; without it there is no "Versões".
    std::function<std::optional<QString>(const std::string& arquivo)> escolhe_versao;
    // The backup and the file of the version chosen, when the window closed with one.
    const std::optional<std::pair<QString, std::string>>& versao() const { return versao_; }

private:
    void atualiza_contagem();
    void btversoesClick();

    std::unique_ptr<Ui::Tfrmarquivos> ui;
    ArvoreDoBackup* arvore;
    QPushButton* btversoes;
    std::optional<std::pair<QString, std::string>> versao_;
};
