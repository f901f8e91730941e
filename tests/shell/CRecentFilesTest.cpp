/*
 * Checks a list of paths that holds at most eight, newest first, without repeats. The first test
 * works on a plain QStringList passed in and returned; the second goes through QSettings, so it
 * clears the stored list before it starts and again at its end.
 */
#include "shell/CRecentFiles.h"

#include "tests/shell/ShellTest.h"

#include <QDir>
#include <QSettings>
#include <QTest>

/** \brief The last eight files, newest first, once each, kept with the settings. */
class CRecentFilesTest : public QObject {
    Q_OBJECT

private slots:
    void withFirstPutsThePathFirstOnceAndKeepsEight() {
        QStringList list;
        for (int i = 0; i < 8; ++i) {
            list = CRecentFiles::WithFirst(list, QStringLiteral("/f%1").arg(i));
        }
        QCOMPARE(list.first(), QStringLiteral("/f7"));
        QCOMPARE(list.size(), 8);
        // The list runs from /f7 down to /f0. Moving /f3 to the front drops nothing, as it was
        // already there; /new is a ninth path and pushes out the last, /f0.
        list = CRecentFiles::WithFirst(list, QStringLiteral("/f3"));
        QCOMPARE(list.mid(0, 3), (QStringList{"/f3", "/f7", "/f6"}));
        QCOMPARE(list.count(QStringLiteral("/f3")), 1);
        QCOMPARE(list.size(), 8);
        list = CRecentFiles::WithFirst(list, QStringLiteral("/new"));
        QCOMPARE(list.size(), CRecentFiles::kMaxFiles);
        QVERIFY(!list.contains(QStringLiteral("/f0")));
    }

    void addRemoveAndClearGoThroughTheSettings() {
        CRecentFiles::Clear();
        QCOMPARE(CRecentFiles::Load(), QStringList());
        // Ten files go in, two more than fit, so s9 down to s2 remain.
        for (int i = 0; i < 10; ++i) {
            CRecentFiles::Add(QStringLiteral("/scenes/s%1.vsc").arg(i));
        }
        QStringList list = CRecentFiles::Load();
        QCOMPARE(list.size(), 8);
        QCOMPARE(list.first(), QStringLiteral("/scenes/s9.vsc"));
        QCOMPARE(QSettings().value(QStringLiteral("RecentFiles/files")).toStringList(), list);
        // A relative name is kept as the absolute path it named.
        CRecentFiles::Add(QStringLiteral("here.vsc"));
        QCOMPARE(CRecentFiles::Load().first(), QDir::current().absoluteFilePath("here.vsc"));
        CRecentFiles::Remove(QStringLiteral("/scenes/s9.vsc"));
        QVERIFY(!CRecentFiles::Load().contains(QStringLiteral("/scenes/s9.vsc")));
        // An empty path must not become an entry.
        CRecentFiles::Add(QString());
        QVERIFY(!CRecentFiles::Load().contains(QString()));
        CRecentFiles::Clear();
        QCOMPARE(CRecentFiles::Load(), QStringList());
    }
};

VEMBLO_SHELL_TEST_MAIN(CRecentFilesTest)

#include "CRecentFilesTest.moc"
