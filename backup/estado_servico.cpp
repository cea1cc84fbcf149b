/*
 * Passes a run's progress to whoever reads its state file, as one JSON object. RelatorDoServico
 * keeps the whole state in memory and rewrites the whole file from it; the start, messages and the
 * end are written at once, while progress figures are limited to one write in 200 ms.
 * texto_do_estado and estado_de_texto are the two directions of the same format, so a key or a
 * number's form changed in one must be changed in the other.
 */
#include "estado_servico.h"

#include "posix/file_writing.h"
#include "posix/open_below.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

namespace {

std::int64_t agora_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Figures travel as text: a JSON number loses what is beyond 2^53.
QString numero(std::uint64_t valor) { return QString::number(valor); }
// A missing key, or a value that is a JSON number and not text, reads as 0: "5" gives 5, but a
// bare 5 gives 0.
std::uint64_t numero(const QJsonValue& valor) { return valor.toString().toULongLong(); }

} // namespace

QByteArray texto_do_estado(const EstadoDoServico& estado) {
    const FigurasCopia& f = estado.figuras;
    QJsonObject figuras{{QStringLiteral("fase"), static_cast<int>(f.fase)},
                        {QStringLiteral("apagando"), f.apagando},
                        {QStringLiteral("cancelando"), f.cancelando},
                        {QStringLiteral("arquivos_total"), numero(f.arquivos_total)},
                        {QStringLiteral("bytes_total"), numero(f.bytes_total)},
                        {QStringLiteral("arquivos_ligados"), numero(f.arquivos_ligados)},
                        {QStringLiteral("bytes_ligados"), numero(f.bytes_ligados)},
                        {QStringLiteral("arquivos_feitos"), numero(f.arquivos_feitos)},
                        {QStringLiteral("bytes_feitos"), numero(f.bytes_feitos)},
                        {QStringLiteral("bytes_do_banco"), numero(f.bytes_do_banco)},
                        {QStringLiteral("ms_copiando"), numero(static_cast<std::uint64_t>(f.ms_copiando))}};
    QJsonArray mensagens;
    for (const EstadoDoServico::Mensagem& mensagem : estado.mensagens)
        mensagens.append(QJsonObject{{QStringLiteral("texto"), mensagem.relato.texto},
                                     {QStringLiteral("detalhes"), mensagem.relato.detalhes},
                                     {QStringLiteral("tom"), static_cast<int>(mensagem.tom)}});
    // A signed value survives the trip through unsigned text: -1 is written as
    // 18446744073709551615 and cast back to -1 on reading.
    const QJsonObject tudo{{QStringLiteral("inicio"), numero(static_cast<std::uint64_t>(estado.inicio))},
                           {QStringLiteral("execucao"), QString::fromStdString(estado.execucao)},
                           {QStringLiteral("terminou"), estado.terminou},
                           {QStringLiteral("codigo"), estado.codigo},
                           {QStringLiteral("figuras"), figuras},
                           {QStringLiteral("a_verificar"), numero(estado.a_verificar)},
                           {QStringLiteral("verificados"), numero(estado.verificados)},
                           {QStringLiteral("bytes_lidos"), numero(estado.bytes_lidos)},
                           {QStringLiteral("bytes_a_ler"), numero(estado.bytes_a_ler)},
                           {QStringLiteral("mensagens"), mensagens}};
    return QJsonDocument(tudo).toJson(QJsonDocument::Compact) + '\n';
}

// Returns nothing only when the text is not a JSON object. Missing fields do not fail the reading:
// they come out as zero, false or empty, and unknown keys are ignored.
std::optional<EstadoDoServico> estado_de_texto(const QByteArray& texto) {
    QJsonParseError erro{};
    const QJsonDocument lido = QJsonDocument::fromJson(texto, &erro);
    if (erro.error != QJsonParseError::NoError || !lido.isObject())
        return std::nullopt;
    const QJsonObject tudo = lido.object();
    const QJsonObject f = tudo.value(QStringLiteral("figuras")).toObject();
    EstadoDoServico estado;
    estado.inicio = static_cast<std::int64_t>(numero(tudo.value(QStringLiteral("inicio"))));
    estado.execucao = tudo.value(QStringLiteral("execucao")).toString().toStdString();
    estado.terminou = tudo.value(QStringLiteral("terminou")).toBool();
    estado.codigo = tudo.value(QStringLiteral("codigo")).toInt();
    // The range is checked before the cast, so a number outside the known phases becomes Contando.
    // The bound relies on Gravando being the last phase: one added after it would be read as
    // Contando until the bound is moved.
    const int fase = f.value(QStringLiteral("fase")).toInt();
    estado.figuras.fase = fase >= 0 && fase <= static_cast<int>(FaseCopia::Gravando)
                              ? static_cast<FaseCopia>(fase)
                              : FaseCopia::Contando;
    estado.figuras.apagando = f.value(QStringLiteral("apagando")).toBool();
    estado.figuras.cancelando = f.value(QStringLiteral("cancelando")).toBool();
    estado.figuras.arquivos_total = numero(f.value(QStringLiteral("arquivos_total")));
    estado.figuras.bytes_total = numero(f.value(QStringLiteral("bytes_total")));
    estado.figuras.arquivos_ligados = numero(f.value(QStringLiteral("arquivos_ligados")));
    estado.figuras.bytes_ligados = numero(f.value(QStringLiteral("bytes_ligados")));
    estado.figuras.arquivos_feitos = numero(f.value(QStringLiteral("arquivos_feitos")));
    estado.figuras.bytes_feitos = numero(f.value(QStringLiteral("bytes_feitos")));
    estado.figuras.bytes_do_banco = numero(f.value(QStringLiteral("bytes_do_banco")));
    estado.figuras.ms_copiando = static_cast<qint64>(numero(f.value(QStringLiteral("ms_copiando"))));
    estado.a_verificar = numero(tudo.value(QStringLiteral("a_verificar")));
    estado.verificados = numero(tudo.value(QStringLiteral("verificados")));
    estado.bytes_lidos = numero(tudo.value(QStringLiteral("bytes_lidos")));
    estado.bytes_a_ler = numero(tudo.value(QStringLiteral("bytes_a_ler")));
    for (const QJsonValue valor : tudo.value(QStringLiteral("mensagens")).toArray()) {
        const QJsonObject mensagem = valor.toObject();
        const int tom = mensagem.value(QStringLiteral("tom")).toInt();
        // The same guard for the tone, with Erro as the upper bound: a number outside the range
        // shows the message as a warning and does not lose it.
        estado.mensagens.push_back(
            {{mensagem.value(QStringLiteral("texto")).toString(),
              mensagem.value(QStringLiteral("detalhes")).toString()},
             tom >= 0 && tom <= static_cast<int>(Tom::Erro) ? static_cast<Tom>(tom) : Tom::Aviso});
    }
    return estado;
}

// Writes at once, so the file describes this run from its start, before there are any figures.
RelatorDoServico::RelatorDoServico(std::filesystem::path pasta, std::string nome)
    : pasta_(std::move(pasta)), nome_(std::move(nome)) {
    estado_.inicio = agora_ms();
    // systemd sets this variable for each start of a unit. Elsewhere getenv may return null, which
    // must not be assigned to a std::string; execucao then stays as it was.
    if (const char* execucao = std::getenv("INVOCATION_ID"))
        estado_.execucao = execucao;
    grava(true);
}

// A write skipped here loses nothing: the figures stay in estado_ and go out with the next write
// of any kind.
void RelatorDoServico::figuras(const FigurasCopia& figuras) {
    estado_.figuras = figuras;
    grava(false);
}

void RelatorDoServico::verificacao(const platform::VerificationProgress& progresso) {
    estado_.a_verificar = progresso.files_total;
    estado_.verificados = progresso.files_done;
    estado_.bytes_lidos = progresso.bytes_done;
    estado_.bytes_a_ler = progresso.bytes_total;
    grava(false);
}

// Messages accumulate and each write carries all of them, so a reader that arrives late still gets
// the earlier ones.
void RelatorDoServico::mensagem(const Relato& relato, Tom tom) {
    estado_.mensagens.push_back({relato, tom});
    grava(true);
}

// Forced, so that the file also receives the last figures when the 200 ms limit had held them
// back.
void RelatorDoServico::fim(int codigo) {
    estado_.terminou = true;
    estado_.codigo = codigo;
    grava(true);
}

void RelatorDoServico::grava(bool ja) {
    const std::int64_t agora = agora_ms();
    // After a write at 1000 ms, an unforced call at 1150 returns and one at 1200 writes.
    if (!ja && agora - gravado_em_ < 200)
        return;
    // Set before the attempt, so a failed write also waits out the interval and is not retried on
    // every progress call.
    gravado_em_ = agora;
    try {
        // The folder is opened again for each write, so one failure to open it does not stop later
        // writes. Only std::system_error is absorbed below; other exceptions reach the caller.
        const platform::UniqueFd pasta = platform::OpenNamedFolder(pasta_);
        const QByteArray texto = texto_do_estado(estado_);
        // Mode 0640 gives the owner reading and writing, the group reading, and others nothing.
        platform::ReplaceFile(pasta.get(), nome_, 0640, [&](int) { return texto.toStdString(); });
    } catch (const std::system_error&) {
        // Unwritten, the window sees the run later or at its end; the run goes on.
    }
}
