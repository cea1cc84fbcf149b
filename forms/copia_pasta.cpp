#include "copia_pasta.h"

#include "configuracao_sistema.h"
#include "copy/folder_copy.h"
#include "operador.h"
#include "passos_backup.h"
#include "posix/byte_size.h"
#include "registro_tentativa.h"
#include "relato_copia.h"
#include "store/backup_retention.h"
#include "ualerta.h"
#include "uprinc.h"
#include "uprogresso.h"
#include "verifica_backup.h"

namespace {

platform::FileOperations* operacoes_definidas = nullptr;

// Offers to remove the oldest backups when they free what the copy lacks; true once they are gone.
bool libera_espaco(const QString& destino, const platform::SpaceShortage& falta) {
    const std::filesystem::path pasta = std::filesystem::path(destino.toStdString()).parent_path();
    const std::string hoje = std::filesystem::path(destino.toStdString()).filename().string();
    const std::vector<platform::FreeingBackup> velhos = platform::BackupsFreeing(pasta, falta.missing, hoje);
    if (velhos.empty())
        return false;
    QStringList nomes;
    std::vector<std::string> apagar;
    std::uint64_t libera = 0;
    for (const auto& velho : velhos) {
        nomes << QStringLiteral("«%1»").arg(QString::fromStdString(velho.name));
        apagar.push_back(velho.name);
        libera += velho.frees;
    }
    const QString ultimo = nomes.takeLast();
    const QString lista =
        nomes.isEmpty() ? ultimo : nomes.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultimo;
    const QString oferta =
        velhos.size() == 1
            ? QStringLiteral("Apagar o backup mais antigo desta pasta, %1, libera cerca de %2. Apagá-lo e "
                             "continuar?")
            : QStringLiteral("Apagar os backups mais antigos desta pasta, %1, libera cerca de %2. Apagá-los "
                             "e continuar?");
    if (!operador::confirma(
            frmprinc, QStringLiteral("%1\n\nFaltam %2. %3")
                          .arg(QString::fromUtf8(falta.what()),
                               QString::fromStdString(platform::FormatBytes(falta.missing)),
                               oferta.arg(lista, QString::fromStdString(platform::FormatBytes(libera))))))
        return false;
    platform::RemoveBackups(pasta, apagar);
    return true;
}

// One copy with its window; a shortage of space may be met once by removing old backups.
void copia(const QString& origem, const QString& destino, bool pode_liberar_espaco) {
    const QString inicio = momento_atual();
    Tfrmprogresso janela(frmprinc);
    platform::CopyResult resultado;
    try {
        platform::FileOperations& operacoes =
            operacoes_definidas != nullptr ? *operacoes_definidas : platform::SystemFileOperations();
        resultado = janela.copia(origem.toStdString(), destino.toStdString(), operacoes);
    } catch (const std::exception& erro) {
        registra_tentativa(destino, inicio, &janela.figuras(), nullptr, erro.what());
        // Too little space may be met once by removing the oldest backups, if the operator agrees.
        const auto* falta = dynamic_cast<const platform::SpaceShortage*>(&erro);
        if (falta != nullptr && pode_liberar_espaco && libera_espaco(destino, *falta)) {
            copia(origem, destino, false);
            return;
        }
        exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + QString::fromUtf8(erro.what()), 0);
        return;
    }
    registra_tentativa(destino, inicio, &janela.figuras(), &resultado, {});
    if (const auto relato = relato_do_resultado(resultado))
        operador::avisa(frmprinc, relato->texto, relato->detalhes);
    if (resultado.outcome != platform::CopyOutcome::Complete)
        return;
    if (const QString aviso = mantem_os_mais_novos(resultado.destination); !aviso.isEmpty())
        operador::avisa(frmprinc, aviso);
    if (verificar_apos_backup())
        verifica_backup(frmprinc, QString::fromStdString(resultado.destination.parent_path().string()),
                        QString::fromStdString(resultado.destination.filename().string()));
}

} // namespace

void define_operacoes_arquivo(platform::FileOperations* operacoes) { operacoes_definidas = operacoes; }

void copia_pasta(const QString& origem, const QString& destino) { copia(origem, destino, true); }
