#pragma once

#include "store/backup_store.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <memory>
#include <vector>

// A backup's files as a tree of folders: name, size (a folder's, all it holds) and modification
// date, each row holding its path inside the backup; sorted as people sort names ("n2" before
// "n10"), and filtered by a part of the path, a folder shown while anything in it matches.
class ArvoreDoBackup : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum Coluna { Nome, Tamanho, Modificado, Colunas };
    // The row's path inside the backup; empty for none.
    static constexpr int PapelCaminho = Qt::UserRole;
    // Whether the row is a file (else a folder).
    static constexpr int PapelArquivo = Qt::UserRole + 1;

    ArvoreDoBackup(const std::vector<platform::BackupStoreView::ListedFile>& arquivos, QObject* pai);

    std::size_t arquivos() const { return total_; }

protected:
    bool lessThan(const QModelIndex& esquerda, const QModelIndex& direita) const override;
    bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;

private:
    QStandardItemModel arvore_;
    std::size_t total_ = 0;
};
