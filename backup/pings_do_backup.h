#pragma once

#include "system/child_process.h"

#include <QString>
#include <chrono>
#include <memory>

// The Healthchecks-style pings around one backup, for a head office that watches for backups that
// never ran: `endereco/start` when it starts, then `endereco` on success or `endereco/fail` on
// failure, each with a short body. Sent by curl, its address in curl's configuration on its input
// (an address is a credential: whoever knows it may ping). A ping never fails the backup, and all
// of them together hold it at most five seconds.
class PingsDoBackup {
public:
    // Sends the start without waiting for it; an empty address pings nothing.
    explicit PingsDoBackup(QString endereco);
    PingsDoBackup(const PingsDoBackup&) = delete;
    PingsDoBackup& operator=(const PingsDoBackup&) = delete;

    // Sends the end: success or failure, with `corpo`. Returns why a ping was not delivered
    // (Portuguese, without the address), empty when each was.
    QString termina(bool sucesso, const QString& corpo);

private:
    QString endereco_;
    std::unique_ptr<platform::ChildProcess> primeiro_;
    QString falha_do_primeiro_;
};
