/*
 * Lays the history out as plain text of fixed columns, measured in characters. The cells are built
 * first, then the columns are measured, the outcomes are broken in two if the table is too wide,
 * and what is left of the line goes to the message. `monta` then prints the heading and each row
 * from those measures, which it captures by reference, so the cells must not change once they are
 * taken. Entries are read from the last to the first.
 */
#include "tabela_historico.h"

#include "numeros.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <filesystem>

namespace {

// Matched by position with the cells `celulas` returns: a column added or moved in one must be in
// the other.
struct Coluna {
    QString titulo;
    bool numero = false; // aligned to the right
};

// The cells of one line of the history; the message is left apart.
QStringList celulas(const platform::JournalEntry& entrada) {
    // For these three kinds the counts and sizes are left blank, since a zero would read as a copy
    // that copied nothing.
    const bool copia = entrada.Kind() != platform::JournalKind::Verification &&
                       entrada.Kind() != platform::JournalKind::RestoreTest &&
                       entrada.Kind() != platform::JournalKind::Notice;
    const auto so_na_copia = [copia](const QString& texto) { return copia ? texto : QString(); };
    // Files and size cover the whole backup, linked files included, and the last cell only what
    // was copied: 10 files copied and 990 linked show as 1.000 or so files, with the size of the
    // 10 under "Novos".
    return {QDateTime::fromSecsSinceEpoch(entrada.end).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
            QString::fromUtf8(platform::OutcomeText(entrada.outcome)),
            QString::fromStdString(std::filesystem::path(entrada.folder).filename().string()),
            so_na_copia(numero(entrada.files_copied + entrada.files_linked)),
            so_na_copia(tamanho(entrada.bytes_copied + entrada.bytes_linked)),
            so_na_copia(tamanho(entrada.bytes_copied))};
}

// The text cut into lines of at most `largura` characters, at spaces where it can be.
QStringList quebra(const QString& texto, int largura) {
    // simplified() also turns the message's own line breaks into spaces, so the only breaks are
    // those made here.
    QStringList linhas;
    QString resto = texto.simplified();
    while (resto.size() > largura) {
        // The search starts at index `largura`, one past a full line, so a word that fits exactly
        // is kept whole: "abcde fgh" at 5 gives "abcde" and "fgh".
        int corte = resto.lastIndexOf(u' ', largura);
        // A word longer than the line is cut at the width: "abcdefgh" at 5 gives "abcde" and
        // "fgh". This also keeps the loop advancing.
        if (corte <= 0)
            corte = largura;
        linhas << resto.left(corte);
        resto = resto.mid(corte).trimmed();
    }
    if (!resto.isEmpty() || linhas.isEmpty())
        linhas << resto;
    return linhas;
}

} // namespace

QString tabela_do_historico(const std::vector<platform::JournalEntry>& entradas, int largura) {
    const std::vector<Coluna> colunas{{QStringLiteral("Fim")},           {QStringLiteral("Resultado")},
                                      {QStringLiteral("Pasta")},         {QStringLiteral("Arquivos"), true},
                                      {QStringLiteral("Tamanho"), true}, {QStringLiteral("Novos"), true}};
    std::vector<QStringList> linhas;
    for (auto entrada = entradas.rbegin(); entrada != entradas.rend(); ++entrada)
        linhas.push_back(celulas(*entrada));
    // A cell's width is that of its longest line.
    const auto medida = [](const QString& celula) {
        int maior = 0;
        for (const QString& parte : celula.split(u'\n'))
            maior = std::max(maior, static_cast<int>(parte.size()));
        return maior;
    };
    // The title sets the least width, so an empty history still gets its heading. Called again
    // when the cells change.
    const auto mede = [&] {
        std::vector<int> medidas;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            int maior = static_cast<int>(colunas[i].titulo.size());
            for (const QStringList& linha : linhas)
                maior = std::max(maior, medida(linha[static_cast<int>(i)]));
            medidas.push_back(maior);
        }
        return medidas;
    };
    const auto soma = [](const std::vector<int>& medidas) {
        int ocupada = 0;
        // The 2 is the gap `monta` puts after each column; both must change together.
        for (const int coluna : medidas)
            ocupada += coluna + 2;
        return ocupada;
    };
    std::vector<int> larguras = mede();
    // Too wide for the terminal: the outcomes go on two lines, what was done above how it ended
    // ("cópia externa:" over "concluída").
    if (soma(larguras) >= largura) {
        // Index 1 is the outcome. "cópia externa: concluída" takes 24 characters on one line and
        // 14 on two.
        for (QStringList& linha : linhas)
            linha[1].replace(QStringLiteral(": "), QStringLiteral(":\n"));
        larguras = mede();
    }
    const int ocupada = soma(larguras);
    // The message takes what is left of the line; on a terminal too narrow for that, it goes on
    // the lines below its row, indented.
    constexpr int minima = 20;
    constexpr int recuo = 4;
    // One character of the line stays free. With 100 columns and 70 occupied, 29 are left and the
    // message goes beside; with 80, only 9 are, and it goes below, 75 wide.
    const bool ao_lado = largura - 1 - ocupada >= minima;
    const int mensagem = ao_lado ? largura - 1 - ocupada : std::max(minima, largura - 1 - recuo);
    const auto monta = [&](const QStringList& valores, const QString& texto) {
        // The row's lines: as many as its tallest cell has.
        QStringList linhas_da_entrada;
        for (int fileira = 0;; ++fileira) {
            QString linha;
            bool alguma = false;
            for (std::size_t i = 0; i < colunas.size(); ++i) {
                const QString valor = valores[static_cast<int>(i)].split(u'\n').value(fileira);
                alguma = alguma || !valor.isEmpty();
                linha += (colunas[i].numero ? valor.rightJustified(larguras[i])
                                            : valor.leftJustified(larguras[i])) +
                         QStringLiteral("  ");
            }
            // value() gives an empty text past a cell's last line, so the row ends at the first
            // line where all cells are empty. The first line is kept even so.
            if (fileira > 0 && !alguma)
                break;
            linhas_da_entrada << linha;
        }
        // quebra returns one empty line for an empty text, which below the row would leave a blank
        // line.
        const QStringList partes = texto.isEmpty() ? QStringList() : quebra(texto, mensagem);
        // Each line of the row is already `ocupada` wide, so a part is simply appended; parts
        // beyond the row's height get that many spaces to stay in the same column.
        for (int parte = 0; parte < partes.size(); ++parte) {
            if (ao_lado && parte < linhas_da_entrada.size())
                linhas_da_entrada[parte] += partes[parte];
            else if (ao_lado)
                linhas_da_entrada << QString(ocupada, u' ') + partes[parte];
            else
                linhas_da_entrada << QString(recuo, u' ') + partes[parte];
        }
        QString saida;
        for (QString& esta : linhas_da_entrada) {
            while (esta.endsWith(u' '))
                esta.chop(1);
            saida += esta + u'\n';
        }
        return saida;
    };
    QStringList titulos;
    for (const Coluna& coluna : colunas)
        titulos << coluna.titulo;
    QString tabela = monta(titulos, ao_lado ? QStringLiteral("Observação") : QString());
    // The rows are in reverse order of the entries: with 3 of them, row 0 takes its message from
    // entry 2.
    for (std::size_t i = 0; i < linhas.size(); ++i)
        tabela += monta(linhas[i], QString::fromStdString(entradas[entradas.size() - 1 - i].note));
    return tabela;
}
