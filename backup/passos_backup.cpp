/*
 * Prepares and finishes a backup around the copy: finds what to copy from the data module, removes
 * old backups afterwards, and words the offer to free space when the disk is too small. The data
 * folder is always read from the settings table, so that table must be open first. Deleting for
 * lack of space is not done here; the offer carries the names for the caller to act on.
 */
#include "passos_backup.h"

#include "caminho_em_bytes.h"
#include "configuracao_sistema.h"
#include "posix/byte_size.h"
#include "relato_copia.h"
#include "udm.h"

#include <QStringList>

QString dados_a_copiar(Tdm& modulo) { return texto_de_bytes(modulo.tblpathdados.DisplayText()); }

QString dados_para_o_estado(Tdm* aberto) {
    try {
        if (aberto != nullptr)
            return dados_a_copiar(*aberto);
        // With no module lent, a temporary one opens the settings table and lasts until the
        // return, after the folder was read.
        Tdm modulo;
        modulo.Loaded();
        modulo.abre_tabela_path();
        return dados_a_copiar(modulo);
    } catch (const std::exception&) {
        return {}; // the status line then says nothing of the disk
    }
}

OrigemBackup origem_do_backup(Tdm& modulo) {
    OrigemBackup origem{dados_a_copiar(modulo), std::nullopt};
    // Only a remote session has a server database to back up; otherwise `banco` stays empty and
    // the data folder is the whole origin.
    if (modulo.sessao.SessionType() == engine::SessionKind::Remote)
        origem.banco = BancoDoServidor{modulo.sessao.Login(), modulo.dbdados.RemoteDatabase(),
                                       modulo.dbdados.ServerVersion()};
    return origem;
}

// Closing before opening makes both be read afresh, and origem_do_backup comes last because it
// reads from them.
OrigemBackup reabre_bancos_e_le_dados(Tdm& modulo) {
    modulo.dbdados.Close();
    modulo.dbdados.Open();
    modulo.tblpath.Close();
    modulo.tblpath.Open();
    return origem_do_backup(modulo);
}

QString mantem_os_mais_novos(platform::BackupStore& destino, const platform::BackupPlace& lugar) {
    const std::size_t manter = backups_a_manter();
    // Zero turns the removal off, so no backup is deleted.
    if (manter == 0)
        return {};
    try {
        // The backup just made is named to the store. It is already complete, so a failed removal
        // becomes a text to tell, not an exception that would fail the run.
        destino.KeepNewest(manter, lugar.name);
    } catch (const std::exception& erro) {
        return QStringLiteral("O backup foi feito em %1, mas os backups antigos não foram apagados: %2")
            .arg(entre_aspas(lugar.Path()), QString::fromUtf8(erro.what()));
    }
    return {};
}

std::optional<OfertaDeEspaco> oferta_de_espaco(const platform::BackupStore& destino,
                                               const platform::BackupPlace& lugar,
                                               const platform::SpaceShortage& falta) {
    const std::vector<platform::FreeingBackup> velhos = destino.BackupsFreeing(falta.missing, lugar.name);
    if (velhos.empty())
        return std::nullopt;
    OfertaDeEspaco oferta;
    QStringList nomes;
    std::uint64_t libera = 0;
    for (const auto& velho : velhos) {
        nomes << entre_aspas(velho.name);
        oferta.backups.push_back(velho.name);
        libera += velho.frees;
    }
    // The last name is taken off to be joined with " e ": three names read «a», «b» e «c», and a
    // single one stands alone.
    const QString ultimo = nomes.takeLast();
    const QString lista =
        nomes.isEmpty() ? ultimo : nomes.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultimo;
    const QString pergunta =
        velhos.size() == 1
            ? QStringLiteral("Apagar o backup mais antigo desta pasta, %1, libera cerca de %2. Apagá-lo e "
                             "continuar?")
            : QStringLiteral("Apagar os backups mais antigos desta pasta, %1, libera cerca de %2. Apagá-los "
                             "e continuar?");
    // The inner arg fills the question with the names and the total freed before it becomes %3.
    // Giving the values in one call replaces them in a single pass, so a "%2" inside a path is
    // left as it is.
    oferta.pergunta = QStringLiteral("%1\n\nFaltam %2. %3")
                          .arg(QString::fromUtf8(falta.what()),
                               QString::fromStdString(platform::FormatBytes(falta.missing)),
                               pergunta.arg(lista, QString::fromStdString(platform::FormatBytes(libera))));
    return oferta;
}
