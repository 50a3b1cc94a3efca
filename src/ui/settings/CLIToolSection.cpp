/*
 * Shows whether the command line launcher is installed and runs its install or removal on a worker
 * thread. A click enters run(), which locks both buttons and hands the job to QtConcurrent; a
 * QFutureWatcher brings the result back to the GUI thread. There the buttons are released, the
 * outcome is written and the status is read again before finished() is emitted.
 */
#include "ui/settings/CLIToolSection.h"

#include "ui/base/OrvTheme.h"
#include "ui/settings/SettingsStyle.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

CLIToolSection::CLIToolSection(CLIInstaller::Environment environment, QWidget *parent)
    : SettingsSection(u"CLI Tool"_s, u"terminal"_s, u"Permite abrir o OrvaneTerm do terminal: orvane . ou orvane /path"_s,
                      parent),
      m_environment(std::move(environment))
{
    setObjectName(u"cliToolSection"_s);
    m_status = SettingsStyle::label({}, 12, OrvTheme::textSecondary(), this);
    m_status->setObjectName(u"cliStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    content()->addWidget(m_status);
    auto *row = new QHBoxLayout;
    m_outcome = SettingsStyle::label({}, 11, OrvTheme::textSecondary(), this);
    m_outcome->setObjectName(u"cliOutcome"_s);
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setWordWrap(true);
    row->addWidget(m_outcome, 1);
    m_install = SettingsStyle::smallButton(u"Instalar"_s, {}, this);
    m_install->setObjectName(u"cliInstall"_s);
    m_uninstall = SettingsStyle::smallButton(u"Desinstalar"_s, {}, this);
    m_uninstall->setObjectName(u"cliUninstall"_s);
    row->addWidget(m_install);
    row->addWidget(m_uninstall);
    content()->addLayout(row);
    connect(m_install, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_uninstall, &QPushButton::clicked, this, [this] { run(false); });
    refreshStatus();
}

void CLIToolSection::refreshStatus()
{
    // The installer is asked afresh each time and no installed flag is kept here, so the line also
    // tells the truth after a failed attempt.
    const CLIInstaller installer(m_environment);
    m_status->setText(installer.isInstalled() ? u"Instalado: "_s + installer.installPath()
                                              : u"Clique em Instalar para configurar"_s);
}

void CLIToolSection::run(bool install)
{
    // One job at a time: m_busy covers installing and removing alike.
    if (m_busy)
        return;
    m_busy = true;
    m_install->setEnabled(false);
    m_uninstall->setEnabled(false);
    m_outcome->clear();
    // The watcher belongs to this section. If the section is destroyed during a job, the handler
    // never runs, while the worker carries on with its own data.
    auto *watcher = new QFutureWatcher<std::expected<void, Error>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, install] {
        // Deletion waits for the event loop, so reading the result on the next line is still
        // valid.
        watcher->deleteLater();
        const std::expected<void, Error> result = watcher->result();
        m_busy = false;
        m_install->setEnabled(true);
        m_uninstall->setEnabled(true);
        if (result)
            m_outcome->setText(install ? u"CLI instalado com sucesso."_s : u"CLI removido."_s);
        else
            m_outcome->setText(result.error().message);
        OrvTheme::setTextColor(m_outcome, result ? OrvTheme::textSecondary() : OrvTheme::red());
        refreshStatus();
        // Emitted last, so a listener finds isBusy() false and the lines up to date.
        Q_EMIT finished();
    });
    // The environment is copied into the job, so the worker touches no member of the widget. The
    // future is set after connecting so that a quick finish is not missed.
    watcher->setFuture(QtConcurrent::run([environment = m_environment, install] {
        const CLIInstaller installer(environment);
        return install ? installer.install() : installer.uninstall();
    }));
}

} // namespace orv

#include "moc_CLIToolSection.cpp"
