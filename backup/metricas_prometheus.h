#pragma once

#include "posix/file_operations.h"
#include "store/backup_status.h"

#include <QString>
#include <filesystem>
#include <string>

// The metrics of a destination for Prometheus' node exporter (its textfile collector), one file
// per installation: where the backups stand, labelled with the installation's name and the
// destination, in Prometheus' text format with HELP and TYPE lines.
struct FigurasDasMetricas {
    QString instalacao;
    std::filesystem::path destino;
    platform::DiskSpace espaco;     // the destination's disk; not known: no figures of it
    bool com_copia_externa = false; // an off-site repository is configured
};
std::string texto_das_metricas(const platform::BackupStatus& estado, const FigurasDasMetricas& figuras);

// The name of the file in the node exporter's folder.
inline constexpr const char* kArquivoDeMetricas = "gerenciador_backup.prom";

// Writes `texto` as the metrics file of `pasta`, in one step: the exporter never reads half of it.
// Throws std::system_error.
void grava_metricas(const std::filesystem::path& pasta, const std::string& texto);
