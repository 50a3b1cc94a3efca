/*
 * Points the process environment at a temporary folder tree for the length of one test and puts
 * the old values back afterwards. SetUp makes the folders, saves the variables and only then
 * changes them; a derived fixture with its own SetUp has to call this one first. The helpers work
 * as a pair: application() installs an entry whose script records how it was started, and
 * arguments() reads that record. The environment belongs to the whole process, so tests built on
 * this cannot share a process at the same time.
 */
#pragma once
// A desktop of its own for each test: temporary XDG data, config and system data
// folders (the system one sees only the MIME database), no desktop environment named,
// and helpers that write .desktop files and small scripts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv::test {

using namespace Qt::StringLiterals;

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *sub : {"data/applications", "config", "sys/applications", "home/.local/bin", "out"})
            QDir().mkpath(path(QString::fromLatin1(sub)));
        // Type detection needs the real MIME database, but linking that one folder keeps the
        // applications installed on the machine out of the lists.
        QFile::link(QStringLiteral("/usr/share/mime"), path(QStringLiteral("sys/mime")));
        // The values must be saved before the first qputenv below. The flag is kept beside the
        // value because qgetenv returns an empty array both for an unset variable and for an empty
        // one.
        for (const char *name : kVariables)
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_DIRS", path(QStringLiteral("sys")).toUtf8());
        qputenv("HOME", path(QStringLiteral("home")).toUtf8());
        // xdg-utils choose a desktop-specific tool by these variables. Without them the result
        // does not depend on the session the tests run in.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID"})
            qunsetenv(name);
    }
    // A variable that was unset is removed again instead of being left empty, since programs can
    // treat the two differently.
    void TearDown() override
    {
        for (const auto &[name, value, set] : m_saved) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    // Replaces the file if it exists; its folder must exist already. The file is closed before it
    // is made executable, because Linux refuses to run a file that is still open for writing. A
    // failed open ends this helper but not the test that called it.
    void write(const QString &relative, const QByteArray &bytes, bool executable = false) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // An application entry in the system folder (or `folder`) whose program writes its
    // arguments, one a line, to out/<id>.args.
    void application(const QString &id, const QString &name, const QString &mimeTypes,
                     const QString &folder = QStringLiteral("sys/applications")) const
    {
        const QString script = path(u"out/"_s + id + u".sh"_s);
        // The record is named after the full id: "cursor.desktop" writes out/cursor.desktop.args.
        // The single ">" keeps only the latest start.
        write(u"out/"_s + id + u".sh"_s,
              ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path(u"out/"_s + id + u".args"_s) + "'\n").toUtf8(), true);
        // mimeTypes goes in as given, so the caller supplies the closing semicolon of the list. %F
        // hands over the files as separate arguments.
        write(folder + u'/' + id,
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nName[pt_BR]=" + name + " (pt)\nExec=" + script +
               " %F\nMimeType=" + mimeTypes + "\n")
                  .toUtf8());
    }

    // Gives an empty string while the program has not run, so a test can poll it until text
    // appears.
    QString arguments(const QString &id) const
    {
        QFile file(path(u"out/"_s + id + u".args"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // SetUp and TearDown save and restore just these names. A variable changed in SetUp but not
    // listed here would leak into later tests.
    static constexpr const char *kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "HOME",
                                                 "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"};
    // The name is a bare pointer, which is enough because it refers to string literals that live
    // as long as the program.
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

} // namespace orv::test
