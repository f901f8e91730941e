#include "shell/CSettingsHome.h"

#include "shell/CMainFrame.h"
#include "shell/CVembloApp.h"
#include "tests/shell/ShellTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

/** \brief The settings in ~/.config/vemblo/, and those of the old place brought over once. */
class CSettingsHomeTest : public QObject {
    Q_OBJECT

private:
    static QString ConfigHome() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }

private slots:
    void oldSettingsComeOverOnceAndAreNeverWrittenAgain() {
        const QString oldFile = CSettingsHome::OldFile();
        QCOMPARE(
            oldFile,
            ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications/Vemblo.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(oldFile).absolutePath()));
        {
            QSettings old(oldFile, QSettings::IniFormat);
            old.setValue(QStringLiteral("MainFrame/geometry"), QByteArray("old geometry"));
            old.setValue(QStringLiteral("RecentFiles/files"), QStringList{"/a.vsc", "/b.vsc"});
        }
        const QByteArray oldBytes = [&oldFile] {
            QFile file(oldFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // The application's start: the settings' new home, and the old ones brought over.
        {
            ShellTest::CRunningApp run;
            QVERIFY(run.Frame() != nullptr);
            QSettings settings;
            QCOMPARE(settings.fileName(), ConfigHome() + QStringLiteral("/vemblo/Vemblo.conf"));
            QCOMPARE(settings.value(QStringLiteral("RecentFiles/files")).toStringList(),
                     (QStringList{"/a.vsc", "/b.vsc"}));
            run.Frame()->close();
        }
        QVERIFY(QFileInfo::exists(ConfigHome() + QStringLiteral("/vemblo/Vemblo.conf")));
        // The window's geometry went to the new file only; the old one is as it was.
        QVERIFY(QSettings().value(QStringLiteral("MainFrame/geometry")).toByteArray() !=
                QByteArray("old geometry"));
        QFile file(oldFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oldBytes);

        // Once: a change in the old file is not read again.
        {
            QSettings old(oldFile, QSettings::IniFormat);
            old.setValue(QStringLiteral("RecentFiles/files"), QStringList{"/c.vsc"});
        }
        QVERIFY(!CSettingsHome::ImportOld());
        QCOMPARE(QSettings().value(QStringLiteral("RecentFiles/files")).toStringList(),
                 (QStringList{"/a.vsc", "/b.vsc"}));
    }

    void noOldFileImportsNothing() {
        QVERIFY(!CSettingsHome::ImportOld(QDir::temp().filePath(QStringLiteral("no-such.conf"))));
    }
};

VEMBLO_SHELL_TEST_MAIN(CSettingsHomeTest)

#include "CSettingsHomeTest.moc"
